#pragma once

#include "core/Tables.h"
#include "platform/Dialogs.h"
#include "platform/store/Decimal.h"

#include <QString>
#include <vector>

// What a printed note holds, without widgets: the text, the timesheet of its
// time slips with exact amounts and totals, the footer's texts, and the
// print settings that last until the program ends.
namespace pinwell::notes {

struct NoteTab;

// Amounts in cents (slipAmountCents of NoteTextExport.h): the product of the
// widest hours and rate the fields hold passes 64 bits.
using Cents = store::WideUnits;

struct TimesheetLine
{
    qint32 date = 0;
    QString comment;
    qint64 hours = 0; // hundredths
    qint64 rate = 0;  // 100,000ths
    Cents amount = 0;
};
struct Timesheet
{
    std::vector<TimesheetLine> lines;
    qint64 totalHours = 0; // hundredths
    Cents totalAmount = 0; // the sum of the rounded amounts
};
Timesheet timesheetOf(const std::vector<Sticky3>& slips);
// The time slips of a note in key order, read from its notes file; `rc`
// gets the store's error (an empty list then).
std::vector<Sticky3> timeSlipsOf(const QString& dataDirectory, const Sticky& note, int* rc);

// The text a note prints: from a note window the tab it shows; from Manage
// notes every tab in order, each after its name on a line of its own when
// there are several. Line ends as "\n"; never a marker byte or the sound
// header.
QString printedText(const std::vector<NoteTab>& tabs, int currentTab, bool allTabs);

// The footer: message 43 followed by the creation date ("d017"), a blank
// and the time ("t07b"); message 44, a blank and the page number.
QString creationStamp(const Sticky& note);
QString pageNumberText(int page);

// The print settings of the running program; never written to the settings.
struct PrintSettings
{
    bool hideTitle = false;
    bool hideCreated = false;
    bool hidePageNumber = false;
    platform::Dialogs::FontChoice font; // blank face: the report's font
    // The printer chosen since the start, if any.
    bool printerChosen = false;
    platform::Dialogs::PrinterChoice printer;

    static PrintSettings& instance();
};

} // namespace pinwell::notes
