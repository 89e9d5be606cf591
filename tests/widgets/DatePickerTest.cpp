// The calendar window: what it shows on opening, what each button and key
// answers, and that cancelling in any way gives back the date it was opened
// with.
#include "core/widgets/DatePicker.h"

#include "core/FormatPictures.h"
#include "platform/Clock.h"
#include "platform/StdDate.h"
#include "support/QtPrint.h"
#include "support/WarningGuard.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace pinwell;

namespace {

// The StdDate day number of a calendar date.
qint32 ymd(int y, int m, int d)
{
    return StdDate::fromYmd(y, m, d);
}

// Today on the fixed clock: Wednesday 13 March 2024.
const qint32 Today = ymd(2024, 3, 13);

// The first visible calendar among the top-level widgets, or null once it has closed.
DatePickerWindow* openWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<DatePickerWindow*>(w); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// Day buttons run from 1 to 42, six rows of seven starting on Sunday, and the first of the month
// sits at its weekday. March 2024 starts on a Friday, so 1 March is button 6.
QPushButton* day(DatePickerWindow* w, int number)
{
    return w->dayButton(number);
}

// Asserts that the button exists and is visible, so a hidden day button is never clicked.
void click(QAbstractButton* b)
{
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isVisible()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
}

// Keys go where the user's would: to the window's focused control.
void press(DatePickerWindow* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Falls back to the window itself when nothing has focus.
    QWidget* target = w->focusWidget() ? w->focusWidget() : w;
    QTest::keyClick(target, key, modifiers);
}

using Drive = std::function<void(DatePickerWindow*)>;

class DatePickerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (const QString& message : offscreenLimits.messages())
            EXPECT_TRUE(message.startsWith(QLatin1String("This plugin does not support")))
                << message.toStdString();
    }

    // Runs DatePicker over a parent window; `drive` gets the open window once
    // its event loop runs. A window still open after five seconds is a
    // failure and is cancelled so that the run goes on.
    qint32 run(qint32 date, Drive drive, const QString& title = QString())
    {
        // Shown, so that the calendar can be window-modal over it.
        QWidget parent;
        parent.resize(300, 200);
        parent.show();
        bool driven = false;
        // Runs once DatePicker's own loop is spinning; if no calendar is found, drive is skipped
        // and driven stays false.
        QTimer::singleShot(0, [&] {
            DatePickerWindow* w = openWindow();
            if (!w) {
                ADD_FAILURE() << "the calendar is not open";
                return;
            }
            driven = true;
            // Key shortcuts (Alt+T) reach the active window only.
            w->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
            EXPECT_EQ(w->windowModality(), Qt::WindowModal);
            EXPECT_EQ(w->parentWidget(), &parent);
            drive(w);
        });
        // Fires after 5 s, and only if a calendar is still open, rejecting it so that DatePicker
        // returns.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            if (DatePickerWindow* w = openWindow()) {
                ADD_FAILURE() << "the calendar stayed open";
                w->reject();
            }
        });
        watchdog.start(5000);
        // Blocks until the calendar answers; both timer callbacks above run inside this call.
        const qint32 answer = DatePicker(date, title, &parent);
        EXPECT_TRUE(driven);
        EXPECT_EQ(openWindow(), nullptr) << "the calendar must be gone once it has answered";
        return answer;
    }

    // 13 March 2024 at 10:00, a Wednesday, so today falls on button 18 on the March 2024 sheet.
    platform::ScopedClock clock{QDateTime(QDate(2024, 3, 13), QTime(10, 0))};
    // The C locale gives English month and weekday names unless a case pins another locale.
    ScopedPictureLocale locale{QLocale::c()};
    // The offscreen platform cannot pass size hints on and says so when a
    // dialog is shown; anything else Qt warns about fails the test.
    pinwell::testing::ExpectWarnings offscreenLimits;
};

