// Time-slip arithmetic: amounts, totals, the rounding menu, the stopwatch,
// the texts of the slip windows and what their entries accept.
#include "timeslips/SlipArithmetic.h"

#include "core/FormatPictures.h"
#include "core/ProgramState.h"
#include "platform/StdDate.h"
#include "support/QtPrint.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::timeslips;

namespace {

// Tests the time-slip arithmetic: exact amounts and totals, rounding up by magnitude, elapsed
// stopwatch time, weekday names and the parsing and padded display of hours and rate entries.
// slip() builds a Sticky3 with only hours in hundredths and rate in units of 10^-5 set. Each test
// runs under a C picture locale and a translation table that SetUp() fills with placeholders "M1"
// to "M300", with the labels and day names the tested texts use. TearDown() resets the program
// state, so no test sees another's translations.
Sticky3 slip(qint64 hours, qint64 rate)
{
    Sticky3 s;
    s.HOURS.units = hours;
    s.RATE.units = rate;
    return s;
}

class SlipArithmeticTest : public ::testing::Test
{
protected:
    // Uses the C locale for the number pictures, so the expected texts do not depend on the
    // machine's locale.
    ScopedPictureLocale locale{QLocale::c()};
    void SetUp() override
    {
        ProgramState::instance().reset();
        QStringList& t = ProgramState::instance().Translations;
        for (int n = 1; n <= 300; ++n)
            t << QStringLiteral("M%1").arg(n);
        // Entries are numbered from 1, hence the -1; 221, 228 and 229 are the labels in the total
        // line and the stopwatch text.
        t[221 - 1] = QStringLiteral("Hours");
        t[228 - 1] = QStringLiteral("Total");
        t[229 - 1] = QStringLiteral("Elapsed");
        const char* days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                              "Thursday", "Friday", "Saturday"};
        for (int d = 0; d < 7; ++d)
            t[231 + d - 1] = QString::fromLatin1(days[d]);
    }
    void TearDown() override { ProgramState::instance().reset(); }
};

