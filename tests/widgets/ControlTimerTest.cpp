// The control window's timer against a fixed clock: the start-up wait and
// the synchronisation conditions, the per-minute alarm checks and their edge
// cases, the restacking mode before the menu, and the attachment scan.
#include "ControlWindowFixture.h"
#include "notes/NoteEvents.h"

#include <thread>

using namespace pinwell;
using namespace pinwell::testing;
using control::ControlCommands;

namespace {

class ControlTimerTest : public ControlWindowFixture
{
protected:
    std::vector<int> syncRuns;
    // A synchronisation run that records its mode; downloads succeed while
    // downloadsWork is set.
    bool downloadsWork = true;
    void installSync()
    {
        liveServices().ftpSynchronize = [this](int mode) {
            syncRuns.push_back(mode);
            EXPECT_EQ(trayPicture(), QStringLiteral("NOTES2_ICO")); // shown during the run
            if (mode == 2 && downloadsWork)
                state.DownloadPending = 0;
        };
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            window->tick();
        deliver();
    }
};

} // namespace

TEST_F(ControlTimerTest, NextMinuteIsTheNextWholeMinuteAndMidnightLiesBeyondTheDay)
{
    start();
    const struct
    {
        qint32 now;
        qint32 next;
    } cases[] = {
        {hm(10, 15, 30), hm(10, 16)},
        {hm(10, 59, 59), hm(11, 0)},
        {hm(0, 0, 0), hm(0, 1)},
        {hm(23, 59, 10), 24 * StdTime::Hour + 1},
    };
    for (const auto& c : cases) {
        setClock(Today + 3, c.now);
        window->commands().NextMinute();
        EXPECT_EQ(window->commands().nextMinuteDate(), Today + 3);
        EXPECT_EQ(window->commands().nextMinuteTime(), c.next) << c.now;
    }
    EXPECT_GT(24 * StdTime::Hour + 1, StdTime::Last);
}

TEST_F(ControlTimerTest, WithSyncOnTheStartupNotesWaitAHundredTicksForTheDownload)
{
    settings.writeNumber(QString(), QStringLiteral("FTPShutdownSync"), 1);
    settings.writeNumber(QString(), QStringLiteral("FTPWaitTimeAtStartup"), 40); // raised to 100
    const QString key = addNote({.skipOnOpen = 2});
    installSync();
    start();
    EXPECT_EQ(window->mode(), EntryWindow::WaitForSync);
    EXPECT_EQ(window->commands().waitLimit(), 100);

    ticks(99);
    EXPECT_EQ(window->mode(), EntryWindow::WaitForSync);
    EXPECT_TRUE(syncRuns.empty());
    EXPECT_TRUE(noteWindows().empty());

    ticks(1);
    EXPECT_EQ(window->mode(), EntryWindow::Idle);
    EXPECT_EQ(syncRuns, std::vector<int>{2});
    EXPECT_EQ(openKeys(), QStringList{key});
    EXPECT_EQ(state.StartupSyncDone, 1);
    EXPECT_EQ(state.StartupRetry, 0);
    EXPECT_EQ(trayPicture(), QStringLiteral("JOTBOX_ICO"));
}