TEST_F(DatePickerTest, OpensOnTheMonthOfTheDate)
{
    struct Case
    {
        const char* locale;
        qint32 date;
        QString header;
        int firstButton, lastButton; // the month's days, all others hidden
        int dateButton;
        QString dateTip;
        int todayButton; // 0: today is not on the sheet
    };
    // January 2022 starts on a Saturday, so its days fill buttons 7 to 37 and the 15th is 7 + 14 =
    // 21. February 2024 starts on a Thursday, so the 29th is 5 + 28 = 33. Only the March 2024 rows
    // have today on the sheet, at button 18.
    const Case cases[] = {
        // Starts on a Saturday: buttons 7-37.
        {"C", ymd(2022, 1, 15), "January 2022", 7, 37, 21, "Saturday, 15 January 2022", 0},
        // February starting on a Sunday: four rows exactly.
        {"C", ymd(2026, 2, 10), "February 2026", 1, 28, 10, "Tuesday, 10 February 2026", 0},
        {"C", ymd(2024, 2, 29), "February 2024", 5, 33, 33, "Thursday, 29 February 2024", 0},
        // Today's month: today is marked as well as the date.
        {"C", ymd(2024, 3, 5), "March 2024", 6, 36, 10, "Tuesday, 5 March 2024", 18},
        {"de_DE", ymd(2010, 10, 3), "Oktober 2010", 6, 36, 8, "Sonntag, 3. Oktober 2010", 0},
        {"de_DE", ymd(2024, 3, 13), "März 2024", 6, 36, 18, "Mittwoch, 13. März 2024", 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.locale << " " << c.header.toStdString());
        // Each case pins its own locale for its scope, over the fixture's C locale.
        const ScopedPictureLocale pinned{QLocale(QString::fromLatin1(c.locale))};
        DatePickerWindow w(c.date, QString());
        w.show();
        // Lets the shown window lay itself out and take focus before visibility and focus are
        // checked.
        QCoreApplication::processEvents();

        EXPECT_EQ(w.header()->text(), c.header);
        for (int n = 1; n <= 42; ++n) {
            SCOPED_TRACE(n);
            // Buttons outside the month are hidden and have empty text; inside it, button n reads
            // n - firstButton + 1.
            const bool inMonth = n >= c.firstButton && n <= c.lastButton;
            EXPECT_EQ(day(&w, n)->isVisible(), inMonth);
            EXPECT_EQ(day(&w, n)->text(),
                      inMonth ? QString::number(n - c.firstButton + 1) : QString());
            EXPECT_EQ(w.isMarkedChosen(n), n == c.dateButton);
            EXPECT_EQ(w.isMarkedToday(n), n == c.todayButton);
        }
        EXPECT_EQ(day(&w, c.dateButton)->toolTip(), c.dateTip);
        EXPECT_EQ(w.focusWidget(), day(&w, c.dateButton)) << "the focus starts on the date";
        EXPECT_EQ(w.chosenDate(), c.date);
    }
}

TEST_F(DatePickerTest, WithoutADateOpensAtTodayAndCancelGivesZeroBack)
{
    // A date of 0 means none: the window opens on today's month with no day chosen and the focus
    // on today, and cancelling gives back 0.
    const qint32 answer = run(0, [](DatePickerWindow* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Select Date"));
        EXPECT_EQ(w->header()->text(), QStringLiteral("March 2024"));
        EXPECT_TRUE(w->isMarkedToday(18));
        for (int n = 1; n <= 42; ++n)
            EXPECT_FALSE(w->isMarkedChosen(n)) << n;
        EXPECT_EQ(w->focusWidget(), day(w, 18));
        click(w->cancelButton());
    });
    EXPECT_EQ(answer, 0);
}

TEST_F(DatePickerTest, ADateOutsideTheCalendarOpensAtTodayAndIsKeptOnCancel)
{
    // A date past 2099 is outside the calendar, so the sheet opens on today, yet cancelling gives
    // the date back unchanged.
    const qint32 past2099 = ymd(2100, 1, 1);
    const qint32 answer = run(past2099, [](DatePickerWindow* w) {
        EXPECT_EQ(w->header()->text(), QStringLiteral("March 2024"));
        press(w, Qt::Key_Escape);
    });
    EXPECT_EQ(answer, past2099);
}

