/*
 * Builds and writes the Save as Text file. saveAsTextLines turns the tabs and time slips into
 * lines, using plainDecimal and slipAmountCents for the number fields, and writeTextLines writes
 * those lines out and reports the first failure.
 */
#include "notes/NoteTextExport.h"

#include "core/FormatPictures.h"
#include "core/ProgramState.h"
#include "notes/NoteEditing.h"
#include "platform/store/TextFile.h"

namespace pinwell::notes {

QString withTextExtension(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    if (fileName.indexOf(QLatin1Char('.'), slash + 1) >= 0)
        return fileName;
    return fileName + QStringLiteral(".txt");
}

QString plainDecimal(store::WideUnits units, int places)
{
    QString text = store::plainDecimalText(units, places);
    // Zeros are stripped only when there are places after a point, so with places 0 "40" keeps its
    // zero. Example: "1.50" becomes "1.5", and "40.00" becomes "40." and then "40".
    if (places > 0) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

store::WideUnits slipAmountCents(const store::Decimal<2>& hours, const store::Decimal<5>& rate)
{
    return store::roundedProduct<2>(hours, rate);
}

QStringList saveAsTextLines(const std::vector<NoteTab>& tabs, const std::vector<Sticky3>& slips)
{
    QStringList lines;
    for (const NoteTab& tab : tabs) {
        QString text = rightTrimmed(tab.text);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        lines << text << QString();
    }
    if (slips.empty())
        return lines;
    // The slip block starts with an empty line beyond the last tab's own empty line, then the
    // heading and another empty line, then the column titles joined by commas.
    lines << QString() << Translate(219) << QString();
    lines << QStringList{Translate(115), Translate(220), Translate(221), Translate(222),
                         Translate(228)}
                 .join(QLatin1Char(','));
    for (const Sticky3& slip : slips) {
        // The comment is quoted; a quote inside it is doubled so that the
        // line still reads back as five fields.
        QString comment = rightTrimmed(slip.SUBJECT);
        comment.replace(QLatin1Char('"'), QLatin1String("\"\""));
        lines << pictures::format(QStringLiteral("d017"), slip.LOGDATE) + QLatin1Char(',') +
                     QLatin1Char('"') + comment + QLatin1Char('"') + QLatin1Char(',') +
                     plainDecimal(slip.HOURS.units, 2) + QLatin1Char(',') +
                     plainDecimal(slip.RATE.units, 5) + QLatin1Char(',') +
                     plainDecimal(slipAmountCents(slip.HOURS, slip.RATE), 2);
    }
    return lines;
}

int writeTextLines(const QString& path, const QStringList& lines, QString* errorText)
{
    store::TextFile file;
    int rc = file.create(path);
    for (qsizetype i = 0; rc == 0 && i < lines.size(); ++i)
        rc = file.appendLine(lines.at(i));
    // The error text is taken before close, so a failed write keeps its own description. Close's
    // error counts only when every write went through.
    QString error = file.errorText();
    // A file that did not reach the disk whole is reported, not passed over.
    const int closed = file.close();
    if (rc == 0 && closed != 0) {
        rc = closed;
        error = file.errorText();
    }
    if (rc != 0 && errorText)
        *errorText = error;
    return rc;
}

} // namespace pinwell::notes
