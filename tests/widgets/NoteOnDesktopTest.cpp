// Note windows on a desktop of two screens of different sizes (the offscreen
// platform set up with two screens before the application starts): a note
// reopens on the screen it was left on, one whose screen has gone comes back
// wholly onto the nearest one, a due alarm brings a minimised note back, and
// a protected note asks for its password in the middle of its own screen.
#include "NoteTestHelpers.h"
#include "core/ProgramState.h"
#include "notes/NoteEvents.h"
#include "notes/NotePlacement.h"
#include "notes/widgets/NoteWindow.h"
#include "platform/Clock.h"
#include "platform/WindowRegistry.h"
#include "platform/settings/SettingsStore.h"
#include "support/QtPrint.h"
#include "support/WarningGuard.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace pinwell;
using notes::GetPasswordWindow;

namespace {

// Runs before main() makes the application, so the platform reads it.
const bool kTwoScreens = qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" PINWELL_SOURCE_DIR
                                                    "/tests/fixtures/two-screens.json");

const QRect kLeft(0, 0, 1280, 800);
const QRect kRight(1280, 0, 1920, 1080);

class NoteOnDesktopTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ProgramState& state = ProgramState::instance();
    platform::ScopedClock clock{80000, 3600001};

    void SetUp() override
    {
        ASSERT_TRUE(kTwoScreens);
        state.reset();
        state.DataDirectory = dir.path();
        state.EntryPer = QStringLiteral("TST");
        state.NoteAdjustDown = 30;
        for (int n = 1; n <= 294; ++n)
            state.Translations << QStringLiteral("Message %1").arg(n);
        platform::SettingsStore::user().writeNumber(QString(), QStringLiteral("FirstTimeUse"), 1);
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<NoteWindow*>(w))
                delete w;
        state.reset();
    }
};

TEST_F(NoteOnDesktopTest, TheDesktopHasBothScreens)
{
    QList<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens())
        screens << s->geometry();
    ASSERT_EQ(screens, (QList<QRect>{kLeft, kRight}));
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), kLeft);
}

TEST_F(NoteOnDesktopTest, NotesOpenOnTheScreenTheyWereLeftOnOrTheNearestOne)
{
    const struct
    {
        const char* what;
        QRect stored;
        QRect placed;
        QRect screen; // the one it must lie wholly on, or empty
    } cases[] = {
        {"left on the second screen", QRect(1500, 300, 300, 200), QRect(1500, 300, 300, 200),
         kRight},
        {"low on the taller second screen", QRect(2600, 850, 300, 200), QRect(2600, 850, 300, 200),
         kRight},
        {"across both screens", QRect(1200, 100, 300, 200), QRect(1200, 100, 300, 200), QRect()},
        {"beyond the second screen", QRect(3500, 1000, 300, 200), QRect(2900, 880, 300, 200),
         kRight},
        {"below the shorter first screen", QRect(100, 900, 300, 200), QRect(100, 600, 300, 200),
         kLeft},
        {"where a screen on the left was", QRect(-900, 100, 300, 200), QRect(31, 100, 300, 200),
         kLeft},
    };
    int time = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString key =
            pinwell::testing::storeNote(dir.path(), "text", time++, 1, [&c](Sticky& r) {
                r.FILENAME = notes::packFileName(c.stored, {});
            });
        NoteWindow* w = pinwell::testing::openNoteWindow(key, QStringLiteral("0"));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(QRect(w->pos(), w->size()), c.placed);
        if (!c.screen.isEmpty()) {
            EXPECT_TRUE(c.screen.contains(QRect(w->pos(), w->size())));
            EXPECT_EQ(w->screen()->geometry(), c.screen);
        }
        // Saved where it is now, in desktop coordinates, and back there next time.
        ASSERT_TRUE(w->close());
        const auto saved = pinwell::testing::loadNote(dir.path(), key);
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(notes::storedGeometry(saved->FILENAME), c.placed);
    }
}

