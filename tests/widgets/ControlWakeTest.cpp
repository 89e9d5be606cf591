// The control window asleep: when idle it does not tick, and each of its
// checks wakes at the moment it can be due (the next minute, SyncAfterTime,
// every 1.5 s while a note is attached, a note window closing). These tests
// let the real timers run against a running or moved program clock.
#include "ControlWindowFixture.h"
#include "control/ControlEvents.h"
#include "control/widgets/TrayMenu.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace pinwell;
using namespace pinwell::testing;

namespace {

class ControlWakeTest : public ControlWindowFixture
{
protected:
    // The program's clock runs from `time` of `date` on (the fixture puts it
    // back after the test).
    static void runClockFrom(qint32 date, qint32 time)
    {
        const QDateTime at = StdDateTime{date, time}.toQDateTime();
        platform::Clock::setOffset(at.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch());
    }
    // Starts the window and lets its first per-minute checks run.
    void startAndSettle()
    {
        start();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window->commands().nextMinuteDate() == platform::Clock::today(); }, 2000));
        deliver();
    }
    static bool waitFor(const std::function<bool()>& done, int ms)
    {
        return QTest::qWaitFor(done, ms);
    }
};

} // namespace

TEST_F(ControlWakeTest, IdleTheWindowDoesNotTickAndWaitsForTheNextMinute)
{
    setClock(Today, hm(10, 0, 20));
    startAndSettle();
    EXPECT_FALSE(window->isTicking());
    EXPECT_FALSE(window->isScanning()); // no note is attached
    EXPECT_EQ(window->msecsToWebUpdate(), -1);
    // 40 s to 10:01 on the stopped clock.
    EXPECT_GT(window->msecsToMinuteCheck(), 39000);
    EXPECT_LE(window->msecsToMinuteCheck(), 40100);
}

TEST_F(ControlWakeTest, ThePerMinuteChecksRunAtTheMinute)
{
    const QString key = addNote({.warnDate = Today, .warnTime = hm(10, 1)});
    std::vector<StdDateTime> opened;
    const auto open = liveServices().openNoteWindow;
    liveServices().openNoteWindow = [&, open](NoteMode mode, const NoteArgument& argument) {
        opened.push_back(platform::Clock::stamp());
        open(mode, argument);
    };
    runClockFrom(Today, hm(10, 0, 57));
    startAndSettle();
    ASSERT_LT(platform::Clock::clockTime(), hm(10, 1)) << "the machine is too slow for this test";
    EXPECT_TRUE(opened.empty()); // due at 10:01, not at the checks on starting
    EXPECT_LT(window->msecsToMinuteCheck(), 3100);

    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }, 5000));
    EXPECT_GE(opened.front().time, hm(10, 1));
    EXPECT_LT(opened.front().time, hm(10, 1, 1));
    EXPECT_EQ(openKeys(), QStringList{key});
    EXPECT_EQ(window->commands().nextMinuteTime(), hm(10, 2));
    EXPECT_FALSE(window->isTicking());
}

TEST_F(ControlWakeTest, AWakeLongAfterTheMinuteRunsTheChecksOnce)
{
    // After a suspend or a jump of the clock the timer comes late: the checks
    // run once for the time that passed, then follow the new time.
    const QString key = addNote({.warnDate = Today, .warnTime = hm(9, 0)});
    FakeNote open;
    state.addOpenNote(key, open.id);
    setClock(Today, hm(10, 0, 30));
    startAndSettle();
    ASSERT_EQ(open.codes.size(), 2u); // restore and focus for the due alarm

    setClock(Today, hm(12, 0, 30));
    window->clockMoved();
    ASSERT_TRUE(waitFor([&] { return open.codes.size() >= 4; }, 2000));
    QTest::qWait(100);
    EXPECT_EQ(open.codes.size(), 4u);
    EXPECT_EQ(window->commands().nextMinuteTime(), hm(12, 1));
    EXPECT_EQ(window->commands().lastHour(), QStringLiteral("12"));
    EXPECT_GT(window->msecsToMinuteCheck(), 29000);
}

TEST_F(ControlWakeTest, AClockPutBackIsFollowedFromItsNextMinute)
{
    const QString key = addNote({.warnDate = Today, .warnTime = hm(8, 0)});
    FakeNote open;
    state.addOpenNote(key, open.id);
    runClockFrom(Today, hm(10, 0, 57));
    startAndSettle();
    ASSERT_EQ(open.codes.size(), 2u);
    ASSERT_EQ(window->commands().nextMinuteTime(), hm(10, 1))
        << "the machine is too slow for this test";

    // An hour back before 10:01: the checks come at 9:01, not an hour later.
    platform::Clock::advance(-3600 * 1000);
    window->clockMoved();
    ASSERT_TRUE(waitFor([&] { return open.codes.size() >= 4; }, 5000));
    EXPECT_EQ(window->commands().nextMinuteTime(), hm(9, 2));
    EXPECT_GE(platform::Clock::clockTime(), hm(9, 1));
    EXPECT_LT(platform::Clock::clockTime(), hm(9, 1, 5));
}

