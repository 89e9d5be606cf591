// The sync-method dialog: both forms as they open, what each button
// answers and stores, and the skip while a work-offline moment lies ahead.
#include "sync/widgets/GetSyncType.h"

#include "WhenShown.h"
#include "core/FormatPictures.h"
#include "core/Settings.h"
#include "core/widgets/DatePicker.h"
#include "platform/Clock.h"
#include "platform/settings/SettingsStore.h"
#include "support/QtPrint.h"
#include "sync/FtpSynchronize.h"
#include "sync/SyncSchedule.h"
#include "sync/widgets/SyncProgress.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace pinwell;
using sync::GetSyncTypeWindow;

using pinwell::testing::whenModal;

namespace {

// A fixed day, so the dates shown and stored do not depend on the real clock.
const qint32 Today = StdDate::fromYmd(2026, 3, 10);

qint32 at(int h, int m)
{
    // A time of day in StdTime units, one above the plain sum: at(0, 0) is 1, and at(14, 0) is 14
    // hours plus 1.
    return h * StdTime::Hour + m * StdTime::Minute + 1;
}

// Uses the real user store, which every test shares, so SetUp removes the next-sync moment. The
// clock is set to Today at 14:00.
class GetSyncTypeTest : public ::testing::Test
{
protected:
    platform::SettingsStore& settings = platform::SettingsStore::user();
    platform::ScopedClock clock{Today, at(14, 0)};

