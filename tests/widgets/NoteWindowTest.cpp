// The note window offscreen, against a real notes file: opening, tabs, the
// sound header, position, colour, fading, auto title, and above all that
// nothing typed is lost however the window closes.
#include "notes/widgets/NoteWindow.h"

#include "NoteTestHelpers.h"
#include "control/widgets/EntryWindow.h"
#include "core/NoteKey.h"
#include "core/ProgramState.h"
#include "notes/NotePlacement.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/WindowRegistry.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Database.h"
#include "support/QtPrint.h"
#include "sync/ExitStep.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

using namespace pinwell;

namespace {

// Each test starts from a fresh state pointing at its own temporary folder, a fixed clock and a
// notes file holding only one folder record, so a window's side effects can be read back from
// disk.
class NoteWindowTest : public ::testing::Test
{
protected:
    // The temporary folder is removed with the fixture, so every test writes to a notes file of
    // its own.
    QTemporaryDir dir;
    // The user settings store persists between tests, so SetUp clears the keys the window reads.
    platform::SettingsStore& settings = platform::SettingsStore::user();
    ProgramState& state = ProgramState::instance();
    // The clock stays fixed for the test's lifetime; a new note takes these values as its
    // ENTRYDATE 80000 and ENTRYTIME 3600001.
    platform::ScopedClock clock{80000, 3600001};

    void SetUp() override
    {
        // Reset before anything else so open-note lists and flags left by an earlier test cannot
        // leak in.
        state.reset();
        state.DataDirectory = dir.path();
        state.EntryPer = QStringLiteral("TST");
        // Numbered placeholder translations let a test tell which entry the window used: "Message
        // 104" as the default tab name, "Message 201" as a new note's title.
        for (int n = 1; n <= 294; ++n)
            state.Translations << QStringLiteral("Message %1").arg(n);
        // Removing these keys makes each test see their defaults unless it writes one itself.
        for (const char* name : {"DefaultColor", "AutoTitle", "HideToolbar", "SmallTitleBar",
                                 "FontFace", "FailedSyncUpdate"})
            settings.remove(QString(), QString::fromLatin1(name));
        // This marks the program as already used before, so the window is not left waiting on its
        // first-use behaviour.
        settings.writeNumber(QString(), QStringLiteral("FirstTimeUse"), 1);
        // The single "Inbox" folder record for user TST is the folder a new note is filed under.
        Sticky2Table subjects(dir.path());
        ASSERT_EQ(subjects.open(), 0);
        subjects.rec.ENTRYPER = QStringLiteral("TST");
        subjects.rec.SUBJECT = QStringLiteral("Inbox");
        ASSERT_EQ(subjects.add(), 0);
    }
    // Note windows still open, including ones deliberately left open, are deleted here so none
    // outlive the temporary folder.
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<NoteWindow*>(w))
                delete w;
        state.reset();
    }

    // A stored note; returns its NoteKey.
    QString store(const QByteArray& text, int time = 1, const QString& fileName = {}, int color = 3)
    {
        // Stored notes get ENTRYDATE 79000 and the given time, so tests that store more than one
        // note pass distinct times to get distinct keys.
        return pinwell::testing::storeNote(dir.path(), text, time, color,
                                           [&](Sticky& r) { r.FILENAME = fileName; });
    }
    std::optional<Sticky> load(const QString& key)
    {
        return pinwell::testing::loadNote(dir.path(), key);
    }
    NoteWindow* openNote(const QString& key, const QString& mode = QStringLiteral("0"))
    {
        return pinwell::testing::openNoteWindow(key, mode);
    }
    // Keys only reach the text box once it is in the active window and has focus; offscreen
    // platforms may refuse focus, which callers check.
    static void type(NoteWindow* w, const QString& text)
    {
        w->activateWindow();
        w->textBox()->setFocus();
        QTest::keyClicks(w->textBox(), text);
    }
};

