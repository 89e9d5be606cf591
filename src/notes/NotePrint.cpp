#include "notes/NotePrint.h"

#include "core/FormatPictures.h"
#include "core/NoteText.h"
#include "core/ProgramState.h"
#include "platform/store/StoreError.h"

namespace pinwell::notes {

Cents slipAmount(qint64 hoursHundredths, qint64 rateUnits)
{
    // hundredths × 100,000ths = 10^-7; to cents: divide by 10^5.
    const __int128 product = __int128(hoursHundredths) * __int128(rateUnits);
    const __int128 scale = 100000;
    const __int128 magnitude = product < 0 ? -product : product;
    const __int128 cents = (magnitude + scale / 2) / scale;
    return product < 0 ? -cents : cents;
}

QString decimalText(__int128 units, int places)
{
    const bool negative = units < 0;
    // The magnitude without overflow for the lowest value.
    unsigned __int128 magnitude =
        negative ? (unsigned __int128)0 - (unsigned __int128)units : (unsigned __int128)units;
    QString digits;
    do {
        digits.prepend(QLatin1Char(char('0' + int(magnitude % 10))));
        magnitude /= 10;
    } while (magnitude != 0);
    if (places > 0) {
        while (digits.size() <= places)
            digits.prepend(QLatin1Char('0'));
        digits.insert(digits.size() - places, QLatin1Char('.'));
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

Timesheet timesheetOf(const std::vector<Sticky3>& slips)
{
    Timesheet out;
    for (const Sticky3& s : slips) {
        TimesheetLine line;
        line.date = s.LOGDATE;
        line.comment = s.SUBJECT;
        line.hours = s.HOURS.units;
        line.rate = s.RATE.units;
        line.amount = slipAmount(line.hours, line.rate);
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
    if (r == store::NoError) {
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
        const size_t i =
            currentTab >= 1 && currentTab <= int(tabs.size()) ? size_t(currentTab - 1) : 0;
        return tabs[i].text;
    }
    if (tabs.size() == 1)
        return tabs.front().text;
    QStringList parts;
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
    static PrintSettings settings;
    return settings;
}

} // namespace pinwell::notes
