#include "notes/NoteTextExport.h"

#include "core/FormatPictures.h"
#include "core/ProgramState.h"
#include "notes/NoteEditing.h"
#include "platform/store/TextFile.h"

#include <limits>

namespace pinwell::notes {

QString withTextExtension(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    if (fileName.indexOf(QLatin1Char('.'), slash + 1) >= 0)
        return fileName;
    return fileName + QStringLiteral(".txt");
}

QString plainDecimal(qint64 units, int places)
{
    const bool negative = units < 0;
    // Through unsigned so that the most negative value has a magnitude too.
    quint64 magnitude = negative ? quint64(0) - quint64(units) : quint64(units);
    quint64 scale = 1;
    for (int i = 0; i < places; ++i)
        scale *= 10;
    QString text = QString::number(magnitude / scale);
    QString fraction = QString::number(magnitude % scale).rightJustified(places, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (places > 0 && !fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    if (negative && magnitude != 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

qint64 slipAmountCents(const store::Decimal<2>& hours, const store::Decimal<5>& rate)
{
    // Both fields hold up to 13 digits: the product needs more than 64 bits.
    __extension__ typedef __int128 Wide;
    const Wide product = Wide(hours.units) * Wide(rate.units); // units of 10^-7
    const Wide scale = 100000;                                 // 10^-7 -> 10^-2
    const Wide half = scale / 2;
    Wide cents = product >= 0 ? (product + half) / scale : -((-product + half) / scale);
    if (cents > Wide(std::numeric_limits<qint64>::max()))
        cents = std::numeric_limits<qint64>::max();
    if (cents < Wide(std::numeric_limits<qint64>::min()))
        cents = std::numeric_limits<qint64>::min();
    return qint64(cents);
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
