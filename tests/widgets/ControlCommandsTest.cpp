// The control window's commands on all notes, with real note windows
// offscreen: which notes open at start and by the open command, tiling,
// hiding and showing, the tray double click, and the hot keys and clipboard
// notifications that reach the window.
#include "ControlWindowFixture.h"
#include "control/ControlEvents.h"
#include "notes/NoteEvents.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace pinwell;
using namespace pinwell::testing;

namespace {

// Uses the fixture's stored notes, fake hot keys, scripted dialogs and event delivery unchanged.
class ControlCommandsTest : public ControlWindowFixture
{
};

} // namespace

TEST_F(ControlCommandsTest, StartupOpensOnlyTheNotesMarkedForItAndNeverLockedOrFiledOnes)
{
    // In these tests, skipOnOpen 2 opens a note at start, 1 opens it only by the open command, and
    // 0 by neither.
    const QString first = addNote({.title = "At start", .skipOnOpen = 2});
    addNote({.title = "Filed", .skipOnOpen = 2, .filed = 1});
    addNote({.title = "Locked", .skipOnOpen = 2, .password = "secret"});
    addNote({.title = "On command only", .skipOnOpen = 1});
    // Another user's note is not opened, even when marked for start.
    addNote({.title = "Someone else's", .skipOnOpen = 2, .per = "ZED"});
    const QString second = addNote({.title = "Also at start", .skipOnOpen = 2});
    // Added last, but first in key order; the initials in another case.
    const QString older =
        addNote({.title = "Older", .skipOnOpen = 2, .per = "win", .entryDate = Today - 20});
    start();
    // Opened in key order. Older's earlier entry date puts it first, and its lower-case "win"
    // still counts as this user.
    EXPECT_EQ(openKeys(), (QStringList{older, first, second}));
    // Each gets its own cascade place.
    ASSERT_NE(noteWindow(first), nullptr);
    ASSERT_NE(noteWindow(second), nullptr);
    // Each window gets its own cascade position.
    EXPECT_NE(noteWindow(first)->pos(), noteWindow(second)->pos());
    EXPECT_EQ(noteWindow(first)->mode(), NoteMode::Normal);
}

TEST_F(ControlCommandsTest, OpenNotesOpensTheMarkedNotesOnceAndOnlyRestacksThemAfterwards)
{
    const QString a = addNote({.skipOnOpen = 1});
    const QString b = addNote({.skipOnOpen = 1});
    addNote({.skipOnOpen = 1, .filed = 1});
    addNote({.skipOnOpen = 1, .password = "pw"});
    addNote({.skipOnOpen = 0});
    start();
    // false selects the plain open command, not find mode.
    window->commands().OpenNotesCommand(false);
    deliver();
    EXPECT_EQ(openKeys(), (QStringList{a, b}));
    const auto before = noteWindows();

    window->commands().OpenNotesCommand(false);
    deliver();
    EXPECT_EQ(openKeys(), (QStringList{a, b}));
    // A second run finds the same windows already open and only restacks them.
    EXPECT_EQ(noteWindows(), before); // the same windows, no new ones
}

TEST_F(ControlCommandsTest, FindModeOpensEveryUnlockedNoteContainingTheText)
{
    const QString inText = addNote({.title = "Home", .text = "call the plumber today", .filed = 1});
    const QString inTitle = addNote({.title = "Plumber bill", .text = "42"});
    addNote({.title = "Locked", .text = "plumber", .password = "pw"});
    addNote({.title = "Other", .text = "electrician"});
    start();

    // The trailing spaces are ignored. With MatchCase 1, "PLUMBER" matches neither note, since
    // both hold the word in another case.
    state.FindWhat = QStringLiteral("PLUMBER   ");
    state.MatchCase = 1;
    window->commands().OpenNotesCommand(true);
    EXPECT_TRUE(openKeys().isEmpty());

    state.MatchCase = 0;
    window->commands().OpenNotesCommand(true);
    // Find mode opens filed notes too and matches titles as well as text; the locked note is left
    // out.
    EXPECT_EQ(openKeys(), (QStringList{inText, inTitle}));
}

