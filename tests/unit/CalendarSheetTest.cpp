// The calendar's month sheet: where each day sits, paging with its wraps, and
// the texts it gives the window.
#include "core/CalendarSheet.h"

#include "core/FormatPictures.h"
#include "platform/Clock.h"
#include "platform/StdDate.h"

#include <QDate>
#include <gtest/gtest.h>
#include <ostream>

// Prints QString values in quotes in GoogleTest failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using pinwell::CalendarSheet;
using pinwell::ScopedPictureLocale;
using pinwell::StdDate;
using pinwell::platform::ScopedClock;

// The StdDate day number of a calendar date, the form the sheet takes and returns.
qint32 ymd(int y, int m, int d)
{
    return StdDate::fromYmd(y, m, d);
}

// One month: the place of its first day, counting 0 as the Sunday column, and its length.
struct MonthCase
{
    int year;
    int month;
    int firstPlace; // 0 = Sunday
    int days;
};

TEST(CalendarSheetTest, PutsEveryDayOfTheMonthOnItsPlace)
{
    const MonthCase cases[] = {
        {2026, 2, 0, 28},  // starts on a Sunday: February of a common year
        {2026, 6, 1, 30},  // Monday
        {2000, 2, 2, 29},  // Tuesday: February of a leap century
        {2024, 5, 3, 31},  // Wednesday
        {2024, 2, 4, 29},  // Thursday: February of a leap year
        {2010, 10, 5, 31}, // Friday
        {2022, 1, 6, 31},  // Saturday with 31 days: the last row is used
        {1900, 2, 4, 28},  // a century that is not a leap year
        {1801, 1, 4, 31},  // the first month the calendar shows
        {2099, 12, 2, 31}, // and the last
    };
    for (const MonthCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month);
        const CalendarSheet sheet(c.year, c.month);
        EXPECT_EQ(sheet.year(), c.year);
        EXPECT_EQ(sheet.month(), c.month);
        EXPECT_EQ(sheet.daysInMonth(), c.days);
        EXPECT_EQ(sheet.firstPlace(), c.firstPlace);
        // The last day sits days - 1 places after the first: for January 2022, 6 + 31 - 1 = 36.
        EXPECT_EQ(sheet.lastPlace(), c.firstPlace + c.days - 1);
        EXPECT_EQ(sheet.firstDate(), ymd(c.year, c.month, 1));
        for (int place = 0; place < CalendarSheet::Places; ++place) {
            // Place to day: for June 2026 (first place 1), place 0 gives day 0 and so no date,
            // while place 30 gives the 30th. Every place the month does not fill must give 0, and
            // every filled place must map back through placeOf.
            const int day = place - c.firstPlace + 1;
            const qint32 expected = day >= 1 && day <= c.days ? ymd(c.year, c.month, day) : 0;
            ASSERT_EQ(sheet.dateAt(place), expected) << "place " << place;
            if (expected != 0) {
                ASSERT_EQ(sheet.placeOf(expected), place);
            }
        }
        // Places outside 0 to Places - 1 give 0, and placeOf gives -1 for no date or for a date on
        // another sheet.
        EXPECT_EQ(sheet.dateAt(-1), 0);
        EXPECT_EQ(sheet.dateAt(CalendarSheet::Places), 0);
        // The days either side belong to other sheets.
        EXPECT_EQ(sheet.placeOf(StdDate::addDays(sheet.firstDate(), -1)), -1);
        EXPECT_EQ(sheet.placeOf(StdDate::addDays(sheet.firstDate(), c.days)), -1);
        EXPECT_EQ(sheet.placeOf(0), -1);
    }
}

TEST(CalendarSheetTest, PagesByMonthAndYearAndWrapsAtBothEnds)
{
    enum Step { PrevMonth, NextMonth, PrevYear, NextYear };
    struct Case
    {
        int year, month;
        Step step;
        int toYear, toMonth;
    };
    // Year steps keep the month and wrap from 2099 to 1801 and back; month steps carry into the
    // year and wrap from December 2099 to January 1801 and back.
    const Case cases[] = {
        {2024, 3, PrevMonth, 2024, 2},  {2024, 3, NextMonth, 2024, 4},
        {2023, 12, NextMonth, 2024, 1}, {2024, 1, PrevMonth, 2023, 12},
        {2024, 2, NextYear, 2025, 2},   {2024, 2, PrevYear, 2023, 2},
        {2099, 12, NextYear, 1801, 12}, {1801, 1, PrevYear, 2099, 1},
        {1801, 1, PrevMonth, 2099, 12}, {2099, 12, NextMonth, 1801, 1},
        {1801, 12, PrevYear, 2099, 12}, {2099, 1, NextYear, 1801, 1},
        {1801, 2, PrevMonth, 1801, 1},  {2099, 11, NextMonth, 2099, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << " step " << int(c.step));
        CalendarSheet sheet(c.year, c.month);
        switch (c.step) {
        case PrevMonth:
            sheet.previousMonth();
            break;
        case NextMonth:
            sheet.nextMonth();
            break;
        case PrevYear:
            sheet.previousYear();
            break;
        case NextYear:
            sheet.nextYear();
            break;
        }
        // Sheets compare with ==, and the first date must follow the new month as well.
        EXPECT_EQ(sheet, CalendarSheet(c.toYear, c.toMonth));
        EXPECT_EQ(sheet.firstDate(), ymd(c.toYear, c.toMonth, 1));
    }
}

