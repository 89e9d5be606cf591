/*
 * Implements the month sheet's arithmetic on standard dates. A sheet keeps only its year, its
 * month and the standard date of the first, all three set together by setMonth. Every place, date
 * and paging answer is worked out from those three fields. A date outside 1801-2099 is either
 * moved to the nearest end or answered with StdDate::None or -1.
 */
#include "core/CalendarSheet.h"

#include "core/FormatPictures.h"
#include "platform/StdDate.h"

#include <QDate>
#include <QLocale>
#include <algorithm>

namespace pinwell {

namespace {
// These bounds serve inRange, containing and moveWithin, and are worked out again from FirstYear
// and LastYear on each call.
qint32 calendarStart()
{
    return StdDate::fromYmd(CalendarSheet::FirstYear, 1, 1);
}
qint32 calendarEnd()
{
    return StdDate::fromYmd(CalendarSheet::LastYear, 12, 31);
}
} // namespace

CalendarSheet::CalendarSheet(int year, int month)
{
    // Clamping here keeps setMonth from ever seeing a year or month out of range: (2150, 13)
    // becomes December 2099.
    setMonth(std::clamp(year, FirstYear, LastYear), std::clamp(month, 1, 12));
}

CalendarSheet CalendarSheet::containing(qint32 date)
{
    // An out-of-range date is not moved to the nearest end itself; it is replaced by today, and
    // only today is clamped.
    if (!inRange(date)) {
        date = StdDate::today();
        // A clock set past 2099 (or before 1801) still opens a sheet, at the
        // nearest end.
        date = std::clamp(date, calendarStart(), calendarEnd());
    }
    const QDate d = StdDate::toQDate(date);
    return CalendarSheet(d.year(), d.month());
}

bool CalendarSheet::inRange(qint64 date)
{
    return date >= calendarStart() && date <= calendarEnd();
}

void CalendarSheet::setMonth(int year, int month)
{
    m_year = year;
    m_month = month;
    m_first = StdDate::fromYmd(year, month, 1);
}

int CalendarSheet::daysInMonth() const
{
    return QDate(m_year, m_month, 1).daysInMonth();
}

int CalendarSheet::firstPlace() const
{
    return StdDate::weekday(m_first);
}

qint32 CalendarSheet::dateAt(int place) const
{
    // Places before the first or after the last day are empty. With the first on place 3 in a
    // 30-day month, places 3 to 32 hold dates, and places 2 and 33 answer None.
    if (place < firstPlace() || place > lastPlace())
        return StdDate::None;
    return m_first + (place - firstPlace());
}

int CalendarSheet::placeOf(qint32 date) const
{
    // The difference is taken in 64 bits, so a date far from this month cannot overflow.
    // StdDate::None is rejected by name as well.
    const qint64 offset = qint64(date) - m_first;
    if (date == StdDate::None || offset < 0 || offset >= daysInMonth())
        return -1;
    return firstPlace() + int(offset);
}

qint32 CalendarSheet::dateOfDay(int day) const
{
    // A day of 0 or less becomes the first. In February 2011, dateOfDay(31) is clamped to 28 and
    // gives m_first + 27.
    return m_first + std::clamp(day, 1, daysInMonth()) - 1;
}

void CalendarSheet::previousMonth()
{
    if (m_month > 1)
        setMonth(m_year, m_month - 1);
    else
        setMonth(m_year > FirstYear ? m_year - 1 : LastYear, 12);
}

void CalendarSheet::nextMonth()
{
    if (m_month < 12)
        setMonth(m_year, m_month + 1);
    else
        setMonth(m_year < LastYear ? m_year + 1 : FirstYear, 1);
}

void CalendarSheet::previousYear()
{
    setMonth(m_year > FirstYear ? m_year - 1 : LastYear, m_month);
}

void CalendarSheet::nextYear()
{
    setMonth(m_year < LastYear ? m_year + 1 : FirstYear, m_month);
}

QString CalendarSheet::header() const
{
    // Built from its parts rather than cut out of the long date: many
    // locales' long dates do not begin with the month's name.
    QLocale locale = PictureLocale::current();
    locale.setNumberOptions(QLocale::OmitGroupSeparator); // "2010", never "2.010"
    return locale.standaloneMonthName(m_month, QLocale::LongFormat) + u' ' +
           locale.toString(m_year);
}

QString CalendarSheet::longDate(qint32 date)
{
    return pictures::format(QStringLiteral("d18"), date);
}

qint32 CalendarSheet::moveWithin(qint32 date, int days)
{
    if (date == StdDate::None)
        return StdDate::None;
    // The sum is taken in 64 bits, so a large number of days cannot wrap around a qint32 before
    // the clamp.
    return qint32(std::clamp<qint64>(qint64(date) + days, calendarStart(), calendarEnd()));
}

} // namespace pinwell
