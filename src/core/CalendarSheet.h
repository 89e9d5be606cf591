#pragma once

#include <QString>
#include <QtGlobal>

namespace pinwell {

// One month of the calendar window: six weeks of seven day places, Sunday
// first, and the arithmetic for paging and moving between days. No widgets:
// the window shows what this says.
//
// Places are numbered 0-41 (the window's buttons 1-42). The first of the
// month sits on place (standard date of the first) mod 7, its weekday; the
// days follow on consecutive places and every other place is empty.
//
// The calendar covers January 1801 to December 2099. Paging wraps at both
// ends, by month as well as by year: back from January 1801 is December 2099
// and on from December 2099 is January 1801.
class CalendarSheet
{
public:
    static constexpr int FirstYear = 1801;
    static constexpr int LastYear = 2099;
    static constexpr int Places = 42;
    static constexpr int Columns = 7;

    // The month of a year; a year or month out of range is moved to the
    // nearest one in range.
    CalendarSheet(int year, int month);

    // The month that holds date; the month of today (StdDate::today()) when
    // date is 0 or outside 1801-2099, so a stray number never opens on a
    // month the calendar cannot page back to.
    static CalendarSheet containing(qint32 date);

    // True for the standard dates the calendar can show.
    static bool inRange(qint64 date);

    int year() const { return m_year; }
    int month() const { return m_month; }
    int daysInMonth() const;
    // Standard date of the first of the month.
    qint32 firstDate() const { return m_first; }
    // Places of the first and the last day of the month.
    int firstPlace() const;
    int lastPlace() const { return firstPlace() + daysInMonth() - 1; }

    // Standard date on a place; 0 for an empty place and for a place outside
    // 0-41.
    qint32 dateAt(int place) const;
    // Place of a date of this month; -1 for any other date.
    int placeOf(qint32 date) const;
    bool contains(qint32 date) const { return placeOf(date) >= 0; }
    // Day `day` of this month, moved into 1..daysInMonth(): day 31 of a
    // 30-day month is the 30th. Used to keep the day while paging.
    qint32 dateOfDay(int day) const;

    void previousMonth();
    void nextMonth();
    void previousYear();
    void nextYear();

    // The header: the locale's name of the month (standing alone, as in a
    // calendar's title) and the year, "October 2010".
    QString header() const;

    // A date as a day place's tip shows it: the locale's long date.
    static QString longDate(qint32 date);

    // date moved by `days`, stopped at 1 January 1801 and 31 December 2099;
    // 0 stays 0.
    static qint32 moveWithin(qint32 date, int days);

    friend bool operator==(const CalendarSheet&, const CalendarSheet&) = default;

private:
    void setMonth(int year, int month);

    int m_year = FirstYear;
    int m_month = 1;
    qint32 m_first = 0;
};

} // namespace pinwell