TEST_F(ControlCommandsTest, FindingABlankTextOpensNothingAndOverAHundredNotesAsksFirst)
{
    for (int i = 0; i < 101; ++i)
        addNote({.title = "Many", .text = "common word"});
    start();

    state.FindWhat = QStringLiteral("   ");
    window->commands().OpenNotesCommand(true);
    deliver();
    EXPECT_TRUE(openKeys().isEmpty());
    // A blank find text opens nothing and asks nothing.
    EXPECT_TRUE(dialogs->calls().empty());

    state.FindWhat = QStringLiteral("common");
    // More than 100 matches prompts first; answering No opens none.
    dialogs->answerMessageBox(platform::Dialogs::No);
    window->commands().OpenNotesCommand(true);
    deliver();
    EXPECT_TRUE(openKeys().isEmpty());
    ASSERT_EQ(dialogs->calls().size(), 1u);
    EXPECT_TRUE(dialogs->calls()[0].text.startsWith(QStringLiteral("101 notes contain")));

    dialogs->answerMessageBox(platform::Dialogs::Yes);
    window->commands().OpenNotesCommand(true);
    deliver();
    // Answering Yes opens all 101 notes.
    EXPECT_EQ(openKeys().size(), 101);
    EXPECT_EQ(dialogs->calls().size(), 2u); // asked once a search
}

TEST_F(ControlCommandsTest, FindModeFoldsTheCaseOfEveryLetterUnlessCaseMustMatch)
{
    // The cases search for one escaped text in two letter forms. The third note holds it only
    // inside its bracketed path, and no case opens that note.
    const QString summer = addNote({.title = "Holidays", .text = "L'\xC3\x89T\xC3\x89 indien"});
    const QString twoTabs = addNote(
        {.title = "Tabs", .text = "first\xFC\xFBOne\xFDthe \xC3\xA9t\xC3\xA9\xFC\xFBTwo\xFD"});
    addNote({.title = "Sound", .text = "![[/snd/\xC3\xA9t\xC3\xA9.wav]nothing"});
    start();

    const struct
    {
        const char* findWhat;
        quint8 matchCase;
        QStringList opened;
    } cases[] = {
        {"\xC3\xA9t\xC3\xA9", 0, {summer, twoTabs}},
        {"\xC3\xA9t\xC3\xA9", 1, {twoTabs}},
        {"\xC3\x89T\xC3\x89", 1, {summer}},
    };
    for (const auto& c : cases) {
        // Closes everything first, so each case's set of open notes stands alone.
        window->commands().CloseAllNotes();
        deliver();
        state.FindWhat = QString::fromUtf8(c.findWhat);
        state.MatchCase = c.matchCase;
        window->commands().OpenNotesCommand(true);
        EXPECT_EQ(openKeys(), c.opened) << c.findWhat << " case " << int(c.matchCase);
    }
}

TEST_F(ControlCommandsTest, TilingOnAWideScreenPutsThreeNotesInARow)
{
    // Moves tiled notes down 20 pixels, so rows start at y 1 + 20 = 21.
    settings.writeNumber(QString(), QStringLiteral("NoteAdjustDown"), 20);
    for (int i = 0; i < 3; ++i)
        addNote({.skipOnOpen = 1});
    start();
    window->commands().OpenNotesCommand(false);
    window->commands().setScreen({1920, 1080});
    window->commands().TileNotes();
    deliver();
    EXPECT_EQ(state.TileStep, 4); // 7 columns; (1920 mod 270) / 7
    const QStringList open = openKeys();
    // Columns start 274 pixels apart from x 1: 270 plus TileStep 4. The notes are 254 wide.
    const int xs[] = {1, 275, 549};
    for (int i = 0; i < 3; ++i) {
        NoteWindow* n = noteWindow(open[i]);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->pos(), QPoint(xs[i], 21)) << i;
        EXPECT_EQ(n->size(), QSize(254, 250)) << i; // 250 + TileStep wide
    }
}

