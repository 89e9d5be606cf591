/*
 * Whole-number arithmetic behind the slip windows. Reading runs typed text through the picture's
 * deformat, then unitsOf into scaled units, then the 13-digit field limit, then a check that the
 * picture could show the value again. Writing runs units through plainDecimalText and the
 * picture's formatDigits, where a leading '#' means too wide; fittedNumber then widens the picture
 * instead. roundedUp uses hoursText, so it refuses any result the hours entry could not show. The
 * stopwatch helpers turn a stored start and the current time into hundredths of a second, then
 * into hours.
 */
#include "timeslips/SlipArithmetic.h"

#include "core/FormatPictures.h"
#include "core/ProgramState.h"
#include "platform/StdDate.h"

namespace pinwell::timeslips {

namespace {

// 10^n by repeated multiplication; constexpr so FieldLimit is fixed at compile time. n stays small
// enough here for qint64.
constexpr qint64 pow10(int n)
{
    qint64 v = 1;
    for (int i = 0; i < n; ++i)
        v *= 10;
    return v;
}

constexpr qint64 FieldLimit = pow10(FieldDigits); // exclusive

bool fitsField(qint64 units)
{
    // Both bounds are exclusive: 9999999999999 units fit and 10^13 does not, whatever the places.
    return units > -FieldLimit && units < FieldLimit;
}

// Plain decimal text ("-12.50") at exactly `places` places as units.
std::optional<qint64> unitsOf(const QString& plain, int places)
{
    const bool negative = plain.startsWith(u'-');
    const QString body = negative ? plain.mid(1) : plain;
    const qsizetype point = body.indexOf(u'.');
    const QString whole = point < 0 ? body : body.left(point);
    const QString fraction = point < 0 ? QString() : body.mid(point + 1);
    // The fraction must have exactly `places` digits: with 2 places "12.5" is refused rather than
    // read as 12.50. With places above 0, text with no point is refused too.
    if (fraction.size() != places || whole.size() > FieldDigits)
        return std::nullopt;
    bool ok = false;
    // An empty whole part, as in ".50", does not convert, so it is refused.
    const qint64 w = whole.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    qint64 f = 0;
    if (places > 0) {
        f = fraction.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    // "-12.50" at 2 places: whole 12, fraction 50, units 1250, negated to -1250. With at most 13
    // whole digits and 5 places this stays below 10^18, inside qint64.
    const qint64 units = w * pow10(places) + f;
    return negative ? -units : units;
}

std::optional<qint64> readField(const QString& text, const QString& picture, int places)
{
    const Picture p = Picture::parse(picture);
    const std::optional<QString> plain = p.deformatDigits(text);
    if (!plain)
        return std::nullopt;
    const std::optional<qint64> units = unitsOf(*plain, places);
    if (!units || !fitsField(*units))
        return std::nullopt;
    // What the entry cannot show again is refused too, rather than shown
    // as '#'.
    if (p.formatDigits(*plain).startsWith(u'#'))
        return std::nullopt;
    return units;
}

QString two(qint64 n)
{
    // Zero-padded to two digits: 5 gives "05"; 100 stays "100".
    return QString::number(n).rightJustified(2, u'0');
}

} // namespace

WideUnits slipAmount(const Sticky3& slip)
{
    return store::roundedProduct<2>(slip.HOURS, slip.RATE);
}

void SlipTotals::add(const Sticky3& slip)
{
    hours += slip.HOURS.units;
    amount += slipAmount(slip);
}

SlipTotals totalsOf(const std::vector<Sticky3>& slips)
{
    SlipTotals t;
    for (const Sticky3& s : slips)
        t.add(s);
    return t;
}

QString fittedNumber(WideUnits units, int places, const QString& picture)
{
    const QString plain = store::plainDecimalText(units, places);
    QString text = Picture::parse(picture).formatDigits(plain);
    // A leading '#' is how formatDigits shows a value too wide for its picture.
    if (text.startsWith(u'#')) {
        // Wide enough for every digit, the point and the sign.
        const Picture wide = Picture::parse(QStringLiteral("n-%1.%2")
                                                .arg(plain.size() + 1)
                                                .arg(Picture::parse(picture).decimals()));
        text = wide.formatDigits(plain);
    }
    // Pictures pad the number; trimming leaves it left-aligned in the line.
    return text.trimmed();
}

QString totalLine(const SlipTotals& totals)
{
    QString line =
        Translate(221) + QStringLiteral(": ") + fittedNumber(totals.hours, 2, TotalHoursPicture);
    // With no amount the line shows the hours alone.
    if (totals.amount != 0)
        line += QStringLiteral("      ") + Translate(228) + QStringLiteral(": ") +
                fittedNumber(totals.amount, 2, TotalAmountPicture);
    return line;
}

std::optional<qint64> roundedUp(qint64 hundredths, Rounding rule)
{
    const bool negative = hundredths < 0;
    const qint64 magnitude = negative ? -hundredths : hundredths;
    // Worked on -210 by quarters: magnitude 210, n 200, f 10, so 225, then -225. At f 25 the
    // result is n+25, equal to the magnitude, so exact quarters stay.
    const qint64 n = magnitude / 100 * 100;
    const qint64 f = magnitude % 100;
    qint64 result = magnitude;
    switch (rule) {
    case Rounding::Quarters:
        result = f > 75 ? n + 100 : f > 50 ? n + 75 : f > 25 ? n + 50 : f > 0 ? n + 25 : magnitude;
        break;
    case Rounding::Halves:
        result = f > 50 ? n + 100 : f > 0 ? n + 50 : magnitude;
        break;
    case Rounding::WholeUnits:
        result = f > 0 ? n + 100 : magnitude;
        break;
    }
    if (negative)
        result = -result;
    // Rounding up can carry a value just under the limit past it; that result is refused instead
    // of wrapping or showing '#'.
    if (!fitsField(result) || hoursText(result).startsWith(u'#'))
        return std::nullopt;
    return result;
}

qint64 elapsedHundredths(qint32 startDate, qint32 startTime, const QDateTime& now)
{
    const QDate date = StdDate::toQDate(startDate);
    // An unset or invalid start date, or an invalid now, counts as no run.
    if (!date.isValid() || !now.isValid())
        return 0;
    // A start time that is not valid is taken as midnight of the start date.
    const QTime time = StdTime::isValid(startTime) ? StdTime::toQTime(startTime) : QTime(0, 0);
    // The start in now's zone, so that a change of the clocks in between
    // counts as the time that really passed.
    QDateTime start = now;
    start.setDate(date);
    start.setTime(time);
    const qint64 ms = start.msecsTo(now);
    // Milliseconds to hundredths, truncated; a start later than now gives 0.
    return ms > 0 ? ms / 10 : 0;
}

qint64 stopwatchHundredths(qint64 elapsed)
{
    if (elapsed <= 0)
        return 0;
    const qint64 hours = elapsed / StdTime::Hour;
    const qint64 minutes = elapsed % StdTime::Hour / StdTime::Minute;
    // Seconds are dropped; minutes become hundredths of an hour rounded to nearest: 1 h 20 min
    // gives 100 + (2000+30)/60 = 133. 59 min gives 98, so the hours never carry from here.
    return hours * 100 + (minutes * 100 + 30) / 60;
}

QString elapsedText(qint64 elapsed)
{
    // A negative elapsed time shows as 00:00.
    if (elapsed < 0)
        elapsed = 0;
    const qint64 hours = elapsed / StdTime::Hour;
    const qint64 minutes = elapsed % StdTime::Hour / StdTime::Minute;
    return Translate(229) + QStringLiteral(": ") + two(hours) + u':' + two(minutes);
}

QString weekdayText(qint32 date)
{
    const int day = StdDate::weekday(date);
    return day < 0 ? QString() : Translate(231 + day);
}

QString hoursText(qint64 hundredths)
{
    // The text may start with '#' when the value is too wide; roundedUp and the slip form test for
    // that.
    return Picture::parse(HoursPicture).formatDigits(store::plainDecimalText(hundredths, 2));
}

QString rateText(qint64 rateUnits)
{
    return Picture::parse(RatePicture).formatDigits(store::plainDecimalText(rateUnits, 5));
}

std::optional<qint64> readHours(const QString& text)
{
    return readField(text, HoursPicture, 2);
}

std::optional<qint64> readRate(const QString& text)
{
    // The rate field keeps eight digits before the point, though its
    // picture has room for more.
    return readField(text, RatePicture, 5);
}

QString rateSettingText(qint64 rateUnits)
{
    return store::plainDecimalText(rateUnits, 5);
}

qint64 rateFromSetting(const QString& text)
{
    // Read through readRate, so a saved rate meets the same limits as a typed one.
    return readRate(text).value_or(0);
}

} // namespace pinwell::timeslips