TEST_F(DatePickerTest, TheTitleLosesTrailingBlanksAndBlankGivesSelectDate)
{
    // Only trailing blanks are cut and leading ones stay; an empty or all-blank title becomes
    // Select Date.
    const std::pair<QString, QString> cases[] = {
        {QString(), "Select Date"},
        {"    ", "Select Date"},
        {"Alarm date  ", "Alarm date"},
        {"  Start", "  Start"},
    };
    for (const auto& [title, shown] : cases)
        EXPECT_EQ(DatePickerWindow(Today, title).windowTitle(), shown) << title.toStdString();
}

TEST_F(DatePickerTest, ShowsTheWeekdaysAndButtonTextsOfTheDesign)
{
    DatePickerWindow w(Today, QString());
    QStringList heads;
    // Every label but the header is a weekday heading, taken in child order.
    for (QLabel* label : w.findChildren<QLabel*>()) {
        if (label != w.header())
            heads << label->text();
    }
    EXPECT_EQ(heads, QStringList({"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
    EXPECT_EQ(w.todayButton()->text(), QStringLiteral("&Today"));
    EXPECT_EQ(w.cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(w.todayButton()->icon().isNull());
    EXPECT_FALSE(w.cancelButton()->icon().isNull());
    EXPECT_EQ(w.previousYearButton()->toolTip(), QStringLiteral("Previous Year"));
    EXPECT_EQ(w.previousMonthButton()->toolTip(), QStringLiteral("Previous month"));
    EXPECT_EQ(w.nextMonthButton()->toolTip(), QStringLiteral("Next month"));
    EXPECT_EQ(w.nextYearButton()->toolTip(), QStringLiteral("Next year"));
    // The names the rest of the program knows the controls by.
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("HEADER")), w.header());
    EXPECT_EQ(w.findChild<QPushButton*>(QStringLiteral("BUTTON42")), day(&w, 42));
    EXPECT_EQ(w.findChild<QPushButton*>(QStringLiteral("TODAY")), w.todayButton());
    EXPECT_EQ(w.findChild<QPushButton*>(QStringLiteral("CLOSE")), w.cancelButton());
    EXPECT_EQ(w.findChild<QToolButton*>(QStringLiteral("NEXTYEAR")), w.nextYearButton());
}

TEST_F(DatePickerTest, EveryButtonAnswersItsDate)
{
    struct Case
    {
        const char* what;
        qint32 start;
        Drive drive;
        qint32 expected;
    };
    // Button 10 in January 2022 is 10 - 7 + 1 = 4 January. Next month from 31 January 2024 shows
    // February, where button 33 is the 29th.
    const Case cases[] = {
        {"a day", ymd(2022, 1, 15), [](DatePickerWindow* w) { click(day(w, 10)); },
         ymd(2022, 1, 4)},
        {"the first day of a month starting on Saturday", ymd(2022, 1, 15),
         [](DatePickerWindow* w) { click(day(w, 7)); }, ymd(2022, 1, 1)},
        {"Today", ymd(2022, 1, 15), [](DatePickerWindow* w) { click(w->todayButton()); }, Today},
        {"Today without a date", 0, [](DatePickerWindow* w) { click(w->todayButton()); }, Today},
        {"next month, then a day", ymd(2024, 1, 31),
         [](DatePickerWindow* w) {
             click(w->nextMonthButton());
             EXPECT_EQ(w->header()->text(), QStringLiteral("February 2024"));
             click(day(w, 33));
         },
         ymd(2024, 2, 29)},
        {"previous month across the new year", ymd(2024, 1, 10),
         [](DatePickerWindow* w) {
             click(w->previousMonthButton());
             EXPECT_EQ(w->header()->text(), QStringLiteral("December 2023"));
             click(day(w, 6)); // 1 December 2023 is a Friday
         },
         ymd(2023, 12, 1)},
        {"next month from December 2099 wraps to January 1801", ymd(2099, 12, 31),
         [](DatePickerWindow* w) {
             click(w->nextMonthButton());
             EXPECT_EQ(w->header()->text(), QStringLiteral("January 1801"));
             click(day(w, 5));
         },
         ymd(1801, 1, 1)},
        {"previous month from January 1801 wraps to December 2099", ymd(1801, 1, 1),
         [](DatePickerWindow* w) {
             click(w->previousMonthButton());
             EXPECT_EQ(w->header()->text(), QStringLiteral("December 2099"));
             click(day(w, 3)); // 1 December 2099 is a Tuesday
         },
         ymd(2099, 12, 1)},
        {"next year from December 2099 wraps to 1801", ymd(2099, 12, 31),
         [](DatePickerWindow* w) {
             // The year buttons keep the month and wrap between 2099 and 1801.
             click(w->nextYearButton());
             EXPECT_EQ(w->header()->text(), QStringLiteral("December 1801"));
             click(day(w, 3)); // 1 December 1801 is a Tuesday
         },
         ymd(1801, 12, 1)},
        {"previous year from January 1801 wraps to 2099", ymd(1801, 1, 20),
         [](DatePickerWindow* w) {
             click(w->previousYearButton());
             EXPECT_EQ(w->header()->text(), QStringLiteral("January 2099"));
             click(day(w, 5)); // 1 January 2099 is a Thursday
         },
         ymd(2099, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.start, c.drive), c.expected);
    }
}

TEST_F(DatePickerTest, EveryWayOfCancellingGivesTheStartingDateBack)
{
    // Paged far away first, so a cancel that answered the shown month or
    // the focused day would show.
    const auto pageAway = [](DatePickerWindow* w) {
        // Two months back, one year on and one step right move both the shown month and the cursor
        // away from the start.
        click(w->previousMonthButton());
        click(w->previousMonthButton());
        click(w->nextYearButton());
        press(w, Qt::Key_Right);
    };
    struct Case
    {
        const char* what;
        qint32 start;
        Drive cancel;
    };
    const Case cases[] = {
        {"Cancel", ymd(2024, 1, 15), [](DatePickerWindow* w) { click(w->cancelButton()); }},
        {"Escape", ymd(2024, 1, 15), [](DatePickerWindow* w) { press(w, Qt::Key_Escape); }},
        {"the close box", ymd(2024, 1, 15), [](DatePickerWindow* w) { w->close(); }},
        {"Cancel without a date", 0, [](DatePickerWindow* w) { click(w->cancelButton()); }},
        {"the close box without a date", 0, [](DatePickerWindow* w) { w->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.start,
                      [&](DatePickerWindow* w) {
                          pageAway(w);
                          // Proves that the paging moved the cursor, so getting the start date
                          // back shows that cancelling ignores it.
                          EXPECT_NE(w->cursorDate(), c.start);
                          c.cancel(w);
                      }),
                  c.start);
    }
}

TEST_F(DatePickerTest, KeysMoveBetweenDaysAndPick)
{
    using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    struct Case
    {
        const char* what;
        qint32 start;
        Keys keys;
        qint32 expected;
    };
    // Right and Down from the 13th give 13 + 1 + 7 = 21; Up from 3 March goes back seven days to
    // 25 February. Home goes to the 1st, so a Right after it gives the 2nd, and End gives the
    // 31st. PageDown and Ctrl+PageDown clamp the day to the target month. Ctrl+PageUp wraps 1801
    // to 2099, and Left does not move from 1 January 1801.
    const Case cases[] = {
        {"right and down",
         ymd(2024, 3, 13),
         {{Qt::Key_Right, none}, {Qt::Key_Down, none}, {Qt::Key_Return, none}},
         ymd(2024, 3, 21)},
        {"up into the month before",
         ymd(2024, 3, 3),
         {{Qt::Key_Up, none}, {Qt::Key_Enter, none}},
         ymd(2024, 2, 25)},
        {"left into the year before",
         ymd(2024, 1, 1),
         {{Qt::Key_Left, none}, {Qt::Key_Return, none}},
         ymd(2023, 12, 31)},
        {"left stops at the first day",
         ymd(1801, 1, 1),
         {{Qt::Key_Left, none}, {Qt::Key_Up, none}, {Qt::Key_Return, none}},
         ymd(1801, 1, 1)},
        {"home and end",
         ymd(2024, 3, 13),
         {{Qt::Key_Home, none}, {Qt::Key_Right, none}, {Qt::Key_Return, none}},
         ymd(2024, 3, 2)},
        {"end", ymd(2024, 3, 13), {{Qt::Key_End, none}, {Qt::Key_Return, none}}, ymd(2024, 3, 31)},
        {"page down keeps the day where the month has it",
         ymd(2024, 1, 31),
         {{Qt::Key_PageDown, none}, {Qt::Key_Return, none}},
         ymd(2024, 2, 29)},
        {"page up",
         ymd(2024, 1, 15),
         {{Qt::Key_PageUp, none}, {Qt::Key_Return, none}},
         ymd(2023, 12, 15)},
        {"ctrl+page down from 29 February",
         ymd(2024, 2, 29),
         {{Qt::Key_PageDown, Qt::ControlModifier}, {Qt::Key_Return, none}},
         ymd(2025, 2, 28)},
        {"ctrl+page up across the wrap",
         ymd(1801, 6, 5),
         {{Qt::Key_PageUp, Qt::ControlModifier}, {Qt::Key_Return, none}},
         ymd(2099, 6, 5)},
        {"space picks the focused day",
         ymd(2024, 3, 13),
         {{Qt::Key_Down, none}, {Qt::Key_Space, none}},
         ymd(2024, 3, 20)},
        {"alt+t is Today", ymd(2022, 1, 15), {{Qt::Key_T, Qt::AltModifier}}, Today},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.start,
                      [&](DatePickerWindow* w) {
                          for (const auto& [key, modifiers] : c.keys) {
                              // Stops pressing once a key has closed the calendar, so later keys
                              // are not sent to a closed window.
                              if (!openWindow())
                                  break;
                              press(w, key, modifiers);
                          }
                      }),
                  c.expected);
    }
}