// This builds one stored tab the way the window writes it: the text, a two-byte start marker, the
// tab name, then an end byte.
QByteArray tab(const char* text, const char* name)
{
    return QByteArray(text) + "\xFC\xFB" + name + "\xFD";
}

} // namespace

// An all-zero date and time in the key asks for a new note, which takes its title, folder, colour
// and timestamps from settings and state.
TEST_F(NoteWindowTest, NewNoteTakesTitleFolderAndDefaultColour)
{
    settings.writeNumber(QString(), QStringLiteral("DefaultColor"), 4);
    NoteWindow* w = openNote(QStringLiteral("00000000000000TST"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->record().TITLEBAR, QStringLiteral("Message 201"));
    EXPECT_EQ(w->record().SUBJECT, QStringLiteral("Inbox"));
    EXPECT_EQ(w->record().USECOLOR, 4);
    EXPECT_EQ(w->record().ENTRYDATE, 80000);
    EXPECT_EQ(w->record().ENTRYTIME, 3600001);
    // DefaultColor 4 is expected to give this text-box background.
    EXPECT_EQ(w->textBox()->palette().color(QPalette::Base), QColor(255, 164, 164));
    // The window registers itself in the open-note list under its key.
    EXPECT_EQ(state.findOpenNote(w->noteKey()), w->windowId());
    // The record exists from the start, so an empty new note is in the file before anything is
    // typed.
    ASSERT_TRUE(load(w->noteKey()).has_value()); // made the moment the window starts
}

// A key with no stored record yields no window, and nothing is added to the open-note list.
TEST_F(NoteWindowTest, MissingNoteNeverShows)
{
    EXPECT_EQ(openNote(QStringLiteral("00790000000099TST")), nullptr);
    EXPECT_TRUE(state.OpenNotes.empty());
}

TEST_F(NoteWindowTest, TabsSplitShowAndComposeWithoutMarkersInTheTextBox)
{
    // The third tab has the start marker and name but no end byte, so it ends at the end of the
    // stored text.
    const QString key = store(tab("first tab", "One") + tab("zweiter Reiter: äöü 日本語 😀", "Two") +
                              "lost\xFC\xFBNoEnd");
    NoteWindow* w = openNote(key);
    ASSERT_NE(w, nullptr);
    // The last tab lost its FD to an older cut; it still opens, and is saved whole.
    ASSERT_EQ(w->tabs().size(), 3u);
    EXPECT_EQ(w->tabs()[2].name, QStringLiteral("NoEnd"));
    EXPECT_TRUE(w->tabBar()->isVisible());
    EXPECT_EQ(w->tabBar()->tabText(1), QStringLiteral("Two"));
    EXPECT_EQ(w->textBox()->toPlainText(), QStringLiteral("first tab"));
    // Selecting the third tab by index 2 is expected to show the second tab's text, so the text
    // box shows a tab only after the index is mapped.
    w->selectTab(2);
    EXPECT_EQ(w->textBox()->toPlainText(), QStringLiteral("zweiter Reiter: äöü 日本語 😀"));
    // Non-ASCII text must survive loading without replacement characters.
    EXPECT_FALSE(w->textBox()->toPlainText().contains(QChar(0xFFFD)));
    w->close();
    const auto saved = load(key);
    ASSERT_TRUE(saved);
    // After closing, the unterminated tab is written back with its end byte, and the multibyte
    // text is stored as bytes.
    EXPECT_EQ(saved->NOTETEXT, tab("first tab", "One") +
                                   tab("zweiter Reiter: \xC3\xA4\xC3\xB6\xC3\xBC \xE6\x97\xA5"
                                       "\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x98\x80",
                                       "Two") +
                                   tab("lost", "NoEnd"));
}

TEST_F(NoteWindowTest, PlainTextIsOneTabAndIsSavedWithMarkers)
{
    const QString key = store("just words");
    NoteWindow* w = openNote(key);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->tabs().size(), 1u);
    // Plain text without markers becomes one tab named with the default translation.
    EXPECT_EQ(w->tabs()[0].name, QStringLiteral("Message 104"));
    EXPECT_EQ(w->tabBar(), nullptr); // one tab shows no bar
    // Saving an untouched plain note still rewrites it in tab form.
    w->save();
    EXPECT_EQ(load(key)->NOTETEXT, tab("just words", "Message 104"));
}