    void SetUp() override
    {
        settings::remove(settings, Setting::FTPNextSyncDate);
        settings::remove(settings, Setting::FTPNextSyncTime);
    }
    // Formats with the same pictures so the expected text can be compared directly with the text
    // in the date and time entries.
    QString date(qint32 d) const { return pictures::format(QStringLiteral("d017b"), d); }
    QString time(qint32 t) const { return pictures::format(QStringLiteral("t07"), t); }
    QPushButton* pushButton(QWidget& w, const char* name)
    {
        return w.findChild<QPushButton*>(QString::fromLatin1(name));
    }
};

TEST_F(GetSyncTypeTest, BothFormsAsTheyOpen)
{
    // The stored moment is three days ago at 9:30, a moment already past.
    settings::writeNumber(settings, Setting::FTPNextSyncDate, Today - 3);
    settings::writeNumber(settings, Setting::FTPNextSyncTime, at(9, 30));
    {
        // Form 0 is the plain choice: KeepLocal is preselected, the two offline buttons are
        // hidden, and it opens on page 1. Its fields show the stored moment even though that
        // moment lies in the past.
        GetSyncTypeWindow plain(0);
        EXPECT_EQ(plain.windowTitle(), QStringLiteral("FTP Synchronization"));
        EXPECT_EQ(plain.methodGroup()->title(), QStringLiteral("Synchronization Method"));
        EXPECT_TRUE(plain.keepLocal()->isChecked());
        EXPECT_TRUE(plain.workOffline()->isHidden());
        EXPECT_TRUE(plain.workOfflineUntil()->isHidden());
        EXPECT_EQ(plain.page(), 1);
        // The stored moment.
        EXPECT_EQ(plain.dateEntry()->text(), date(Today - 3));
        EXPECT_EQ(plain.timeEntry()->text(), time(at(9, 30)));
    }
    // Form 1, the failed-sync form, shows the offline buttons and ignores the stored moment. Its
    // fields hold now plus one hour, Today at 15:00.
    GetSyncTypeWindow failed(1);
    EXPECT_EQ(failed.windowTitle(), QStringLiteral("FTP Synchronization Problem"));
    EXPECT_EQ(failed.methodGroup()->title(),
              QStringLiteral(" Last Synchronization Did Not Complete "));
    EXPECT_FALSE(failed.workOffline()->isHidden());
    EXPECT_FALSE(failed.workOfflineUntil()->isHidden());
    // An hour from now.
    EXPECT_EQ(failed.dateEntry()->text(), date(Today));
    EXPECT_EQ(failed.timeEntry()->text(), time(at(15, 0)));
}

TEST_F(GetSyncTypeTest, AnHourFromLateEveningIsTomorrow)
{
    // A clock inside the test replaces the fixture's. 23:30 plus an hour is 00:30, so the date
    // entry moves on to Today + 1.
    platform::ScopedClock late(Today, at(23, 30));
    GetSyncTypeWindow w(1);
    EXPECT_EQ(w.dateEntry()->text(), date(Today + 1));
    EXPECT_EQ(w.timeEntry()->text(), time(at(0, 30)));
}

TEST_F(GetSyncTypeTest, EachButtonAnswers)
{
    struct Case
    {
        const char* name;
        std::function<void(GetSyncTypeWindow&)> act;
        int choice;
    };
    const Case cases[] = {
        {"OK",
         [](GetSyncTypeWindow& w) {
             QTest::mouseClick(w.findChild<QPushButton*>("OK"), Qt::LeftButton);
         },
         sync::KeepLocal},
        {"remote",
         [](GetSyncTypeWindow& w) {
             w.keepRemote()->setChecked(true);
             QTest::mouseClick(w.findChild<QPushButton*>("OK"), Qt::LeftButton);
         },
         sync::KeepRemote},
        {"Cancel",
         [](GetSyncTypeWindow& w) {
             QTest::mouseClick(w.findChild<QPushButton*>("CANCEL"), Qt::LeftButton);
         },
         sync::Cancel},
        {"Escape", [](GetSyncTypeWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }, sync::Cancel},
        {"offline",
         [](GetSyncTypeWindow& w) { QTest::mouseClick(w.workOffline(), Qt::LeftButton); },
         sync::WorkOffline},
    };
    // Each case runs on a fresh form 1, which is shown, acted on, and must then be hidden with the
    // expected choice.
    for (const Case& c : cases) {
        GetSyncTypeWindow w(1);
        w.show();
        c.act(w);
        EXPECT_FALSE(w.isVisible()) << c.name;
        EXPECT_EQ(w.choice(), c.choice) << c.name;
    }
    // Working offline for now stores nothing.
    EXPECT_EQ(settings::readInt(settings, Setting::FTPNextSyncDate), 0);
}

TEST_F(GetSyncTypeTest, WorkOfflineUntilStoresTheMoment)
{
    GetSyncTypeWindow w(1);
    w.show();
    // On page 2 the date buttons count from the clock's today. The last one pressed is what OK2
    // later stores.
    QTest::mouseClick(w.workOfflineUntil(), Qt::LeftButton);
    EXPECT_EQ(w.page(), 2);
    QTest::mouseClick(w.findChild<QWidget*>("SEVENDAYS"), Qt::LeftButton);
    EXPECT_EQ(w.dateEntry()->text(), date(Today + 7));
    QTest::mouseClick(w.findChild<QWidget*>("TOMORROW"), Qt::LeftButton);
    EXPECT_EQ(w.dateEntry()->text(), date(Today + 1));
    // Cancel and Escape go back to the first page.
    QTest::mouseClick(w.findChild<QPushButton*>("CANCEL2"), Qt::LeftButton);
    EXPECT_EQ(w.page(), 1);
    QTest::mouseClick(w.workOfflineUntil(), Qt::LeftButton);
    // Escape on page 2 goes back to page 1 instead of closing the window.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.page(), 1);
    // A time that is no time keeps the page open.
    QTest::mouseClick(w.workOfflineUntil(), Qt::LeftButton);
    w.timeEntry()->setText(QStringLiteral("half past"));
    // acceptUntil returns false for a time it cannot read, stores nothing, and leaves the window
    // on its page.
    EXPECT_FALSE(w.acceptUntil());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(settings::readInt(settings, Setting::FTPNextSyncDate), 0);
    w.timeEntry()->setText(time(at(8, 15)));
    // OK2 with a readable time closes with WorkOffline and writes both date and time: Today + 1
    // from TOMORROW and 8:15 from the entry.
    QTest::mouseClick(w.findChild<QPushButton*>("OK2"), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.choice(), sync::WorkOffline);
    EXPECT_EQ(settings::readInt(settings, Setting::FTPNextSyncDate), Today + 1);
    EXPECT_EQ(settings::readInt(settings, Setting::FTPNextSyncTime), at(8, 15));
}

TEST_F(GetSyncTypeTest, TheCalendarButtonPutsThePickedDateInTheField)
{
    GetSyncTypeWindow w(1);
    w.show();
    QTest::mouseClick(w.workOfflineUntil(), Qt::LeftButton);
    ASSERT_EQ(w.page(), 2);
    QString title;
    qint32 openedWith = -1, picked = -1;
    // whenModal hands the callback the modal window that the next click opens. Anything other than
    // the calendar is closed so that the click returns.
    whenModal([&](QWidget* modal) {
        auto* picker = qobject_cast<DatePickerWindow*>(modal);
        if (!picker) {
            ADD_FAILURE() << "not the calendar: " << modal->metaObject()->className();
            modal->close();
            return;
        }
        title = picker->windowTitle();
        // The calendar opens on the date in the field, Today, which comes from page 2's default of
        // now plus one hour at 14:00.
        openedWith = picker->chosenDate();
        // The 15th of the next month.
        QTest::mouseClick(picker->nextMonthButton(), Qt::LeftButton);
        picked = picker->sheet().dateOfDay(15);
        // dayButton is indexed one above placeOf, so this presses the button for the 15th.
        QTest::mouseClick(picker->dayButton(picker->sheet().placeOf(picked) + 1), Qt::LeftButton);
    });
    QTest::mouseClick(w.findChild<QPushButton*>("CALENDAR"), Qt::LeftButton);
    EXPECT_EQ(title, QStringLiteral("Select a Date"));
    EXPECT_EQ(openedWith, Today); // the date in the field
    // Day 15 of the month after Today's month.
    EXPECT_EQ(picked, StdDate::fromYmd(2026, 4, 15));
    EXPECT_EQ(w.dateEntry()->text(), date(picked));
    EXPECT_EQ(w.page(), 2);
    EXPECT_TRUE(w.isVisible());
    // Cancelled, the calendar leaves the field as it was.
    whenModal([](QWidget* modal) {
        if (auto* picker = qobject_cast<DatePickerWindow*>(modal))
            QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
        else
            modal->close();
    });
    QTest::mouseClick(w.findChild<QPushButton*>("CALENDAR"), Qt::LeftButton);
    EXPECT_EQ(w.dateEntry()->text(), date(picked));
    // And the picked date is what OK stores.
    QTest::mouseClick(w.findChild<QPushButton*>("OK2"), Qt::LeftButton);
    // OK2 stores the date from the field, which is the one picked in the calendar.
    EXPECT_EQ(settings::readInt(settings, Setting::FTPNextSyncDate), picked);
}

TEST_F(GetSyncTypeTest, OpensWhereItWasLeft)
{
    const QPoint moved(170, 120);
    // Moves the window, then presses OK on form 0, which answers KeepLocal.
    whenModal([moved](QWidget* w) {
        w->move(moved);
        QTest::mouseClick(w->findChild<QPushButton*>("OK"), Qt::LeftButton);
    });
    EXPECT_EQ(sync::GetSyncType(0), sync::KeepLocal);
    QPoint reopened;
    QString name;
    // Closing the window answers Cancel. The position read on opening shows that form 1 opens
    // where form 0 was left.
    whenModal([&](QWidget* w) {
        reopened = w->pos();
        name = w->objectName();
        w->close();
    });
    EXPECT_EQ(sync::GetSyncType(1), sync::Cancel);
    EXPECT_EQ(name, QStringLiteral("GetSyncType"));
    EXPECT_EQ(reopened, moved);
}

TEST_F(GetSyncTypeTest, FormOneSkipsItselfWhileTheMomentLiesAhead)
{
    struct Case
    {
        qint32 date, time, nowTime;
        bool skips;
    };
    // Traced against now: Today 15:00 with now at 14:00 lies ahead, so the form skips; at 15:01
    // that moment is past. Tomorrow 9:00 lies ahead even at 23:00 today, and yesterday 23:00 is
    // past at 00:01, so the date decides before the time does. Date 0 with time 0 never skips.
    const Case cases[] = {
        {Today, at(15, 0), at(14, 0), true},
        {Today, at(15, 0), at(15, 1), false},
        {Today + 1, at(9, 0), at(23, 0), true},
        {Today - 1, at(23, 0), at(0, 1), false},
        {0, 0, at(14, 0), false},
    };
    for (const Case& c : cases) {
        // The clock and the stored moment are set anew for each case; each clock replaces the
        // fixture's 14:00.
        platform::ScopedClock now(Today, c.nowTime);
        settings::writeNumber(settings, Setting::FTPNextSyncDate, c.date);
        settings::writeNumber(settings, Setting::FTPNextSyncTime, c.time);
        EXPECT_EQ(GetSyncTypeWindow::skipsItself(1), c.skips) << c.date << " " << c.nowTime;
        EXPECT_FALSE(GetSyncTypeWindow::skipsItself(0));
    }
    settings::writeNumber(settings, Setting::FTPNextSyncDate, Today);
    settings::writeNumber(settings, Setting::FTPNextSyncTime, at(15, 0));
    // With the moment ahead, GetSyncType(1) answers WorkOffline without any whenModal callback
    // being set.
    EXPECT_EQ(sync::GetSyncType(1), sync::WorkOffline);
}

TEST(SyncProgressTest, ShowsTheStatusAndOnlyTheRunClosesIt)
{
    // openProgress shows the progress window and sets a wait cursor until closeProgress.
    sync::SyncServices s = sync::windowedSyncServices({});
    s.openProgress();
    sync::SyncProgressWindow* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<sync::SyncProgressWindow*>(w); p && p->isVisible())
            found = p;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->windowTitle(), QStringLiteral("Pinwell - Synchronizing with FTP Server"));
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    s.showStatus(QStringLiteral("Uploading Notes ..."));
    EXPECT_EQ(found->status(), QStringLiteral("Uploading Notes ..."));
    // A close from outside is refused: the window stays visible until the run itself closes it.
    found->close();
    EXPECT_TRUE(found->isVisible());
    s.closeProgress();
    // closeProgress restores the cursor and removes the window; none is left among the top-level
    // widgets, hidden or not.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<sync::SyncProgressWindow*>(w), nullptr);
}

} // namespace