TEST_F(SlipArithmeticTest, AmountsAreExactAndRoundHalfAwayFromZero)
{
    struct Case
    {
        qint64 hours; // hundredths
        qint64 rate;  // 10^-5
        const char* amount;
    };
    const Case cases[] = {
        {100, 267500, "2.68"}, // 2.675 as a double is 2.67499...
        {100, 500, "0.01"},    // 0.005
        {-100, 500, "-0.01"},  // -0.005
        {150, 33334, "0.50"},  // 1.5 x 0.33334 (0.333335 as the rate entry keeps it)
        {150, 4000000, "60.00"},
        {25, 3333300, "8.33"},
        {0, 9999999999999, "0.00"},
        // The widest fields: 26 digits before rounding, beyond 64 bits after.
        {9999999999999, 9999999999999, "9999999999998000000.00"},
        {-9999999999999, 9999999999999, "-9999999999998000000.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store::plainDecimalText(slipAmount(slip(c.hours, c.rate)), 2),
                  QString::fromLatin1(c.amount))
            << c.hours << " x " << c.rate;
    // The rate entry keeps five places: 0.333335 is read as 0.33334.
    EXPECT_EQ(readRate(QStringLiteral("0.333335")), 33334);
}

TEST_F(SlipArithmeticTest, TotalLines)
{
    struct Case
    {
        const char* name;
        std::vector<Sticky3> slips;
        const char* line;
    };
    const Case cases[] = {
        {"no slips", {}, "Hours: 0.00"},
        {"amount 0", {slip(150, 0), slip(200, 0)}, "Hours: 3.50"},
        {"mixed", {slip(150, 4000000), slip(25, 3333300)}, "Hours: 1.75      Total: 68.33"},
        // Each amount is rounded before it is added: 3 x 0.005 is 0.03.
        {"rounded first",
         {slip(100, 500), slip(100, 500), slip(100, 500)},
         "Hours: 3.00      Total: 0.03"},
        {"negative", {slip(-200, 1000000)}, "Hours: -2.00      Total: -20.00"},
        {"cancelling", {slip(100, 1000000), slip(-100, 1000000)}, "Hours: 0.00"},
        // Too wide for "n7.02" and "n-13.2": shown wider, never as '#'.
        {"wide",
         {slip(9999999999999, 9999999999999), slip(9999999999999, 9999999999999)},
         "Hours: 199999999999.98      Total: 19999999999996000000.00"},
        {"wide negative", {slip(-1000000, 100000)}, "Hours: -10000.00      Total: -10000.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(totalLine(totalsOf(c.slips)), QString::fromLatin1(c.line)) << c.name;
}

TEST_F(SlipArithmeticTest, RoundingMenuRoundsUpByMagnitude)
{
    struct Case
    {
        qint64 in;
        Rounding rule;
        std::optional<qint64> out;
    };
    const Case cases[] = {
        {210, Rounding::Quarters, 225},
        {276, Rounding::Quarters, 300},
        {200, Rounding::Quarters, 200},
        {1, Rounding::Quarters, 25},
        {99, Rounding::Quarters, 100},
        {225, Rounding::Quarters, 225},
        {226, Rounding::Quarters, 250},
        {251, Rounding::Quarters, 275},
        {-210, Rounding::Quarters, -225},
        {250, Rounding::Halves, 250},
        {251, Rounding::Halves, 300},
        {1, Rounding::Halves, 50},
        {-99, Rounding::Halves, -100},
        {1, Rounding::WholeUnits, 100},
        {99, Rounding::WholeUnits, 100},
        {200, Rounding::WholeUnits, 200},
        {-201, Rounding::WholeUnits, -300},
        {0, Rounding::WholeUnits, 0},
        // The entry shows ten digits before the point: no room for an eleventh.
        {999999999999, Rounding::WholeUnits, std::nullopt},
        {999999999900, Rounding::WholeUnits, 999999999900},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundedUp(c.in, c.rule), c.out) << c.in << " rule " << int(c.rule);
}

TEST_F(SlipArithmeticTest, StopwatchCountsRealTime)
{
    const QTimeZone utc(QByteArrayLiteral("UTC"));
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    ASSERT_TRUE(berlin.isValid());
    struct Case
    {
        const char* name;
        QDate startDay;
        QTime start;
        QDateTime now;
        qint64 added; // hundredths of an hour
        const char* shown;
    };
    const QDate day(2026, 6, 10);
    const QDate spring(2026, 3, 29); // Berlin's clocks go from 02:00 to 03:00
    const Case cases[] = {
        {"an hour and a half", day, QTime(10, 0), QDateTime(day, QTime(11, 30), utc), 150,
         "Elapsed: 01:30"},
        {"one minute", day, QTime(10, 0), QDateTime(day, QTime(10, 1), utc), 2, "Elapsed: 00:01"},
        {"under a minute", day, QTime(10, 0), QDateTime(day, QTime(10, 0, 59), utc), 0,
         "Elapsed: 00:00"},
        {"across midnight", day, QTime(23, 0), QDateTime(day.addDays(1), QTime(0, 30), utc), 150,
         "Elapsed: 01:30"},
        {"over a day", day, QTime(10, 0), QDateTime(day.addDays(1), QTime(12, 5), utc), 2608,
         "Elapsed: 26:05"},
        {"clocks forward", spring, QTime(1, 30), QDateTime(spring, QTime(3, 30), berlin), 100,
         "Elapsed: 01:00"},
        {"start after now", day, QTime(12, 0), QDateTime(day, QTime(11, 0), utc), 0,
         "Elapsed: 00:00"},
    };
    for (const Case& c : cases) {
        const qint64 elapsed =
            elapsedHundredths(StdDate::fromQDate(c.startDay), StdTime::fromQTime(c.start), c.now);
        EXPECT_EQ(stopwatchHundredths(elapsed), c.added) << c.name;
        EXPECT_EQ(elapsedText(elapsed), QString::fromLatin1(c.shown)) << c.name;
    }
    // A start day and time of 0 mean the stopwatch is not running, so it gives 0.
    EXPECT_EQ(elapsedHundredths(0, 0, QDateTime(day, QTime(10, 0), utc)), 0) << "not running";
}

TEST_F(SlipArithmeticTest, WeekdayFollowsTheDayNumber)
{
    EXPECT_EQ(weekdayText(4), QStringLiteral("Thursday")); // 1 January 1801
    EXPECT_EQ(weekdayText(5), QStringLiteral("Friday"));
    EXPECT_EQ(weekdayText(StdDate::fromYmd(2026, 12, 13)), QStringLiteral("Sunday"));
    // Day number 0 gives no name.
    EXPECT_EQ(weekdayText(0), QString());
}

TEST_F(SlipArithmeticTest, EntriesReadExactlyAndRefuseWhatDoesNotFit)
{
    struct Case
    {
        const char* text;
        std::optional<qint64> hours;
        std::optional<qint64> rate;
    };
    const Case cases[] = {
        {"1.5", 150, 150000},
        {"  -2.25 ", -225, -225000},
        {"", 0, 0},
        {"2.675", 268, 267500},
        {"1,5", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"1.5h", std::nullopt, std::nullopt},
        {"9999999999.99", 999999999999, std::nullopt},
        {"99999999999", std::nullopt, std::nullopt}, // beyond what the hours entry shows
        {"12345678.12345", 1234567812, 1234567812345},
        {"123456789", 12345678900, std::nullopt}, // rate: eight digits before the point
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readHours(QString::fromLatin1(c.text)), c.hours) << c.text;
        EXPECT_EQ(readRate(QString::fromLatin1(c.text)), c.rate) << c.text;
    }
    // Display texts are right-aligned to a fixed width: 13 characters for hours and 18 for rates,
    // negative and widest values included.
    EXPECT_EQ(hoursText(150), QStringLiteral("         1.50"));
    EXPECT_EQ(rateText(-4000000), QStringLiteral("         -40.00000"));
    EXPECT_EQ(rateText(9999999999999), QStringLiteral("    99999999.99999"));
}

TEST_F(SlipArithmeticTest, DefaultRateSettingIsPlainDecimalText)
{
    // The stored setting is the plain number with five places and no padding.
    EXPECT_EQ(rateSettingText(4050000), QStringLiteral("40.50000"));
    EXPECT_EQ(rateSettingText(-5), QStringLiteral("-0.00005"));
    const std::pair<const char*, qint64> reads[] = {
        {"40.5", 4050000}, {"40.50000", 4050000}, {"", 0},
        {"abc", 0},        {"40,5", 0},           {"123456789", 0},
    };
    for (const auto& [text, units] : reads)
        EXPECT_EQ(rateFromSetting(QString::fromLatin1(text)), units) << text;
}

} // namespace