TEST_F(NoteOnDesktopTest, TheRestoreEventBringsBackAMinimisedNoteInFront)
{
    const struct
    {
        const char* what;
        bool onTop;
        bool maximised;
        bool hidden;
    } cases[] = {
        {"minimised", false, false, false},
        {"minimised, on top", true, false, false},
        {"minimised from maximised", false, true, false},
        {"hidden by the hide command", false, false, true},
    };
    int time = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString key = pinwell::testing::storeNote(dir.path(), "due", time++, 1);
        NoteWindow* w = pinwell::testing::openNoteWindow(key, QStringLiteral("1"));
        ASSERT_NE(w, nullptr);
        if (c.onTop)
            w->setOnTop(true);
        if (c.maximised)
            w->showMaximized();
        if (c.hidden)
            platform::WindowRegistry::instance().post(w->windowId(),
                                                      notes::NoteEvent::HideByToggle);
        else
            w->showMinimized();
        QWidget other; // the window the user works in meanwhile
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        ASSERT_TRUE(c.hidden ? !w->isVisible() : w->isMinimized());

        // What the control window posts for a due alarm of an open note.
        ASSERT_TRUE(
            platform::WindowRegistry::instance().post(w->windowId(), platform::Event::Restore));
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->isMinimized());
        EXPECT_EQ(w->isMaximized(), c.maximised);
        EXPECT_EQ(bool(w->windowFlags() & Qt::WindowStaysOnTopHint), c.onTop);
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        EXPECT_EQ(QApplication::activeWindow(), w);
        delete w;
    }
}

TEST_F(NoteOnDesktopTest, APasswordPromptIsCentredOnTheScreenItsNoteWillOpenOn)
{
    // The offscreen platform says it cannot pass a dialog's size hints on.
    pinwell::testing::ExpectWarnings offscreenLimits;
    const struct
    {
        const char* what;
        QRect stored; // empty: no place of its own
        int cascade;
        QRect screen;
    } cases[] = {
        {"left on the second screen", QRect(1500, 300, 300, 200), 0, kRight},
        {"left on the first screen", QRect(200, 100, 300, 200), 0, kLeft},
        {"mostly on the second screen", QRect(1200, 100, 300, 200), 0, kRight},
        {"beyond the second screen", QRect(3500, 1000, 300, 200), 0, kRight},
        {"at a cascade place", QRect(), 3, kLeft},
        {"with no place of its own", QRect(), 0, kLeft}, // where a new window goes
    };
    int time = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString key =
            pinwell::testing::storeNote(dir.path(), "secret text", time++, 1, [&c](Sticky& r) {
                r.STOREDID = QStringLiteral("pw");
                if (!c.stored.isEmpty())
                    r.FILENAME = notes::packFileName(c.stored, {});
            });
        auto* w = new NoteWindow(NoteMode::Normal, NoteArgument{*NoteKey::parse(key), c.cascade});
        ASSERT_EQ(w->open(), NoteWindow::Opening::Asking);
        GetPasswordWindow* prompt = w->passwordPrompt();
        ASSERT_NE(prompt, nullptr);
        EXPECT_TRUE(prompt->isVisible());
        EXPECT_FALSE(w->isVisible());
        // Its middle on the screen's middle (give or take the window frame,
        // which is not known before the window is shown).
        const QPoint off = prompt->frameGeometry().center() - c.screen.center();
        EXPECT_LE(off.manhattanLength(), 8) << ::testing::PrintToString(prompt->frameGeometry());
        EXPECT_EQ(prompt->screen()->geometry(), c.screen);

        // The right password: the note opens where the prompt was asked for.
        bool opened = false;
        QObject::connect(w, &NoteWindow::opened, [&] { opened = true; });
        QTest::keyClicks(prompt->passwordEntry(), QStringLiteral("pw"));
        QTest::mouseClick(prompt->okButton(), Qt::LeftButton);
        ASSERT_TRUE(opened);
        w->show();
        EXPECT_EQ(w->screen()->geometry(), c.screen);
        delete w;
    }
    for (const QString& message : offscreenLimits.messages())
        EXPECT_TRUE(message.startsWith(QLatin1String("This plugin does not support")))
            << message.toStdString();
}

} // namespace
