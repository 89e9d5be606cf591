#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtGlobal>
#include <compare>

namespace pinwell {

// Standard date: a day number. Day 4 is 1 January 1801 and the number grows by
// one per calendar day, so differences of dates are differences of days.
// 0 means "no date". Every table, setting and event stores dates this way.
//
// The weekday falls out of the numbering: date mod 7 is 0 on a Sunday through
// 6 on a Saturday (1 January 1801 was a Thursday, day 4).
struct StdDate
{
    static constexpr qint32 None = 0;
    static constexpr qint32 First = 4;      // 1 January 1801
    static constexpr qint32 Last = 2994626; // 31 December 9999

    static constexpr bool isValid(qint64 date) { return date >= First && date <= Last; }

    // An invalid QDate for 0 and for any number outside First..Last.
    static QDate toQDate(qint64 date);
    // 0 for an invalid QDate or one before 1801 or after 9999.
    static qint32 fromQDate(const QDate& date);
    // 0 when the parts do not make a valid date in range.
    static qint32 fromYmd(int year, int month, int day);

    // 0 = Sunday ... 6 = Saturday; -1 for 0 or an out-of-range number.
    static int weekday(qint64 date);

    // date + days; 0 when date is 0 or the result leaves First..Last, so that
    // "no date" never turns into a real one by arithmetic.
    static qint32 addDays(qint64 date, qint64 days);

    // Today on the program's clock (platform::Clock).
    static qint32 today();
};

// Standard time: hundredths of a second since midnight plus 1. 1 is
// midnight, 8640000 is one hundredth before the next midnight, 0 means
// "no time".
struct StdTime
{
    static constexpr qint32 None = 0;
    static constexpr qint32 Midnight = 1;
    static constexpr qint32 Last = 8640000;

    // Durations in hundredths, for arithmetic on standard times.
    static constexpr qint32 Second = 100;
    static constexpr qint32 Minute = 6000;
    static constexpr qint32 Hour = 360000;
    static constexpr qint32 Day = 8640000;

    static constexpr bool isValid(qint64 time) { return time >= Midnight && time <= Last; }

    // An invalid QTime for 0 and for any number outside 1..Last.
    static QTime toQTime(qint64 time);
    // 0 for an invalid QTime; milliseconds are cut to hundredths.
    static qint32 fromQTime(const QTime& time);
    // 0 when a part is out of range (hour 0-23, minute and second 0-59,
    // hundredths 0-99).
    static qint32 fromHms(int hour, int minute, int second = 0, int hundredths = 0);

    // The clock now on the program's clock (platform::Clock).
    static qint32 now();
};

// A date and a time taken together, as the tables store creation, change and
// alarm stamps. Ordered by date, then time.
struct StdDateTime
{
    qint32 date = StdDate::None;
    qint32 time = StdTime::None;

    // Local date and time of dt; {0, 0} for an invalid dt.
    static StdDateTime fromQDateTime(const QDateTime& dt);
    // Local time; invalid when the date is not valid. A time of 0 reads as
    // midnight.
    QDateTime toQDateTime() const;

    friend constexpr bool operator==(const StdDateTime&, const StdDateTime&) = default;
    friend constexpr auto operator<=>(const StdDateTime&, const StdDateTime&) = default;
};

} // namespace pinwell