TEST_F(NoteWindowTest, SoundHeaderIsKeptAndAnUnclosedOneStaysText)
{
    // A prefix of "![[", a path and "]" is taken out of the text and held as the note's sound.
    const QString key = store("![[/tmp/no-such-sound.wav]hello");
    NoteWindow* w = openNote(key);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->openSound(), QStringLiteral("/tmp/no-such-sound.wav"));
    EXPECT_EQ(w->textBox()->toPlainText(), QStringLiteral("hello"));
    w->save();
    // On saving, the sound prefix goes back in front of the tab data.
    EXPECT_EQ(load(key)->NOTETEXT, "![[/tmp/no-such-sound.wav]" + tab("hello", "Message 104"));

    // Without the closing bracket the prefix is not a header and stays visible text.
    const QString other = store("![[unclosed header", 2);
    NoteWindow* u = openNote(other);
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(u->openSound().isEmpty());
    EXPECT_EQ(u->textBox()->toPlainText(), QStringLiteral("![[unclosed header"));
}

TEST_F(NoteWindowTest, PositionRulesAndMinimisedSave)
{
    // With NoteAdjustDown 30, a note stored at x 0 is expected to open at x 31 while y and size
    // are kept.
    state.NoteAdjustDown = 30;
    const QString key = store("x", 1, notes::packFileName(QRect(0, 40, 300, 200), {}));
    NoteWindow* w = openNote(key);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->pos(), QPoint(31, 40));
    EXPECT_EQ(w->size(), QSize(300, 200));

    // A position far off any screen is not used as stored.
    const QString far = store("y", 2, notes::packFileName(QRect(99999, 40, 300, 200), {}));
    NoteWindow* f = openNote(far);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->pos().x(), 99999);

    w->showMinimized();
    QCoreApplication::processEvents();
    // Offscreen platforms may ignore minimising, so the minimised save is checked only when it
    // took effect.
    if (w->isMinimized()) {
        w->save();
        // A minimised window saves blanks in place of the first 24 characters of the packed
        // geometry.
        EXPECT_EQ(load(key)->FILENAME.left(24), QString(24, QLatin1Char(' ')));
    }
    w->showNormal();
    // After a normal move, the saved geometry must match the window exactly.
    w->move(123, 145);
    w->save();
    const auto saved = load(key);
    EXPECT_EQ(notes::storedGeometry(saved->FILENAME), QRect(QPoint(123, 145), w->size()));
    EXPECT_EQ(saved->FILENAME.at(152), QLatin1Char('Y'));
}

// Colour 0 is displayed with colour 1's background and saved back as 1.
TEST_F(NoteWindowTest, ColourZeroShowsColourOneAndIsWrittenBack)
{
    const QString key = store("x", 1, {}, 0);
    NoteWindow* w = openNote(key);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->textBox()->palette().color(QPalette::Base), QColor(255, 127, 20));
    w->save();
    EXPECT_EQ(load(key)->USECOLOR, 1);
}

