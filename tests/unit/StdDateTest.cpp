/*
 * Checks the conversions between calendar dates and times and the standard numbers, and the test
 * clock that hands out those numbers. Dates are day numbers counted by hand from 1801-01-01 as 4,
 * so the weekday is simply the day number mod 7. Times are hundredths of a second since midnight
 * plus one, which leaves 0 free as "no time". Any value outside a range, including an invalid Qt
 * date or time, converts to 0 or an invalid Qt value and is never clamped. The clock tests fix,
 * shift, advance and nest overrides, and each override must be undone before the test ends.
 */
#include "platform/StdDate.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

using pinwell::StdDate;
using pinwell::StdDateTime;
using pinwell::StdTime;
using pinwell::platform::Clock;
using pinwell::platform::ScopedClock;

namespace {

// Day numbers counted independently (calendar arithmetic done by hand, not by
// the code under test), with the weekday of each date.
struct DayCase
{
    int y, m, d;
    qint32 std;
    // 0 is Sunday, and the weekday always equals the day number mod 7.
    int weekday; // 0 Sunday
};

const DayCase kDays[] = {
    {1801, 1, 1, 4, 4},        // the anchor, a Thursday
    {1801, 12, 31, 368, 4},    // 1801 is not a leap year: 365 days
    {1804, 2, 29, 1158, 3},    // first leap day
    {1804, 3, 1, 1159, 4},     // the leap day is one day, not skipped
    {1900, 2, 28, 36221, 3},   // 1900 is not a leap year ...
    {1900, 3, 1, 36222, 4},    // ... so 28 February is followed by 1 March
    {1970, 1, 1, 61730, 4},    //
    {2000, 2, 29, 72746, 2},   // 2000 is a leap year
    {2000, 3, 1, 72747, 3},    //
    {2011, 10, 23, 77000, 0},  // the date of the NoteKey example
    {2024, 1, 5, 81457, 5},    //
    {9999, 12, 31, 2994626, 5} // the last date
};

TEST(StdDate, ConvertsCalendarDatesBothWays)
{
    for (const DayCase& c : kDays) {
        SCOPED_TRACE(QStringLiteral("%1-%2-%3").arg(c.y).arg(c.m).arg(c.d).toStdString());
        const QDate qd(c.y, c.m, c.d);
        EXPECT_EQ(StdDate::fromQDate(qd), c.std);
        EXPECT_EQ(StdDate::fromYmd(c.y, c.m, c.d), c.std);
        EXPECT_EQ(StdDate::toQDate(c.std), qd);
        EXPECT_EQ(StdDate::weekday(c.std), c.weekday);
        EXPECT_EQ(c.std % 7, c.weekday) << "weekday is the day number mod 7";
    }
}

TEST(StdDate, NoDateAndOutOfRangeStayNoDate)
{
    // 0 is no date, -1 and 3 fall below the first day (4), and Last + 1 and 2^40 lie above the
    // last.
    for (qint64 n :
         {qint64(0), qint64(-1), qint64(3), qint64(StdDate::Last) + 1, qint64(1) << 40}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(StdDate::toQDate(n).isValid());
        EXPECT_EQ(StdDate::weekday(n), -1);
        EXPECT_EQ(StdDate::addDays(n, 1), StdDate::None);
    }
    EXPECT_EQ(StdDate::fromQDate(QDate()), 0);
    EXPECT_EQ(StdDate::fromQDate(QDate(1800, 12, 31)), 0) << "before the first day";
    EXPECT_EQ(StdDate::fromQDate(QDate(10000, 1, 1)), 0) << "after the last day";
    // An impossible calendar date gives 0, just as an out-of-range one does.
    EXPECT_EQ(StdDate::fromYmd(2023, 2, 29), 0) << "not a leap year";
}

TEST(StdDate, AddDaysStaysInRange)
{
    struct
    {
        qint64 date, days;
        qint32 expected;
    } const cases[] = {
        {1158, 1, 1159},
        {36221, 1, 36222},
        {81457, -81453, StdDate::First},
        {StdDate::First, -1, 0},
        {StdDate::Last, 1, 0},
        {StdDate::Last, -StdDate::Last, 0},
        {81457, std::numeric_limits<qint64>::max(), 0},
        {81457, std::numeric_limits<qint64>::min(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        SCOPED_TRACE(c.days);
        EXPECT_EQ(StdDate::addDays(c.date, c.days), c.expected);
    }
}

TEST(StdTime, ConvertsTimesOfDay)
{
    struct
    {
        int h, m, s, cs;
        qint32 std;
    } const cases[] = {
        {0, 0, 0, 0, 1},           // midnight is 1, not 0
        {0, 0, 0, 1, 2},           //
        {9, 5, 7, 25, 3270726},    //
        {10, 0, 0, 0, 3600001},    // the time of the NoteKey example
        {12, 59, 0, 0, 4674001},   // first value above 4674000
        {23, 59, 59, 99, 8640000}, // the last hundredth of the day
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.std);
        EXPECT_EQ(StdTime::fromHms(c.h, c.m, c.s, c.cs), c.std);
        const QTime qt(c.h, c.m, c.s, c.cs * 10);
        EXPECT_EQ(StdTime::toQTime(c.std), qt);
        EXPECT_EQ(StdTime::fromQTime(qt), c.std);
    }
    // Milliseconds are cut to hundredths, never rounded into the next one.
    EXPECT_EQ(StdTime::fromQTime(QTime(23, 59, 59, 999)), StdTime::Last);
    EXPECT_EQ(StdTime::fromQTime(QTime()), StdTime::None);
    for (qint64 bad : {qint64(0), qint64(-1), qint64(StdTime::Last) + 1})
        EXPECT_FALSE(StdTime::toQTime(bad).isValid()) << bad;
    EXPECT_EQ(StdTime::fromHms(24, 0), 0);
    EXPECT_EQ(StdTime::fromHms(10, 60), 0);
    EXPECT_EQ(StdTime::fromHms(10, 0, 0, 100), 0);
}

TEST(StdDateTime, RoundTripsAndOrders)
{
    const QDateTime dt(QDate(2024, 1, 5), QTime(9, 5, 7, 250));
    const StdDateTime s = StdDateTime::fromQDateTime(dt);
    // The 250 ms of 09:05:07.250 become 25 hundredths, matching the StdTime case above.
    EXPECT_EQ(s, (StdDateTime{81457, 3270726}));
    EXPECT_EQ(s.toQDateTime(), dt);
    // A time of 0 with a valid date converts to midnight, not to an invalid value.
    EXPECT_EQ((StdDateTime{81457, 0}).toQDateTime(), QDateTime(QDate(2024, 1, 5), QTime(0, 0)));
    // Without a date the whole value is invalid, whatever the time.
    EXPECT_FALSE((StdDateTime{0, 5}).toQDateTime().isValid());
    EXPECT_EQ(StdDateTime::fromQDateTime(QDateTime()), StdDateTime{});
    // Values order by date first, so the last hundredth of one day comes before the first of the
    // next.
    EXPECT_LT((StdDateTime{81457, 8640000}), (StdDateTime{81458, 1}));
    EXPECT_LT((StdDateTime{81457, 2}), (StdDateTime{81457, 3}));
}

// ---- the clock ------------------------------------------------------------

TEST(Clock, FixedClockGivesTodayAndNowInStandardUnits)
{
    // Fixes the clock for this scope, so today and now stay put until advanced.
    ScopedClock fixed(QDateTime(QDate(2024, 1, 5), QTime(9, 5, 7, 250)));
    EXPECT_TRUE(Clock::isOverridden());
    EXPECT_EQ(Clock::now(), QDateTime(QDate(2024, 1, 5), QTime(9, 5, 7, 250)));
    EXPECT_EQ(Clock::today(), 81457);
    EXPECT_EQ(Clock::clockTime(), 3270726);
    EXPECT_EQ(StdDate::today(), 81457);
    EXPECT_EQ(StdTime::now(), 3270726);
    EXPECT_EQ(Clock::stamp(), (StdDateTime{81457, 3270726}));

    // advance takes milliseconds: 1000 ms adds 100 hundredths.
    Clock::advance(1000);
    EXPECT_EQ(Clock::clockTime(), 3270726 + 100) << "a fixed clock stands still until advanced";
}

TEST(Clock, AdvancingOverMidnightChangesTheDate)
{
    ScopedClock fixed(81457, StdTime::Last); // 23:59:59.99
    EXPECT_EQ(Clock::stamp(), (StdDateTime{81457, StdTime::Last}));
    // 10 ms is one hundredth past the last of the day, so the date turns over and the time starts
    // again at Midnight.
    Clock::advance(10);
    EXPECT_EQ(Clock::stamp(), (StdDateTime{81458, StdTime::Midnight}));
}

TEST(Clock, ScopesNestAndRestore)
{
    ASSERT_FALSE(Clock::isOverridden());
    {
        ScopedClock outer(81457, 1);
        {
            // An inner scope overrides the outer one and restores it when it ends.
            ScopedClock inner(4, 1);
            EXPECT_EQ(Clock::today(), 4);
        }
        EXPECT_EQ(Clock::today(), 81457);
        // useSystem clears the override even inside a scope, and the outer scope's end does not
        // bring it back.
        Clock::useSystem();
        EXPECT_FALSE(Clock::isOverridden());
    }
    EXPECT_FALSE(Clock::isOverridden());
}

TEST(Clock, OffsetFollowsTheSystemClock)
{
    const qint32 before = StdDate::fromQDate(QDate::currentDate());
    // An offset of 10 days in milliseconds, added to the system clock instead of fixing it.
    Clock::setOffset(qint64(10) * 24 * 3600 * 1000);
    const qint32 shifted = Clock::today();
    const qint32 after = StdDate::fromQDate(QDate::currentDate());
    Clock::useSystem();
    // The day may turn during the test; either side is right.
    EXPECT_TRUE(shifted == before + 10 || shifted == after + 10) << shifted;
    const qint32 today = Clock::today();
    EXPECT_TRUE(today == after || today == StdDate::fromQDate(QDate::currentDate()));
}

TEST(Clock, InvalidFixedTimeIsIgnored)
{
    // An invalid date and time, and a 0 day with a 0 time, each leave the clock on the system
    // time.
    Clock::setFixed(QDateTime());
    EXPECT_FALSE(Clock::isOverridden());
    Clock::setFixed(0, 0);
    EXPECT_FALSE(Clock::isOverridden());
}

} // namespace
