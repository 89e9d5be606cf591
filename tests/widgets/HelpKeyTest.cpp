// F1 and the Help buttons on real windows: which page each asks the desktop
// to open, and what happens when the help is not there.
#include "NoteTestHelpers.h"
#include "app/widgets/Subsystems.h"
#include "core/ProgramState.h"
#include "core/widgets/FirstRunWindow.h"
#include "core/widgets/HelpOpener.h"
#include "manage/widgets/ManageNotes.h"
#include "options/widgets/UserOptions.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ScriptedDialogs.h"
#include "platform/widgets/DesktopServices.h"
#include "support/QtPrint.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace pinwell;
using Scripted = platform::testing::ScriptedDialogs;

namespace {

// Help pages come from the source tree's assets folder, so every expected address in these tests
// is a local-file URL of a page inside this folder.
const QString HelpDir = QStringLiteral(PINWELL_SOURCE_DIR "/assets/help");

// Keeps the addresses asked for instead of starting a browser; `refuse`
// plays a desktop with no program for them.
class RecordingDesktop : public platform::DesktopServices
{
public:
    // Keeps a pointer to the fixture's vector. TearDown uninstalls this desktop before the fixture
    // and its vector are destroyed.
    RecordingDesktop(std::vector<QUrl>* urls, bool refuse) : m_urls(urls), m_refuse(refuse) {}
    bool openUrl(const QUrl& url) override
    {
        // Each request is recorded, whether refused or not, so a test can count the addresses
        // handed over even when opening fails.
        m_urls->push_back(url);
        // Returning false plays a desktop that has no program for the address.
        return !m_refuse;
    }
    // These tests do not start programs, so this always reports failure.
    bool startProgram(const QString&, const QStringList&) override { return false; }

private:
    std::vector<QUrl>* m_urls;
    bool m_refuse;
};

// Each test works on the shared ProgramState singleton and the user settings store. Both are reset
// in SetUp and TearDown so that one case's values do not reach the next.
class HelpKeyTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    platform::SettingsStore& settings = platform::SettingsStore::user();
    ProgramState& state = ProgramState::instance();
    // Set by Scripted::install in SetUp. Tests read through it the dialogs a window asked for.
    Scripted* dialogs = nullptr;
    std::vector<QUrl> opened;

    void SetUp() override
    {
        // Resets first, so values left by an earlier test are gone before this test's data folder
        // and help path are set.
        state.reset();
        state.DataDirectory = dir.path();
        state.EntryPer = QStringLiteral("TST");
        state.HelpFilePath = QDir(HelpDir).filePath(QStringLiteral("index.html"));
        // Fills 300 filler translations reading "Message n", so text lookups in the windows find a
        // text rather than nothing.
        for (int n = 1; n <= 300; ++n)
            state.Translations << QStringLiteral("Message %1").arg(n);
        settings.write(QString(), QStringLiteral("UserID"), QStringLiteral("TST"));
        dialogs = Scripted::install();
        // Each test starts with a desktop that accepts. The failure cases reinstall one that
        // refuses.
        useDesktop(false);
        // Called after the help path, the dialogs and the desktop are in place, since an F1 press
        // relies on all three.
        installHelpKey();
    }
    void TearDown() override
    {
        // Puts back logging dialogs and removes the recording desktop, so no later code reaches
        // the scripted answers or pushes into this fixture's vector after it is gone.
        platform::Dialogs::install(std::make_unique<platform::LoggingDialogs>());
        platform::DesktopServices::install(nullptr);
        state.reset();
    }
    void useDesktop(bool refuse)
    {
        platform::DesktopServices::install(std::make_unique<RecordingDesktop>(&opened, refuse));
    }
    // Builds the expected address the same way for every test. For example, page("Main.html") is
    // the file URL of HelpDir/Main.html.
    static QUrl page(const char* name)
    {
        return QUrl::fromLocalFile(QDir(HelpDir).filePath(QString::fromLatin1(name)));
    }
    // F1 where the user's focus is in the window.
    static void pressF1(QWidget* window)
    {
        // Sends the key to the focused child when there is one, as a real key press would arrive,
        // and falls back to the window itself.
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(target, Qt::Key_F1);
    }
};

