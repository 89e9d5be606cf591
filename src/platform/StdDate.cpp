/*
 * Converts standard day numbers and hundredth-of-a-second clock values to and from Qt dates and
 * times. Zero or out-of-range values map to invalid results in both directions.
 */
#include "platform/StdDate.h"

#include "platform/Clock.h"

namespace pinwell {

namespace {

// Julian day of standard date 0: 1 January 1801 is Julian day 2378862 and
// standard date 4.
constexpr qint64 JulianDayOfZero = 2378858;

} // namespace

QDate StdDate::toQDate(qint64 date)
{
    if (!isValid(date))
        return {};
    return QDate::fromJulianDay(date + JulianDayOfZero);
}

qint32 StdDate::fromQDate(const QDate& date)
{
    if (!date.isValid())
        return None;
    // Dates before 1801 or after 9999 fall outside First..Last and so give None.
    const qint64 n = date.toJulianDay() - JulianDayOfZero;
    return isValid(n) ? static_cast<qint32>(n) : None;
}

qint32 StdDate::fromYmd(int year, int month, int day)
{
    return fromQDate(QDate(year, month, day));
}

int StdDate::weekday(qint64 date)
{
    // Valid numbers are positive, so the remainder is never negative.
    return isValid(date) ? static_cast<int>(date % 7) : -1;
}

qint32 StdDate::addDays(qint64 date, qint64 days)
{
    if (!isValid(date))
        return None;
    // Both operands are bounded well inside qint64 only for sane day counts;
    // guard the sum so that a huge count cannot wrap into range.
    if (days > Last || days < -Last)
        return None;
    const qint64 n = date + days;
    return isValid(n) ? static_cast<qint32>(n) : None;
}

qint32 StdDate::today()
{
    return platform::Clock::today();
}

QTime StdTime::toQTime(qint64 time)
{
    if (!isValid(time))
        return {};
    // Undoes the +1 and scales hundredths to milliseconds: 360001 (01:00) becomes 3600000 ms.
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>((time - 1) * 10));
}

qint32 StdTime::fromQTime(const QTime& time)
{
    if (!time.isValid())
        return None;
    // Integer division drops the last millisecond digit: 12:00:00.005 is 43200005 ms, giving
    // 4320000 + 1.
    return time.msecsSinceStartOfDay() / 10 + 1;
}

qint32 StdTime::fromHms(int hour, int minute, int second, int hundredths)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        hundredths < 0 || hundredths > 99)
        return None;
    return hour * Hour + minute * Minute + second * Second + hundredths + 1;
}

qint32 StdTime::now()
{
    return platform::Clock::clockTime();
}

StdDateTime StdDateTime::fromQDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return {};
    // Converted to local time first, so the stored date is the local calendar day even for a UTC
    // input.
    const QDateTime local = dt.toLocalTime();
    const qint32 date = StdDate::fromQDate(local.date());
    if (date == StdDate::None)
        return {};
    return {date, StdTime::fromQTime(local.time())};
}

QDateTime StdDateTime::toQDateTime() const
{
    const QDate d = StdDate::toQDate(date);
    if (!d.isValid())
        return {};
    // A missing or out-of-range time reads as midnight rather than invalidating the whole value.
    const QTime t = StdTime::isValid(time) ? StdTime::toQTime(time) : QTime(0, 0);
    return QDateTime(d, t);
}

} // namespace pinwell