// Closing a note with no text removes its record and the time slips sharing its date and time.
TEST_F(NoteWindowTest, ClosingAnEmptyNoteDeletesItAndItsTimeSlips)
{
    const QString key = store("");
    {
        Sticky3Table slips(dir.path());
        ASSERT_EQ(slips.open(), 0);
        // Two slips with the note's own date 79000 and time 1 are expected to go with it.
        for (int i = 0; i < 2; ++i) {
            slips.clear();
            slips.rec.ENTRYPER = QStringLiteral("TST");
            slips.rec.ENTRYDATE = 79000;
            slips.rec.ENTRYTIME = 1;
            slips.rec.SUBJECT = QStringLiteral("work %1").arg(i);
            ASSERT_EQ(slips.add(), 0);
        }
        slips.clear();
        slips.rec.ENTRYPER = QStringLiteral("TST");
        slips.rec.ENTRYDATE = 79000;
        slips.rec.ENTRYTIME = 2; // another note's slip stays
        ASSERT_EQ(slips.add(), 0);
    }
    NoteWindow* w = openNote(key);
    ASSERT_NE(w, nullptr);
    w->close();
    EXPECT_FALSE(load(key).has_value());
    Sticky3Table slips(dir.path());
    ASSERT_EQ(slips.open(), 0);
    qint64 n = 0;
    // Only the slip with time 2 remains, so the count is 1.
    EXPECT_EQ(slips.count(n), 0);
    EXPECT_EQ(n, 1);
    // The close is reported through these state counters and the open-note list.
    EXPECT_EQ(state.NoteClosedFlag, 1);
    EXPECT_EQ(state.NotesChanged, 1);
    EXPECT_TRUE(state.OpenNotes.empty());
}

// With InactiveTransparency 80, losing focus fades the window step by step down to opacity 0.8.
TEST_F(NoteWindowTest, FadesToTheInactiveLevelButNeverOnTop)
{
    state.InactiveTransparency = 80;
    NoteWindow* w = openNote(store("x"));
    ASSERT_NE(w, nullptr);
    // Focus is gained once first so the window counts as shown before it loses focus.
    w->focusGained(); // shown once
    w->focusLost();
    ASSERT_TRUE(w->isFading());
    // The loop is capped at 200 steps so a fade that never ends fails the count rather than
    // hanging.
    int steps = 0;
    while (w->isFading() && steps < 200) {
        w->fadeStep();
        ++steps;
    }
    // Twenty steps, ending at 204 of 255, that is 0.8 of full opacity.
    EXPECT_EQ(steps, 20);
    EXPECT_EQ(qRound(w->windowOpacity() * 255), 204);
    w->focusGained();
    EXPECT_EQ(w->windowOpacity(), 1.0);
    EXPECT_FALSE(w->isFading());

    // A level of 0 means no fading at all.
    state.InactiveTransparency = 0;
    w->focusLost();
    EXPECT_FALSE(w->isFading());
    state.InactiveTransparency = 80;

    NoteWindow* top = openNote(store("y", 2));
    ASSERT_NE(top, nullptr);
    // A note kept on top does not fade when it loses focus.
    top->setOnTop(true);
    top->focusGained();
    top->focusLost();
    EXPECT_FALSE(top->isFading());
}

