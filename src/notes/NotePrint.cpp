/*
 * Gathers what a printed note needs without widgets: the note's time slips read from the store and
 * summed into a timesheet, the text of one tab or of every tab, and the footer strings.
 * PrintSettings keeps the print choices in one object shared by the whole program.
 */
#include "notes/NotePrint.h"

#include "core/FormatPictures.h"
#include "core/NoteText.h"
#include "core/ProgramState.h"
#include "notes/NoteTextExport.h"
#include "platform/store/StoreError.h"

namespace pinwell::notes {

Timesheet timesheetOf(const std::vector<Sticky3>& slips)
{
    Timesheet out;
    for (const Sticky3& s : slips) {
        TimesheetLine line;
        line.date = s.LOGDATE;
        line.comment = s.SUBJECT;
        line.hours = s.HOURS.units;
        line.rate = s.RATE.units;
        line.amount = slipAmountCents(s.HOURS, s.RATE);
        // Totals add the amounts as slipAmountCents rounded them, so they equal the sum of the
        // printed lines.
        out.totalHours += line.hours;
        out.totalAmount += line.amount;
        out.lines.push_back(std::move(line));
    }
    return out;
}

std::vector<Sticky3> timeSlipsOf(const QString& dataDirectory, const Sticky& note, int* rc)
{
    std::vector<Sticky3> out;
    Sticky3Table slips(dataDirectory);
    int r = slips.open();
    // On an open error nothing is read and rc gets that error.
    if (r == store::NoError) {
        // The owning note's three fields are set in the record before the keyed select reads its
        // slips.
        slips.rec.ENTRYPER = note.ENTRYPER;
        slips.rec.ENTRYDATE = note.ENTRYDATE;
        slips.rec.ENTRYTIME = note.ENTRYTIME;
        r = slips.select(Sticky3::SUBJECTKEY, 3, {},
                         {Sticky3Table::field("LOGDATE"), Sticky3Table::field("LOGTIME"),
                          Sticky3Table::field("SUBJECT"), Sticky3Table::field("HOURS"),
                          Sticky3Table::field("RATE")},
                         out);
    }
    if (rc)
        *rc = r;
    return out;
}

QString printedText(const std::vector<NoteTab>& tabs, int currentTab, bool allTabs)
{
    if (tabs.empty())
        return QString();
    if (!allTabs) {
        // A currentTab outside 1..size prints the first tab.
        const size_t i =
            currentTab >= 1 && currentTab <= int(tabs.size()) ? size_t(currentTab - 1) : 0;
        return tabs[i].text;
    }
    if (tabs.size() == 1)
        return tabs.front().text;
    QStringList parts;
    // Two tabs "A"/"x" and "B"/"y" give "A\nx\nB\ny".
    for (const NoteTab& t : tabs)
        parts << t.name + QLatin1Char('\n') + t.text;
    return parts.join(QLatin1Char('\n'));
}

QString creationStamp(const Sticky& note)
{
    return TranslateOr(43, "Created:") + pictures::format(QStringLiteral("d017"), note.ENTRYDATE) +
           QLatin1Char(' ') + pictures::format(QStringLiteral("t07b"), note.ENTRYTIME);
}

QString pageNumberText(int page)
{
    return TranslateOr(44, "Page") + QLatin1Char(' ') + QString::number(page);
}

PrintSettings& PrintSettings::instance()
{
    // Created on the first call and kept until the program ends; nothing here writes it to the
    // settings.
    static PrintSettings settings;
    return settings;
}

} // namespace pinwell::notes