TEST_F(ControlTimerTest, AFailedStartupDownloadIsRetriedEachMinuteUntilItWorks)
{
    settings.writeNumber(QString(), QStringLiteral("FTPShutdownSync"), 1);
    const QString key = addNote({.skipOnOpen = 2});
    installSync();
    downloadsWork = false;
    start();
    ticks(100); // the wait; the download fails silently
    EXPECT_EQ(syncRuns, std::vector<int>{2});
    EXPECT_EQ(state.StartupRetry, 1);
    EXPECT_EQ(state.StartupSyncDone, 0);
    EXPECT_TRUE(noteWindows().empty());

    // The first idle tick is a new day for the timer: it tries again; the
    // tray then says the download waits for a retry.
    ticks(1);
    EXPECT_EQ(syncRuns, (std::vector<int>{2, 2}));
    EXPECT_EQ(trayPicture(), QStringLiteral("NOTES3_ICO"));
    ticks(5);
    EXPECT_EQ(syncRuns.size(), 2u); // not before the next minute

    downloadsWork = true;
    setClock(Today, hm(10, 1));
    ticks(1);
    EXPECT_EQ(syncRuns, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(state.StartupRetry, 0);
    EXPECT_EQ(openKeys(), QStringList{key});
    EXPECT_EQ(trayPicture(), QStringLiteral("JOTBOX_ICO"));
}

TEST_F(ControlTimerTest, WorkingOfflineAtStartOpensNoNotesAndStopsRetrying)
{
    settings.writeNumber(QString(), QStringLiteral("FTPShutdownSync"), 1);
    addNote({.skipOnOpen = 2});
    liveServices().ftpSynchronize = [this](int) { state.SyncFailed = 1; };
    start();
    ticks(100);
    EXPECT_EQ(state.StartupRetry, 0);
    EXPECT_EQ(state.StartupSyncDone, 0);
    EXPECT_EQ(state.DownloadPending, 1);
    EXPECT_TRUE(noteWindows().empty());
}

TEST_F(ControlTimerTest, WithSyncOffNothingIsEverDownloadedOrUploaded)
{
    const QString key = addNote({.skipOnOpen = 2});
    installSync();
    start();
    EXPECT_EQ(window->mode(), EntryWindow::Idle);
    EXPECT_EQ(openKeys(), QStringList{key}); // at once, no wait

    ticks(1);
    state.NotesChanged = 1;
    state.SyncAfterTime = hm(9, 0);
    window->commands().DoubleClickAction();
    window->commands().OpenNotesCommand(false);
    state.OpenNotes.clear();
    setClock(Today, hm(11, 0));
    ticks(2);
    EXPECT_TRUE(syncRuns.empty());
    EXPECT_EQ(state.SyncAfterTime, 0); // due, but nothing to run
    EXPECT_EQ(state.DownloadPending, 0);
}

TEST_F(ControlTimerTest, TimedRunsNeedADoneStartupDownloadAndTheirOwnConditions)
{
    start();
    installSync();
    ticks(1);
    setClock(Today, hm(10, 1)); // the first hourly check only notes the hour
    ticks(1);
    EXPECT_EQ(window->commands().lastHour(), QStringLiteral("10"));
    state.StartupSyncDone = 1;
    state.NotesChanged = 1;

    // The web pages three minutes after a note closed.
    state.SyncAfterTime = hm(10, 3);
    ticks(1);
    EXPECT_TRUE(syncRuns.empty());
    setClock(Today, hm(10, 3, 1));
    ticks(1);
    EXPECT_EQ(syncRuns, std::vector<int>{4});
    EXPECT_EQ(state.SyncAfterTime, 0);
    EXPECT_EQ(trayPicture(), QStringLiteral("JOTBOX_ICO"));

    // Not while Manage notes is open (the time is used up all the same).
    state.ManageNotesThread = 77;
    state.SyncAfterTime = hm(10, 3);
    ticks(1);
    EXPECT_EQ(state.SyncAfterTime, 0);
    EXPECT_EQ(syncRuns.size(), 1u);
    state.ManageNotesThread = 0;

    // The hourly upload: never while a note window is open.
    FakeNote open;
    state.addOpenNote(QStringLiteral("08000000000001WIN"), open.id);
    setClock(Today, hm(11, 0));
    ticks(1);
    EXPECT_EQ(syncRuns.size(), 1u);
    state.OpenNotes.clear();
    setClock(Today, hm(12, 0));
    ticks(1);
    EXPECT_EQ(syncRuns, (std::vector<int>{4, 1}));
    setClock(Today, hm(12, 1));
    ticks(1);
    EXPECT_EQ(syncRuns.size(), 2u); // once an hour
}

TEST_F(ControlTimerTest, YesterdaysAlarmIsDueTodayOnlyFromItsTimeOfDay)
{
    const QString key = addNote({.warnDate = Today - 1, .warnTime = hm(15, 0)});
    // Another user's alarm is theirs; ours in other letter case is ours.
    addNote({.warnDate = Today - 1, .warnTime = hm(9, 0), .per = "ZED"});
    const QString lower = addNote({.warnDate = Today - 1, .warnTime = hm(15, 0), .per = "win"});
    setClock(Today, hm(14, 59, 30));
    start();
    ticks(1);
    EXPECT_TRUE(noteWindows().empty());

    setClock(Today, hm(15, 0));
    ticks(1);
    ASSERT_EQ(openKeys(), (QStringList{key, lower}));
    EXPECT_EQ(noteWindow(key)->mode(), NoteMode::AlarmDue); // opened for its alarm
}

TEST_F(ControlTimerTest, AlarmsSetOrClearedByAnotherConnectionCountAtTheNextMinute)
{
    // The minute check keeps what it read while the file is unchanged; a
    // write by another connection (a worker, another program) must still
    // reach it.
    const QString cleared = addNote({.warnDate = Today, .warnTime = hm(10, 30)});
    const QString later = addNote({.title = "Later"});
    setClock(Today, hm(10, 0));
    start();
    ticks(1);
    EXPECT_TRUE(noteWindows().empty());

    std::thread([&] {
        StickyTable t(dataDir);
        ASSERT_EQ(t.open(), 0);
        for (const QString& key : {cleared, later}) {
            const auto k = NoteKey::parse(key);
            t.clear();
            t.rec.ENTRYPER = k->per();
            t.rec.ENTRYDATE = k->date();
            t.rec.ENTRYTIME = k->time();
            ASSERT_EQ(t.get(Sticky::ENTRY_KEY), 0);
            t.rec.WARNDATE = key == later ? Today : 0;
            t.rec.WARNTIME = key == later ? hm(10, 15) : 0;
            ASSERT_EQ(t.put(), 0);
        }
    }).join();

    setClock(Today, hm(10, 31));
    ticks(1);
    EXPECT_EQ(openKeys(), QStringList{later});
}

TEST_F(ControlTimerTest, ADueAlarmOnAnOpenNoteRefocusesItOnceAMinute)
{
    const QString key = addNote({.warnDate = Today, .warnTime = hm(9, 0)});
    FakeNote open;
    state.addOpenNote(key, open.id);
    start();
    ticks(1);
    const std::vector<int> refocus{platform::Event::Restore, platform::Event::GainFocus};
    EXPECT_EQ(open.codes, refocus);
    ticks(10);
    EXPECT_EQ(open.codes, refocus);     // not again within the minute
    EXPECT_TRUE(noteWindows().empty()); // and never a second window

    setClock(Today, hm(10, 1));
    ticks(1);
    EXPECT_EQ(open.codes.size(), 4u);
}

TEST_F(ControlTimerTest, ANoteClosingRunsTheChecksAtTheNextTick)
{
    start();
    ticks(1);
    const QString key = addNote({.warnDate = Today, .warnTime = hm(9, 30)});
    ticks(1);
    EXPECT_TRUE(noteWindows().empty()); // the minute has not passed

    state.NoteClosedFlag = 1;
    ticks(1);
    EXPECT_EQ(state.NoteClosedFlag, 0);
    EXPECT_EQ(openKeys(), QStringList{key});
}

TEST_F(ControlTimerTest, TheDayChangeCancelsAPendingWebUpdate)
{
    start();
    ticks(1);
    state.SyncAfterTime = StdTime::Last; // a note closed at 23:59
    setClock(Today + 1, hm(0, 0, 5));
    ticks(1);
    EXPECT_EQ(state.SyncAfterTime, 0);
    EXPECT_EQ(window->commands().nextMinuteDate(), Today + 1);
}

TEST_F(ControlTimerTest, PopupFocusRestacksTheOpenNotesOnePerTickThenShowsTheMenu)
{
    settings.writeNumber(QString(), QStringLiteral("PopupFocus"), 1);
    start();
    ticks(1);
    FakeNote a, b;
    state.addOpenNote(QStringLiteral("08000000000002WIN"), a.id);
    state.addOpenNote(QStringLiteral("08000000000001WIN"), b.id);

    window->commands().RightClickAction();
    EXPECT_EQ(window->mode(), EntryWindow::Restack);
    ticks(1);
    EXPECT_EQ(a.codes, std::vector<int>{notes::NoteEvent::Restack});
    EXPECT_TRUE(b.codes.empty());
    ticks(1);
    EXPECT_EQ(b.codes, std::vector<int>{notes::NoteEvent::Restack});
    EXPECT_EQ(window->mode(), EntryWindow::Restack);
    ticks(1);
    EXPECT_EQ(window->mode(), EntryWindow::ShowTrayMenu);
    EXPECT_EQ(window->trayMenu(), nullptr);
    ticks(1);
    EXPECT_EQ(window->mode(), EntryWindow::Idle);
    ASSERT_NE(window->trayMenu(), nullptr);
    EXPECT_TRUE(window->trayMenu()->isVisible());
    window->trayMenu()->close();
}

TEST_F(ControlTimerTest, AttachmentScanOpensANoteWhenItsWindowIsOnTheScreen)
{
    const QString invoice =
        addNote({.title = "Invoice", .attachment = QStringLiteral("Invoice 42 - Viewer")});
    addNote({.title = "Twin", .attachment = QStringLiteral("Invoice 42 - Viewer")}); // same text
    addNote({.title = "Other", .attachment = QStringLiteral("Something else")});
    start();
    ticks(1); // the per-minute check lists the attached notes
    EXPECT_EQ(window->commands().attachedNotes().size(), 3u);

    desktop->windows = {{1, QStringLiteral("Invoice 42 - Viewer"), true, 10},
                        {2, QStringLiteral("Invoice 42 - Viewer"), true, 10},
                        {3, QStringLiteral("Something else"), false, 11}};
    // The first window met while the skip flag is clear is passed over.
    window->commands().AttachmentScan();
    EXPECT_TRUE(AttachScan::instance().skipFlag);
    deliver();
    ASSERT_EQ(openKeys(), QStringList{invoice}); // the second window; the twin never opens
    window->commands().AttachmentScan();
    deliver();
    EXPECT_EQ(openKeys(), QStringList{invoice}); // no second window for an open note

    // Closed by the user while its window is there: left alone until that
    // window has gone, then back the next time it shows.
    noteWindow(invoice)->close();
    deliver();
    EXPECT_EQ(state.DismissedAttachments, QStringList{QStringLiteral("Invoice 42 - Viewer")});
    window->commands().AttachmentScan();
    deliver();
    EXPECT_TRUE(openKeys().isEmpty());
    desktop->windows = {{4, QStringLiteral("Desktop"), true, 1}};
    window->commands().AttachmentScan();
    EXPECT_TRUE(state.DismissedAttachments.isEmpty());
    desktop->windows.push_back({1, QStringLiteral("Invoice 42 - Viewer"), true, 10});
    window->commands().AttachmentScan();
    deliver();
    EXPECT_EQ(openKeys(), QStringList{invoice});
}

TEST_F(ControlTimerTest, AttachmentScanOpensANoteWhoseSearchTextAWindowTitleContains)
{
    const QString invoice = addNote(
        {.title = "Invoices", .attachment = notes::searchAttachment(QStringLiteral("invoice"))});
    const QString hidden =
        addNote({.title = "Hidden", .attachment = notes::searchAttachment(QStringLiteral("zzz"))});
    const QString titled = addNote(
        {.title = "Titled", .attachment = QStringLiteral("invoice")}); // a title, not a search
    start();
    ticks(1);
    ASSERT_EQ(window->commands().attachedNotes().size(), 3u);
    AttachScan::instance().skipFlag = true;

    desktop->windows = {{1, QStringLiteral("Mail - INVOICE 42 draft"), true, 10},
                        {2, QStringLiteral("zzz"), false, 11}};
    window->commands().AttachmentScan();
    deliver();
    ASSERT_EQ(openKeys(), QStringList{invoice}); // case ignored; a hidden window counts not

    // Dismissed: not again while any window's title holds the text.
    noteWindow(invoice)->close();
    deliver();
    ASSERT_EQ(state.DismissedAttachments.size(), 1);
    desktop->windows = {{3, QStringLiteral("Another invoice"), true, 10}};
    window->commands().AttachmentScan();
    deliver();
    EXPECT_TRUE(openKeys().isEmpty());
    EXPECT_EQ(state.DismissedAttachments.size(), 1);
    desktop->windows = {{4, QStringLiteral("Desktop"), true, 1}};
    window->commands().AttachmentScan();
    EXPECT_TRUE(state.DismissedAttachments.isEmpty());
    desktop->windows = {{5, QStringLiteral("invoice"), true, 10}};
    window->commands().AttachmentScan();
    deliver();
    // Back, and the window titled exactly as the other note's title opens that one too.
    QStringList opened = openKeys();
    opened.sort();
    QStringList expected{invoice, titled};
    expected.sort();
    EXPECT_EQ(opened, expected);
    EXPECT_FALSE(openKeys().contains(hidden));
}

TEST_F(ControlTimerTest, TheAttachmentScanRunsEveryThirtyIdleTicksAndPausesForTheAttachDialog)
{
    addNote({.attachment = QStringLiteral("Some window")});
    start();
    ticks(1); // builds the list; this tick counts as the first of thirty
    ticks(28);
    EXPECT_EQ(desktop->reads, 0);
    ticks(1);
    EXPECT_EQ(desktop->reads, 1);
    AttachScan::instance().collecting = true;
    ticks(60);
    EXPECT_EQ(desktop->reads, 1);
    AttachScan::instance().collecting = false;
    ticks(30);
    EXPECT_EQ(desktop->reads, 2);
}
