#pragma once

#include "core/Tables.h"
#include "timeslips/SlipArithmetic.h"

#include <QBasicTimer>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace pinwell::timeslips {

// What the slip form is asked to do with its record.
enum class Request { Insert, Change, Delete, View };

// The form for one time slip: comment, date and its weekday, the
// stopwatch's elapsed time, time, units and rate, with the rate eraser, the
// stopwatch and the rounding menu. It works on `table.rec`; for a change or
// a delete the table is positioned on that record. OK writes (insert, put,
// delete) and closes; when the write fails the store's error is shown and the
// form stays open. Cancel, Escape, the close box or a close-down of the
// window below change nothing in the file.
//
// The stopwatch's start lives in the record, so a slip saved while its
// stopwatch runs keeps running with no window open; the form's one-second
// timer runs only while the stopwatch does.
//
// Object names: "SUBJECT", "LOGDATE", "WEEKDAY", "ELAPSED", "LOGTIME",
// "HOURS", "RATE", "ERASE", "OK", "CANCEL", "STOPWATCH", "ROUNDING".
class NewTimeSlipWindow : public QDialog
{
    Q_OBJECT
public:
    NewTimeSlipWindow(Request request, Sticky3Table& table, QWidget* parent = nullptr);

    Request request() const { return m_request; }
    QLineEdit* commentEntry() const { return m_comment; }
    QLineEdit* dateEntry() const { return m_date; }
    QLabel* weekday() const { return m_weekday; }
    QLabel* elapsed() const { return m_elapsed; }
    QLineEdit* timeEntry() const { return m_time; }
    QLineEdit* hoursEntry() const { return m_hours; }
    QLineEdit* rateEntry() const { return m_rate; }
    QToolButton* eraseButton() const { return m_erase; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* stopwatchButton() const { return m_stopwatch; }
    QPushButton* roundingButton() const { return m_rounding; }
    bool timerRunning() const { return m_tick.isActive(); }

    // What the buttons and the rounding menu do.
    void toggleStopwatch();
    void applyRounding(Rounding rule);
    void eraseRate();

    void done(int result) override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    bool takeEntries();
    bool write();
    void showRecord();
    void showWeekday();
    void showStopwatch();
    void refuse(QLineEdit* entry, const QString& prompt);
    void showRoundingMenu();

    Request m_request;
    Sticky3Table& m_table;
    Sticky3& m_slip;
    QBasicTimer m_tick;

    QLineEdit* m_comment;
    QLineEdit* m_date;
    QLabel* m_weekday;
    QLabel* m_elapsed;
    QLineEdit* m_time;
    QLineEdit* m_hours;
    QLineEdit* m_rate;
    QToolButton* m_erase;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_stopwatch;
    QPushButton* m_rounding;
};

// Runs the form modal to `parent`; true when it was completed with OK.
bool NewTimeSlip(Request request, Sticky3Table& table, QWidget* parent);

// A new slip for the note: its key, today, now and the last rate inserted.
void prepareNewSlip(Sticky3& slip, const Sticky& note);

} // namespace pinwell::timeslips