TEST_F(DatePickerTest, TheFocusFollowsTheDayWhilePaging)
{
    run(ymd(2024, 1, 31), [](DatePickerWindow* w) {
        // Taken before any paging, to compare with afterwards.
        const QSize opened = w->size();
        click(w->nextMonthButton()); // the mouse leaves the focus on the sheet
        EXPECT_EQ(w->focusWidget(), day(w, 33)) << "29 February 2024";
        for (int i = 0; i < 12; ++i)
            press(w, Qt::Key_PageDown);
        EXPECT_EQ(w->header()->text(), QStringLiteral("February 2025"));
        EXPECT_EQ(w->cursorDate(), ymd(2025, 2, 28));
        EXPECT_EQ(w->focusWidget(), day(w, 34));
        EXPECT_EQ(w->size(), opened) << "paging must not resize the window";
        click(w->cancelButton());
    });
}

TEST_F(DatePickerTest, AParentThatGoesTakesTheWindowAndTheStartDateComesBack)
{
    // Made on the heap so that the timer can delete it while the calendar is still open.
    auto* parent = new QWidget;
    parent->show();
    // Pages a month and then deletes the parent, which takes the window-modal calendar with it;
    // DatePicker must then return the start date.
    QTimer::singleShot(0, [parent] {
        ASSERT_NE(openWindow(), nullptr);
        click(openWindow()->nextMonthButton());
        delete parent;
    });
    EXPECT_EQ(DatePicker(ymd(2024, 1, 15), QString(), parent), ymd(2024, 1, 15));
    EXPECT_EQ(openWindow(), nullptr);
}

} // namespace
