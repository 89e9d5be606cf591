#pragma once

#include "core/CalendarSheet.h"

#include <QDialog>
#include <array>

class QLabel;
class QPushButton;
class QToolButton;

namespace pinwell {

class DayButton;

// The calendar window: a month of day buttons (six weeks of seven, Sunday
// first), buttons that page by month and by year, Today and Cancel. A day
// button or Today chooses a date and closes; Cancel, Escape and the close box
// close and leave the date the window was opened with.
//
// Keys: the arrows move between days (left and right by a day, up and down by
// a week), Home and End go to the first and last day of the month, Page Up
// and Page Down page by month and with Ctrl by year; the sheet follows the
// focused day into the next or previous month. Enter or Space picks the
// focused day; Alt+T is Today.
//
// The controls carry the object names "HEADER", "BUTTON1" to "BUTTON42",
// "TODAY", "CLOSE", "PREVYEAR", "PREVMONTH", "NEXTMONTH" and "NEXTYEAR".
class DatePickerWindow : public QDialog
{
    Q_OBJECT
public:
    // date: the standard date to start at, 0 for none (the sheet opens at
    // today). title: the window title; blank gives "Select Date".
    DatePickerWindow(qint32 date, const QString& title, QWidget* parent = nullptr);
    ~DatePickerWindow() override;

    // The date chosen, or the date the window was opened with while nothing
    // has been chosen.
    qint32 chosenDate() const { return m_result; }
    const CalendarSheet& sheet() const { return m_sheet; }
    // The day with the keyboard's focus on the sheet.
    qint32 cursorDate() const { return m_cursor; }

    QLabel* header() const { return m_header; }
    // number 1-42, as the buttons are named.
    QPushButton* dayButton(int number) const;
    QPushButton* todayButton() const { return m_today; }
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* previousYearButton() const { return m_prevYear; }
    QToolButton* previousMonthButton() const { return m_prevMonth; }
    QToolButton* nextMonthButton() const { return m_nextMonth; }
    QToolButton* nextYearButton() const { return m_nextYear; }

    // Whether a day button carries the mark of today or of the date the
    // window was opened with.
    bool isMarkedToday(int number) const;
    bool isMarkedChosen(int number) const;

    // What the buttons do.
    void pickDay(int number);
    void pickToday();
    void showPreviousYear();
    void showNextYear();
    void showPreviousMonth();
    void showNextMonth();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fill();
    // Shows the sheet that holds date and puts the keyboard's focus on it.
    void moveCursorTo(qint32 date);
    // After paging: the same day of the new month (the last day when the
    // month is shorter); the focus follows when it was on the sheet.
    void afterPaging();
    bool focusOnSheet() const;
    void markTabStop();
    void focusCursor();

    qint32 m_start;
    qint32 m_result;
    qint32 m_cursor;
    CalendarSheet m_sheet;
    std::array<DayButton*, CalendarSheet::Places> m_days{};
    QLabel* m_header;
    QPushButton* m_today;
    QPushButton* m_cancel;
    QToolButton* m_prevYear;
    QToolButton* m_prevMonth;
    QToolButton* m_nextMonth;
    QToolButton* m_nextYear;
};

// Runs the calendar window modal to `parent` (window-modal: the program's
// other windows go on) and returns the date chosen, or `date` itself when the
// window is cancelled or closed, 0 included. A parent that goes while the
// window is open takes the window with it; the answer is then `date`.
qint32 DatePicker(qint32 date, const QString& title, QWidget* parent);

} // namespace pinwell