TEST_F(HelpKeyTest, F1InAWindowOpensThatWindowsPage)
{
    // Stores a note in the temporary data folder. Its key opens the window for the first case.
    const QString noteKey = pinwell::testing::storeNote(dir.path(), "Some text", 100, 1);
    const struct
    {
        const char* what;
        std::function<QWidget*()> make;
        const char* page;
    } cases[] = {
        {"note window",
         [&]() -> QWidget* { return pinwell::testing::openNoteWindow(noteKey, "0"); }, "Main.html"},
        {"Manage notes",
         [&]() -> QWidget* { return new manage::ManageNotes(manage::ManageServices{}, settings); },
         "ManageNotes.html"},
        {"options window", [&]() -> QWidget* { return new options::UserOptions(settings, {}); },
         "UserOptions.html"},
        // Shares the options window's name; its class tells it apart.
        {"first-run window", [&]() -> QWidget* { return new FirstRunWindow(settings); },
         "FirstRun.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the size check counts only this window's request.
        opened.clear();
        // The unique_ptr deletes the window at the end of each iteration, so the next case starts
        // without it.
        std::unique_ptr<QWidget> window(c.make());
        ASSERT_NE(window, nullptr);
        window->show();
        window->activateWindow();
        // Lets the show and activation settle, so focusWidget() is current before F1 is sent.
        QCoreApplication::processEvents();
        pressF1(window.get());
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened.front(), page(c.page));
        // The success path raises no dialog at all.
        EXPECT_TRUE(dialogs->calls().empty());
    }
}

// A dialog without a page of its own (a message, a file dialog) belongs to
// the window it was opened over.
TEST_F(HelpKeyTest, AnUnnamedDialogGivesItsOwnersPage)
{
    const QString noteKey = pinwell::testing::storeNote(dir.path(), "Some text", 100, 1);
    std::unique_ptr<QWidget> note(pinwell::testing::openNoteWindow(noteKey, "0"));
    ASSERT_NE(note, nullptr);
    // The dialog is parented to the note window and is freed with it. It has no page of its own,
    // so F1 pressed in it must resolve to the note window's Main.html.
    auto* question = new QDialog(note.get());
    question->show();
    QCoreApplication::processEvents();
    pressF1(question);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), page("Main.html"));
}

// The Help button of the options window as the program wires it.
TEST_F(HelpKeyTest, TheOptionsWindowsHelpButtonOpensItsPage)
{
    bool clicked = false;
    QTimer poll;
    poll.setInterval(20);
    // The timer's ticks can only run while options() is running its own event loop. The poll
    // clicks Help once, then closes the window so that call returns.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* options = qobject_cast<options::UserOptions*>(w);
            if (!options || !options->isVisible())
                continue;
            auto* help = options->findChild<QPushButton*>(QStringLiteral("help"));
            if (help && !clicked) {
                EXPECT_TRUE(help->isEnabled());
                help->click();
                clicked = true;
            }
            // Runs on every tick that finds the window visible, including the tick that clicked
            // Help.
            options->reject();
        }
    });
    poll.start();
    app::controlServices().options();
    poll.stop();
    ASSERT_TRUE(clicked);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), page("UserOptions.html"));
}

TEST_F(HelpKeyTest, MissingHelpOrNoBrowserIsSaidInTheErrorWindow)
{
    const struct
    {
        const char* what;
        QString helpFilePath;
        bool desktopRefuses;
        // 0 when the page file is missing, because no address reaches the desktop; 1 when the
        // desktop is asked but refuses.
        size_t asked; // addresses handed to the desktop
    } cases[] = {
        {"no help folder", dir.filePath(QStringLiteral("gone/index.html")), false, 0},
        {"no program for the page", QDir(HelpDir).filePath(QStringLiteral("index.html")), true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        opened.clear();
        // Cleared per case, so the single error counted belongs to this case only.
        dialogs->clear();
        state.HelpFilePath = c.helpFilePath;
        useDesktop(c.desktopRefuses);
        // A stack window, destroyed at the end of each iteration before the next case changes the
        // help path.
        options::UserOptions window(settings, {});
        window.show();
        QCoreApplication::processEvents();
        pressF1(&window);
        EXPECT_EQ(opened.size(), c.asked);
        const auto errors = dialogs->calls(Scripted::Kind::GeneralError);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors.front().title, QStringLiteral("Help"));
    }
}

} // namespace
