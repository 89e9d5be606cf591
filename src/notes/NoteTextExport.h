#pragma once

#include "core/NoteText.h"
#include "core/Tables.h"

#include <QString>
#include <QStringList>
#include <vector>

// Save as Text: a note written out as a plain text file, one block per tab
// and the note's time slips as comma-separated lines.
namespace pinwell::notes {

// The name the file is written under: ".txt" is added when the file name
// (the part after the last "/") has no "." in it.
QString withTextExtension(const QString& fileName);

// The lines of the file, without line ends: each tab's text (trailing blanks
// removed; its own line breaks as CR LF) and an empty line; then, when there
// are time slips, an empty line, the heading (message 219), an empty line,
// the column titles and one line per slip: date, "comment", hours, rate and
// hours x rate rounded to cents. `slips` are the note's, in key order.
QStringList saveAsTextLines(const std::vector<NoteTab>& tabs, const std::vector<Sticky3>& slips);

// A decimal held as whole units of 10^-places, as plain text: no padding,
// no trailing zeros after the point, no point for whole numbers ("1.5",
// "40", "-0.25").
QString plainDecimal(store::WideUnits units, int places);

// hours x rate rounded half away from zero to two places, in cents; exact
// for any two fields.
store::WideUnits slipAmountCents(const store::Decimal<2>& hours, const store::Decimal<5>& rate);

// Creates (or empties) the file and writes the lines, each ended by CR LF, in
// UTF-8. 0 on success, else the store's error code with the system's
// description in *errorText.
int writeTextLines(const QString& path, const QStringList& lines, QString* errorText);

} // namespace pinwell::notes