// While auto title is on, the first line of the text becomes the title, cut to 35 characters.
TEST_F(NoteWindowTest, AutoTitleTakesTheFirstLine)
{
    settings.writeNumber(QString(), QStringLiteral("AutoTitle"), 1);
    NoteWindow* w = openNote(QStringLiteral("00000000000000TST"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->autoTitle());
    // The window must be active for key clicks to reach it offscreen.
    QApplication::setActiveWindow(w);
    type(w, QStringLiteral("A first line that is rather longer than thirty-five"));
    if (!w->textBox()->hasFocus())
        GTEST_SKIP() << "no keyboard focus on this platform";
    // The title keeps 35 characters, trailing space included, and auto title stays on while the
    // first line is open.
    EXPECT_EQ(w->record().TITLEBAR, QStringLiteral("A first line that is rather longer "));
    EXPECT_TRUE(w->autoTitle());
    // Clearing the box lets the next typed line become the first line again.
    w->textBox()->clear();
    type(w, QStringLiteral("Two words"));
    // Return ends the first line: the title is fixed and auto title switches off, and the window
    // title follows.
    QTest::keyClick(w->textBox(), Qt::Key_Return);
    EXPECT_EQ(w->record().TITLEBAR, QStringLiteral("Two words"));
    EXPECT_FALSE(w->autoTitle());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Two words"));
}

TEST_F(NoteWindowTest, AlarmModeShowsTheBannerAndReceivedNotesFlash)
{
    const QString key = store("x");
    // Mode "1" opens the note as a due alarm with a banner; mode "2" opens a received note that
    // flashes.
    NoteWindow* alarm = openNote(key, QStringLiteral("1"));
    ASSERT_NE(alarm, nullptr);
    EXPECT_TRUE(alarm->banner()->isVisible());
    EXPECT_EQ(alarm->mode(), NoteMode::AlarmDue);

    NoteWindow* received = openNote(store("y", 2), QStringLiteral("2"));
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->banner(), nullptr);
    EXPECT_EQ(received->mode(), NoteMode::Normal); // flashing, then a normal note
    // A received note starts with 20 flashes left.
    EXPECT_EQ(received->flashesLeft(), 20);
    const QColor normal = received->textBox()->palette().color(QPalette::Base);
    // Each flash takes two steps, one to the flash colour and one back, and only the second uses
    // up a flash.
    received->flashStep();
    EXPECT_EQ(received->textBox()->palette().color(QPalette::Base), QColor(255, 128, 128));
    received->flashStep();
    EXPECT_EQ(received->textBox()->palette().color(QPalette::Base), normal);
    EXPECT_EQ(received->flashesLeft(), 19);
}

// Every way a window can close or be saved must leave the typed text in the stored record.
TEST_F(NoteWindowTest, NothingTypedIsLostHoweverTheWindowCloses)
{
    enum class Route { CloseBox, CtrlW, CloseDown, CloseAllNotes, SessionEnd, PeriodicSave };
    const std::pair<Route, const char*> routes[] = {
        {Route::CloseBox, "close box"},     {Route::CtrlW, "Ctrl+W"},
        {Route::CloseDown, "close-down"},   {Route::CloseAllNotes, "close all notes"},
        {Route::SessionEnd, "session end"}, {Route::PeriodicSave, "periodic save"},
    };
    // Each route stores its note under a new time so the keys differ within the one notes file.
    int time = 10;
    for (const auto& [route, name] : routes) {
        SCOPED_TRACE(name);
        const QString key = store("before ", ++time);
        // A guarded pointer, because several routes delete the window.
        QPointer<NoteWindow> w = openNote(key);
        ASSERT_TRUE(w);
        w->textBox()->moveCursor(QTextCursor::End);
        w->textBox()->insertPlainText(QStringLiteral("typed ✓ %1").arg(QString::fromLatin1(name)));
        switch (route) {
        case Route::CloseBox:
            w->close();
            break;
        case Route::CtrlW:
            QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
            break;
        case Route::CloseDown:
            platform::WindowRegistry::instance().post(w->windowId(), platform::Event::CloseDown);
            QCoreApplication::sendPostedEvents();
            break;
        case Route::CloseAllNotes: {
            // This route posts a close to every open note itself and then empties the list, with
            // shutdown not flagged.
            state.ShuttingDown = 0;
            auto& reg = platform::WindowRegistry::instance();
            for (const OpenNote& n : state.OpenNotes)
                reg.post(n.windowId, platform::Event::CloseDown);
            state.OpenNotes.clear();
            QCoreApplication::sendPostedEvents();
            break;
        }
        case Route::SessionEnd:
            // The exit step is reset so it runs again in this test.
            resetExitStepForTests();
            ApplicationExitStep(1, 0);
            break;
        case Route::PeriodicSave:
            // Periodic save only writes a dirty window, and it clears the flag on success.
            ASSERT_TRUE(w->isDirty());
            w->periodicSave();
            EXPECT_FALSE(w->isDirty());
            break;
        }
        // Windows deleted later are destroyed now, so their close-time saves have run before the
        // record is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto saved = load(key);
        ASSERT_TRUE(saved);
        // The expected bytes are the stored text, the typed text and the route name, followed by
        // the default tab's markers.
        const QByteArray expected = QByteArray("before typed \xE2\x9C\x93 ") + name +
                                    "\xFC\xFB"
                                    "Message 104"
                                    "\xFD";
        EXPECT_EQ(saved->NOTETEXT, expected);
        // Periodic save leaves the window open, so it is deleted here before the next route.
        if (route == Route::PeriodicSave)
            delete w.data();
    }
}