TEST_F(ControlCommandsTest, TilingStartsANewRowBeforeANoteWouldLeaveTheScreen)
{
    for (int i = 0; i < 8; ++i)
        addNote({.skipOnOpen = 1});
    start();
    window->commands().OpenNotesCommand(false);
    window->commands().setScreen({1920, 1080});
    window->commands().TileNotes();
    deliver();
    const QStringList open = openKeys();
    ASSERT_EQ(open.size(), 8);
    // The seventh note is at 1 + 6 × 274 = 1645. An eighth at 1919 would leave the screen, so it
    // starts a new row 290 pixels lower, at y 291.
    EXPECT_EQ(noteWindow(open[6])->pos(), QPoint(1645, 1));
    EXPECT_EQ(noteWindow(open[7])->pos(), QPoint(1, 291)); // not at 1919

    // A screen narrower than one column: one note per row, at the left edge.
    window->commands().setScreen({200, 600});
    // At width 200 not one 270-pixel column fits. TileStep comes out 0, and each note gets its own
    // row at x 1.
    window->commands().TileNotes();
    deliver();
    EXPECT_EQ(state.TileStep, 0);
    EXPECT_EQ(noteWindow(open[1])->pos(), QPoint(1, 291));
}

TEST_F(ControlCommandsTest, HideAndShowAllNotesAndTheirTrayPictures)
{
    start();
    const QString before = trayPicture();
    window->commands().HideAllNotes();
    // With no note open, hiding leaves the tray picture unchanged.
    EXPECT_EQ(trayPicture(), before); // no note open: the picture stays

    addNote({.skipOnOpen = 1});
    addNote({.skipOnOpen = 1});
    window->commands().OpenNotesCommand(false);
    ASSERT_EQ(noteWindows().size(), 2u);
    window->commands().HideAllNotes();
    deliver();
    EXPECT_TRUE(noteWindows().empty());
    EXPECT_EQ(trayPicture(), QStringLiteral("JOTBOXD_ICO"));
    window->commands().ShowAllNotes();
    deliver();
    EXPECT_EQ(noteWindows().size(), 2u);
    EXPECT_EQ(trayPicture(), QStringLiteral("JOTBOX_ICO"));
}

TEST_F(ControlCommandsTest, DoubleClickOpensWhatTaskOpenLastAsksFor)
{
    // WIM sorts just before WIN: a neighbour's latest note must never be taken.
    addNote({.title = "Neighbour", .per = "WIM", .entryDate = Today - 1, .changeDate = Today});
    // Newer has the later entry date and older the later change date. TaskOpenLast 1 opens newer
    // and 2 opens older; 0 and 7 make a new note.
    const QString older =
        addNote({.title = "Older", .entryDate = Today - 9, .changeDate = Today - 1});
    const QString newer =
        addNote({.title = "Newer", .entryDate = Today - 5, .changeDate = Today - 3});
    addNote({.title = "Later user", .per = "ZED", .entryDate = Today});
    const struct
    {
        int taskOpenLast;
        QString opened; // empty: a new note
    } cases[] = {{1, newer}, {2, older}, {0, {}}, {7, {}}};
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taskOpenLast);
        state.TaskOpenLast = c.taskOpenLast;
        window->commands().DoubleClickAction();
        deliver();
        ASSERT_EQ(noteWindows().size(), 1u);
        NoteWindow* n = noteWindows().front();
        if (c.opened.isEmpty()) {
            EXPECT_EQ(n->record().ENTRYPER, QStringLiteral("WIN"));
            EXPECT_EQ(n->record().ENTRYDATE, Today); // made just now
        } else {
            EXPECT_EQ(n->noteKey(), c.opened);
        }
        // Deleted, and OpenNotes cleared, so each case starts with no note open.
        delete n;
        state.OpenNotes.clear();
    }
}

TEST_F(ControlCommandsTest, DoubleClickForAUserWithoutNotesMakesANewOneNotANeighboursNote)
{
    addNote({.title = "Neighbour", .per = "WIM"});
    start();
    for (int taskOpenLast : {1, 2}) {
        state.TaskOpenLast = taskOpenLast;
        window->commands().DoubleClickAction();
        ASSERT_EQ(noteWindows().size(), 1u);
        EXPECT_EQ(noteWindows().front()->record().ENTRYPER, QStringLiteral("WIN"));
        delete noteWindows().front();
        state.OpenNotes.clear();
    }
}