TEST_F(ControlWakeTest, ANoteClosingWakesTheChecksAndSetsTheWebUpdate)
{
    setClock(Today, hm(10, 0, 20));
    const QString closing = addNote({.title = "Closing"});
    startAndSettle();
    const QString alarm = addNote({.warnDate = Today, .warnTime = hm(9, 30)});
    window->commands().OpenNote(closing);
    deliver();
    ASSERT_NE(noteWindow(closing), nullptr);
    QTest::qWait(50);
    EXPECT_EQ(openKeys(), QStringList{closing}); // the alarm waits for the next minute

    noteWindow(closing)->close();
    ASSERT_TRUE(waitFor([&] { return openKeys() == QStringList{alarm}; }, 2000));
    EXPECT_EQ(state.NoteClosedFlag, 0);
    EXPECT_EQ(state.SyncAfterTime, hm(10, 3, 20));
    // Due once the clock is past 10:03:20, three minutes on the stopped clock.
    EXPECT_GT(window->msecsToWebUpdate(), 179000);
    EXPECT_LE(window->msecsToWebUpdate(), 180100);
    EXPECT_FALSE(window->isTicking());
}

TEST_F(ControlWakeTest, TheWebOnlyRunComesWhenSyncAfterTimeHasPassed)
{
    std::vector<std::pair<int, qint32>> runs;
    liveServices().ftpSynchronize = [&](int mode) {
        runs.push_back({mode, platform::Clock::clockTime()});
    };
    runClockFrom(Today, StdTime::fromHms(10, 2, 29, 70));
    startAndSettle();
    state.StartupSyncDone = 1;
    state.NotesChanged = 1;
    state.SyncAfterTime = hm(10, 2, 30);
    window->clockMoved(); // as a closing note does through OpenNotes
    EXPECT_GE(window->msecsToWebUpdate(), 0);
    EXPECT_TRUE(runs.empty());

    ASSERT_TRUE(waitFor([&] { return !runs.empty(); }, 3000));
    EXPECT_EQ(runs.front().first, 4);
    EXPECT_GT(runs.front().second, hm(10, 2, 30));
    EXPECT_EQ(state.SyncAfterTime, 0);
    EXPECT_EQ(window->msecsToWebUpdate(), -1);
}

TEST_F(ControlWakeTest, TheAttachmentScanRunsEveryOneAndAHalfSecondsOnlyWhileANoteIsAttached)
{
    const QString key = addNote({.attachment = QStringLiteral("Some window")});
    setClock(Today, hm(10, 0, 20));
    QElapsedTimer since;
    since.start();
    startAndSettle();
    EXPECT_TRUE(window->isScanning());
    ASSERT_TRUE(waitFor([&] { return desktop->reads >= 1; }, 3000));
    EXPECT_GE(since.elapsed(), 1300);
    ASSERT_TRUE(waitFor([&] { return desktop->reads >= 2; }, 3000));

    // The attach dialog's title search pauses it.
    AttachScan::instance().collecting = true;
    int reads = desktop->reads;
    QTest::qWait(1700);
    EXPECT_EQ(desktop->reads, reads);
    AttachScan::instance().collecting = false;

    // Detached: the next per-minute checks find no attached note and the scan stops.
    {
        StickyTable t(dataDir);
        ASSERT_EQ(t.open(), 0);
        const NoteKey k = *NoteKey::parse(key);
        t.rec.ENTRYPER = k.per();
        t.rec.ENTRYDATE = k.date();
        t.rec.ENTRYTIME = k.time();
        ASSERT_EQ(t.get(Sticky::ENTRY_KEY), 0);
        t.rec.FILENAME = notes::packFileName(std::nullopt, QString());
        ASSERT_EQ(t.put(), 0);
    }
    setClock(Today, hm(10, 1));
    window->clockMoved();
    ASSERT_TRUE(waitFor([&] { return window->commands().attachedNotes().empty(); }, 2000));
    EXPECT_FALSE(window->isScanning());
    reads = desktop->reads;
    QTest::qWait(1700);
    EXPECT_EQ(desktop->reads, reads);
}

TEST_F(ControlWakeTest, ModesTickOnlyUntilTheyAreDone)
{
    setClock(Today, hm(10, 0, 20));
    startAndSettle();

    // The closed tray menu's flag: one tick clears it, then the ticks stop.
    window->commands().RightClickAction();
    deliver();
    ASSERT_NE(window->trayMenu(), nullptr);
    window->trayMenu()->close();
    EXPECT_EQ(window->commands().skipRightClick(), 1);
    EXPECT_TRUE(window->isTicking());
    ASSERT_TRUE(waitFor([&] { return window->commands().skipRightClick() == 0; }, 2000));
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(window->isTicking());

    // Exit: the notes at the next tick, the window at the one after.
    QSignalSpy finished(window.get(), &EntryWindow::finished);
    window->exitApplication();
    EXPECT_TRUE(window->isTicking());
    ASSERT_TRUE(finished.wait(2000));
    EXPECT_FALSE(window->isTicking());
}

TEST_F(ControlWakeTest, TheStartupWaitIsOneTimerNotAHundredTicks)
{
    settings.writeNumber(QString(), QStringLiteral("FTPShutdownSync"), 1);
    const QString key = addNote({.skipOnOpen = 2});
    std::vector<int> runs;
    services.ftpSynchronize = [&](int mode) {
        runs.push_back(mode);
        if (mode == 2)
            state.DownloadPending = 0;
    };
    QElapsedTimer since;
    since.start();
    start();
    EXPECT_EQ(window->mode(), EntryWindow::WaitForSync);
    EXPECT_FALSE(window->isTicking());
    ASSERT_TRUE(waitFor([&] { return !runs.empty(); }, 10000));
    EXPECT_GE(since.elapsed(), 4500); // a hundred ticks of 50 ms
    EXPECT_EQ(runs, std::vector<int>{2});
    deliver();
    EXPECT_EQ(openKeys(), QStringList{key});
    EXPECT_EQ(window->mode(), EntryWindow::Idle);
    EXPECT_FALSE(window->isTicking());
}