TEST_F(NoteWindowTest, ToolbarSettingsAndTips)
{
    NoteWindow* w = openNote(store("x"));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->toolbar()->isVisible());
    // Tooltips are collected in child order, so the expected list also fixes the order of the
    // buttons.
    QStringList tips;
    for (QToolButton* b : w->toolbar()->findChildren<QToolButton*>())
        if (!b->toolTip().isEmpty())
            tips << b->toolTip();
    EXPECT_EQ(tips, (QStringList{QStringLiteral("Message 31"), QStringLiteral("Message 32"),
                                 QStringLiteral("Message 34"), QStringLiteral("Message 30"),
                                 QStringLiteral("Message 36"), QStringLiteral("Message 6")}));
    // Every toolbar button must have an icon, including those without a tooltip.
    for (QToolButton* b : w->toolbar()->findChildren<QToolButton*>())
        EXPECT_FALSE(b->icon().isNull());

    // These two settings hide the toolbar and take the minimise and maximise buttons off the title
    // bar.
    settings.writeNumber(QString(), QStringLiteral("HideToolbar"), 1);
    settings.writeNumber(QString(), QStringLiteral("SmallTitleBar"), 1);
    NoteWindow* bare = openNote(store("y", 2), QStringLiteral("1"));
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->toolbar()->isVisible());
    EXPECT_TRUE(bare->banner()->isVisible());
    EXPECT_EQ(bare->banner()->text(), QStringLiteral("  Message 9"));
    EXPECT_FALSE(bare->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(bare->windowFlags() & Qt::WindowMaximizeButtonHint);
}

// A slip for the note with LASTDATE set makes the note's window icon differ from a plain note's.
TEST_F(NoteWindowTest, ARunningTimeSlipShowsTheTimeSlipIcon)
{
    const QString key = store("x");
    {
        Sticky3Table slips(dir.path());
        ASSERT_EQ(slips.open(), 0);
        // The slip's initials are lower case, yet the test expects it to count for this note.
        slips.rec.ENTRYPER = QStringLiteral("tst");
        slips.rec.ENTRYDATE = 79000;
        slips.rec.ENTRYTIME = 1;
        slips.rec.LASTDATE = 80000; // its stopwatch runs
        ASSERT_EQ(slips.add(), 0);
    }
    NoteWindow* w = openNote(key);
    ASSERT_NE(w, nullptr);
    // Icons are compared as rendered 32-pixel images.
    const QImage running = w->windowIcon().pixmap(32).toImage();
    NoteWindow* plain = openNote(store("y", 2));
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(running, plain->windowIcon().pixmap(32).toImage());
}

// If another table removes the record under an open window, the next save writes it again.
TEST_F(NoteWindowTest, TextTypedIntoANoteWhoseRecordWentAwayIsStillSaved)
{
    const QString key = store("first words ");
    NoteWindow* w = openNote(key);
    ASSERT_NE(w, nullptr);
    {
        // Another window removes the record while this one stays open.
        StickyTable other(dir.path());
        ASSERT_EQ(other.open(), 0);
        other.rec.ENTRYPER = QStringLiteral("TST");
        other.rec.ENTRYDATE = 79000;
        other.rec.ENTRYTIME = 1;
        ASSERT_EQ(other.get(Sticky::ENTRY_KEY), 0);
        ASSERT_EQ(other.remove(), 0);
    }
    w->textBox()->moveCursor(QTextCursor::End);
    w->textBox()->insertPlainText(QStringLiteral("and more"));
    // The periodic save must bring back the record with all the text, not only what was added.
    w->periodicSave();
    const auto saved = load(key);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->NOTETEXT, tab("first words and more", "Message 104"));
    w->close();
    StickyTable t(dir.path());
    ASSERT_EQ(t.open(), 0);
    qint64 n = 0;
    EXPECT_EQ(t.count(n), 0);
    // The close after the rewrite must update that record, not add a second one.
    EXPECT_EQ(n, 1); // rewritten, not added twice
}