TEST_F(ControlCommandsTest, DoubleClickTogglesHidingWhenTaskOpenLastIsThree)
{
    start();
    state.TaskOpenLast = 3;
    // StartupRetry is set so the check after the double click can show it was cleared.
    state.StartupRetry = 1;
    FakeNote note;
    // Registers a FakeNote under a key, so the toggle sends its events there and not to a real
    // window.
    state.addOpenNote(QStringLiteral("08000000000001WIN"), note.id);
    window->commands().DoubleClickAction();
    deliver();
    EXPECT_EQ(state.StartupRetry, 0); // a tray click ends the retries
    EXPECT_EQ(note.codes, std::vector<int>{notes::NoteEvent::HideByToggle});
    EXPECT_EQ(trayPicture(), QStringLiteral("JOTBOXC_ICO"));
    window->commands().DoubleClickAction();
    deliver();
    EXPECT_EQ(note.codes,
              (std::vector<int>{notes::NoteEvent::HideByToggle, notes::NoteEvent::Show}));
    EXPECT_EQ(trayPicture(), QStringLiteral("JOTBOX_ICO"));
}

TEST_F(ControlCommandsTest, HotKeysPostTheirEventsAndTheCommandsRun)
{
    // Manage notes, find and the clipboard log are there, so their keys are too.
    int manage = 0, find = 0, clip = 0;
    // Filling these hooks makes the three commands present, so their hot keys get registered.
    auto& hooks = liveServices();
    hooks.manageNotes = [&] { ++manage; };
    hooks.findNotes = [&] { return ++find, 0; };
    hooks.clipboardLog = [&](bool modal) { clip += modal ? 1 : 100; };
    start();
    // The registered keys in the order given; 9 is the clipboard log key, which is missing in the
    // next test.
    EXPECT_EQ(keys->registered, (std::vector<int>{1, 2, 3, 9, 4, 6, 5}));
    keys->press(1); // new note
    deliver();
    ASSERT_EQ(noteWindows().size(), 1u);
    keys->press(5); // hide
    deliver();
    EXPECT_TRUE(noteWindows().empty());
    EXPECT_EQ(trayPicture(), QStringLiteral("JOTBOXD_ICO"));
    keys->press(6); // show
    deliver();
    EXPECT_EQ(noteWindows().size(), 1u);

    // Manage notes, find and the clipboard log reach their subsystems.
    for (int number : {3, 4, 9})
        keys->press(number);
    deliver();
    EXPECT_EQ(manage, 1);
    EXPECT_EQ(find, 1);
    // The count is 1, not 100, so the hot key opened the log modally.
    EXPECT_EQ(clip, 1); // by its hot key on this window, modally
}

TEST_F(ControlCommandsTest, TheKeysOfCommandsThatAreNotThereAreLeftToOtherPrograms)
{
    liveServices().clipboardLog = {}; // as if there were no clipboard log window
    start();
    // Without a clipboard log service, key 9 is not registered.
    EXPECT_EQ(keys->registered, (std::vector<int>{1, 2, 3, 4, 6, 5}));
}

TEST_F(ControlCommandsTest, WithoutHotKeysTheClipboardLogStillHearsOfChanges)
{
    // NOHotKey 1 means no hot key is registered at all.
    settings.writeNumber(QString(), QStringLiteral("NOHotKey"), 1);
    int changes = 0;
    liveServices().clipboardRecorder = [&] { ++changes; };
    start();
    EXPECT_TRUE(keys->registered.empty());
    // The recorder is called once on joining and once per clipboard change.
    EXPECT_EQ(changes, 1); // joining: the recorder sees the clipboard as it is
    QGuiApplication::clipboard()->setText(QStringLiteral("copied"));
    EXPECT_EQ(changes, 2);
    QGuiApplication::clipboard()->setText(QStringLiteral("selected"), QClipboard::Selection);
    EXPECT_EQ(changes, 2); // the primary selection is not the clipboard
}

TEST_F(ControlCommandsTest, EventsThatComeWhileARoutineRunsWaitForIt)
{
    start();
    int manage = 0;
    liveServices().manageNotes = [&] { ++manage; };
    {
        // While the busy scope lives, the posted event waits; ending the scope lets it run.
        control::ControlCommands::BusyScope busy(window->commands());
        platform::WindowRegistry::instance().post(window->windowId(),
                                                  control::ControlEvent::ManageNotes);
        deliver();
        EXPECT_EQ(manage, 0);
    }
    deliver(); // the end of the busy routine lets it through, with no tick
    EXPECT_EQ(manage, 1);
}