TEST(CalendarSheetTest, YearPagingFromTheTwentyNinthOfFebruaryKeepsAValidDay)
{
    // February 2024 starts on a Thursday, place 4, so the 29th sits at 4 + 28 = 32.
    CalendarSheet sheet = CalendarSheet::containing(ymd(2024, 2, 29));
    EXPECT_EQ(sheet.placeOf(ymd(2024, 2, 29)), 4 + 28);

    sheet.nextYear();
    EXPECT_EQ(sheet.daysInMonth(), 28);
    // February 2025 has 28 days, so asking for the 29th gives the last day, while the sheet itself
    // has no date at place 32.
    EXPECT_EQ(sheet.dateOfDay(29), ymd(2025, 2, 28));
    EXPECT_EQ(sheet.dateAt(sheet.firstPlace() + 28), 0); // no 29th on the sheet

    sheet.previousYear();
    // Back in the leap year the 29th exists again, so the sheet carries no clamped day over from
    // the year before; day 0 is raised to the 1st.
    EXPECT_EQ(sheet.dateOfDay(29), ymd(2024, 2, 29));
    EXPECT_EQ(sheet.dateOfDay(0), ymd(2024, 2, 1));
}

TEST(CalendarSheetTest, OpensOnTheDatesMonthOrElseOnToday)
{
    // Pins today to 13 December 2026 for the cases that fall back to it.
    const ScopedClock clock(QDateTime(QDate(2026, 12, 13), QTime(8, 0)));
    struct Case
    {
        qint32 date;
        int year, month;
    };
    const Case cases[] = {
        {ymd(2010, 10, 17), 2010, 10},
        {ymd(1801, 1, 1), 1801, 1},
        {ymd(2099, 12, 31), 2099, 12},
        {0, 2026, 12},                 // no date: today
        {ymd(2100, 1, 1), 2026, 12},   // past the calendar: today, not a clamped month
        {ymd(9999, 12, 31), 2026, 12}, // the last standard date
        {3, 2026, 12},                 // below day 4 there are no dates
        {-5, 2026, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(CalendarSheet::containing(c.date), CalendarSheet(c.year, c.month));
    }
}

TEST(CalendarSheetTest, AClockOutsideTheCalendarOpensAtTheNearestEnd)
{
    {
        const ScopedClock clock(QDateTime(QDate(2150, 6, 1), QTime(8, 0)));
        // A clock past 2099 opens the last month of the calendar, whereas a date past the calendar
        // opens today's month (previous test).
        EXPECT_EQ(CalendarSheet::containing(0), CalendarSheet(2099, 12));
    }
    // The constructor clamps out-of-range years and months: month 0 of 1700 becomes January 1801,
    // and month 13 of 2300 becomes December 2099.
    EXPECT_EQ(CalendarSheet(1700, 0), CalendarSheet(1801, 1));
    EXPECT_EQ(CalendarSheet(2300, 13), CalendarSheet(2099, 12));
}

TEST(CalendarSheetTest, MovesByDaysWithinTheCalendar)
{
    struct Case
    {
        qint32 date;
        int days;
        qint32 expected;
    };
    const Case cases[] = {
        {ymd(2024, 2, 28), 1, ymd(2024, 2, 29)},
        {ymd(2023, 12, 31), 1, ymd(2024, 1, 1)},
        {ymd(2024, 3, 3), -7, ymd(2024, 2, 25)},
        {ymd(1801, 1, 3), -7, ymd(1801, 1, 1)}, // stops at the first day
        {ymd(2099, 12, 30), 7, ymd(2099, 12, 31)},
        {0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date << " + " << c.days);
        // moveWithin stops at the first and last calendar days instead of leaving the range, and
        // 0, meaning no date, stays 0.
        EXPECT_EQ(CalendarSheet::moveWithin(c.date, c.days), c.expected);
    }
}

TEST(CalendarSheetTest, HeaderAndTipsFollowThePinnedLocale)
{
    struct Case
    {
        const char* locale;
        int year, month;
        QString header;
        qint32 tipDate;
        QString tip;
    };
    const Case cases[] = {
        {"C", 2010, 10, "October 2010", ymd(2010, 10, 1), "Friday, 1 October 2010"},
        {"en_US", 2024, 2, "February 2024", ymd(2024, 2, 29), "Thursday, February 29, 2024"},
        // The year has no group separator, even where numbers have one.
        {"de_DE", 2010, 10, "Oktober 2010", ymd(2010, 10, 1), "Freitag, 1. Oktober 2010"},
        {"de_DE", 1801, 3, "März 1801", ymd(1801, 3, 31), "Dienstag, 31. März 1801"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // Pins the locale used by header() and longDate(), so month names, weekday names and date
        // order follow it for each case.
        const ScopedPictureLocale locale{QLocale(QString::fromLatin1(c.locale))};
        EXPECT_EQ(CalendarSheet(c.year, c.month).header(), c.header);
        EXPECT_EQ(CalendarSheet::longDate(c.tipDate), c.tip);
    }
}

} // namespace