namespace {
// Dialogs that keep each general error as one string of title, second line and main text, so a
// test can count errors and check their wording.
class RecordingDialogs : public platform::LoggingDialogs
{
public:
    QStringList* errors;
    explicit RecordingDialogs(QStringList* list) : errors(list) {}
    void generalError(const QString& mainText, const QString& secondLine,
                      const QString& title) override
    {
        *errors << title + QStringLiteral(" | ") + secondLine + QStringLiteral(" | ") + mainText;
    }
};
} // namespace

// If the notes file cannot be written, closing fails and the window stays open; at application
// exit the text goes to a file instead.
TEST_F(NoteWindowTest, ANoteThatCannotBeSavedStaysOpenOrLeavesItsTextInAFile)
{
    QStringList errors;
    // The installed dialogs replace the real ones until the test puts the logging dialogs back.
    platform::Dialogs::install(std::make_unique<RecordingDialogs>(&errors));
    const QString key = store("precious ");
    QPointer<NoteWindow> w = openNote(key);
    ASSERT_TRUE(w);
    w->textBox()->moveCursor(QTextCursor::End);
    w->textBox()->insertPlainText(QStringLiteral("words ✓"));

    // The notes file becomes unusable under the open window.
    const QString file = QDir(dir.path()).filePath(QStringLiteral("JOTBOX.TPS"));
    // The file is moved aside and a folder takes its name, so the store cannot open it.
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".moved")));
    ASSERT_TRUE(QDir().mkdir(file));

    // close() returns false and the window survives with its text.
    EXPECT_FALSE(w->close());
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(errors.size(), 1);
    // The error's title comes first in the recorded string.
    EXPECT_TRUE(errors[0].startsWith(QLatin1String("Pinwell | ")));

    // When everything shuts down, the text goes to a file beside the notes.
    resetExitStepForTests();
    ApplicationExitStep(1, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    const QStringList rescued =
        QDir(dir.path()).entryList({QStringLiteral("Unsaved note 00790000000001TST*.txt")});
    ASSERT_EQ(rescued.size(), 1);
    QFile f(QDir(dir.path()).filePath(rescued[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("precious words \xE2\x9C\x93"));
    // The dialogs and the notes file are restored so the temporary folder can be removed.
    platform::Dialogs::install(std::make_unique<platform::LoggingDialogs>());
    QDir().rmdir(file);
    QFile::rename(file + QStringLiteral(".moved"), file);
}

namespace {
// Another program holds the notes file for writing, past the store's lock
// wait, for as long as the object lives.
class FileHeldElsewhere
{
public:
    // The test thread's connection is taken before the holder starts, so its busy timeout can be
    // shortened.
    explicit FileHeldElsewhere(const QString& file) : m_mine(store::Database::forThread(file))
    {
        // The window's connection (this thread's) was opened with the usual
        // wait; it gives up sooner while the test holds the file.
        store::Database::setLockWaitMs(200);
        if (m_mine->ensureOpen(false) == 0)
            sqlite3_busy_timeout(m_mine->handle(), 200);
        // The holder uses its own thread to get its own connection and keep an exclusive
        // transaction open until asked to stop.
        m_holder = std::thread([this, file] {
            auto db = store::Database::forThread(file);
            // If the open or BEGIN fails, m_locked stays false and the thread ends, so held()
            // reports false.
            if (db->ensureOpen(false) == 0 && db->exec("BEGIN EXCLUSIVE;") == 0) {
                m_locked = true;
                while (!m_done)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                (void)db->exec("ROLLBACK;");
            }
            // Setting m_done when the thread finishes releases the constructor's wait even when
            // the lock was never taken.
            m_done = true;
        });
        // The constructor returns only once the lock is held or the holder has given up.
        while (!m_locked && !m_done)
            std::this_thread::yield();
    }
    ~FileHeldElsewhere()
    {
        m_done = true;
        // Joining waits for the rollback, so the file is free again after the destructor.
        m_holder.join();
        // Both waits go back to the default for later tests on this thread.
        store::Database::setLockWaitMs(store::Database::DefaultLockWaitMs);
        if (m_mine->handle())
            sqlite3_busy_timeout(m_mine->handle(), store::Database::DefaultLockWaitMs);
    }
    bool held() const { return m_locked; }

private:
    std::shared_ptr<store::Database> m_mine;
    std::atomic<bool> m_locked{false}, m_done{false};
    std::thread m_holder;
};
} // namespace

// An empty note whose deletion fails keeps its record and shows one error.
TEST_F(NoteWindowTest, ANoteThatCannotBeDeletedSaysSoAndStaysInTheFile)
{
    QStringList errors;
    platform::Dialogs::install(std::make_unique<RecordingDialogs>(&errors));
    const QString key = store("");
    NoteWindow* w = openNote(key);
    ASSERT_NE(w, nullptr);
    {
        FileHeldElsewhere held(QDir(dir.path()).filePath(QStringLiteral("JOTBOX.TPS")));
        ASSERT_TRUE(held.held());
        // Closing the empty note tries to delete its record while the other connection holds the
        // file.
        w->close(); // empty: closing deletes it
    }
    platform::Dialogs::install(std::make_unique<platform::LoggingDialogs>());

    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QLatin1String("could not be deleted"))) << errors[0];
    EXPECT_TRUE(load(key).has_value());
}

// A periodic save that fails leaves the window dirty, so a later one writes the text.
TEST_F(NoteWindowTest, APeriodicSaveThatFailsKeepsTheNoteDirtyUntilOneWorks)
{
    const QString key = store("first ");
    NoteWindow* w = openNote(key);
    ASSERT_NE(w, nullptr);
    w->textBox()->moveCursor(QTextCursor::End);
    w->textBox()->insertPlainText(QStringLiteral("second"));
    ASSERT_TRUE(w->isDirty());
    {
        FileHeldElsewhere held(QDir(dir.path()).filePath(QStringLiteral("JOTBOX.TPS")));
        ASSERT_TRUE(held.held());
        w->periodicSave();
        EXPECT_TRUE(w->isDirty());
    }
    // The failed save changed nothing on disk.
    EXPECT_EQ(load(key)->NOTETEXT, QByteArray("first "));
    w->periodicSave();
    EXPECT_FALSE(w->isDirty());
    EXPECT_EQ(load(key)->NOTETEXT, tab("first second", "Message 104"));
}

TEST_F(NoteWindowTest, ClosingANoteWritesItsRecordOnce)
{
    const QString key = store("words");
    NoteWindow* w = openNote(key);
    ASSERT_NE(w, nullptr);
    w->textBox()->moveCursor(QTextCursor::End);
    w->textBox()->insertPlainText(QStringLiteral(" more"));
    // The window's table shares this thread's connection, which counts the
    // rows every statement on it has changed.
    auto db = store::Database::forThread(QDir(dir.path()).filePath(QStringLiteral("JOTBOX.TPS")));
    ASSERT_EQ(db->ensureOpen(false), 0);
    // sqlite3_total_changes counts rows changed on this connection since it opened, so the
    // difference is what closing wrote.
    const int before = sqlite3_total_changes(db->handle());
    w->close();
    // Exactly one row changes: the record is written once on close.
    EXPECT_EQ(sqlite3_total_changes(db->handle()) - before, 1);
    EXPECT_EQ(load(key)->NOTETEXT, tab("words more", "Message 104"));
}
