// A protected note asks for its password without stopping the control
// window: alarms, hot keys, the tray menu and the attachment scan go on while
// the prompt is up, the prompt belongs to its note alone, and a refused note
// attached to a window on the screen is not asked for again until that
// window has gone.
#include "ControlWindowFixture.h"
#include "NoteTestHelpers.h"
#include "control/ControlEvents.h"
#include "control/widgets/TrayMenu.h"
#include "notes/widgets/GetPasswordWindow.h"
#include "support/WarningGuard.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace pinwell;
using namespace pinwell::testing;
using notes::GetPasswordWindow;

namespace {

constexpr const char* Ledger = "Ledger - Calc";

class NotePasswordPromptTest : public ControlWindowFixture
{
protected:
    void TearDown() override
    {
        for (const QString& message : offscreenLimits.messages())
            EXPECT_TRUE(message.startsWith(QLatin1String("This plugin does not support")))
                << message.toStdString();
        ControlWindowFixture::TearDown();
    }

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            window->tick();
        deliver();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The password prompts on the screen.
    static std::vector<GetPasswordWindow*> prompts()
    {
        std::vector<GetPasswordWindow*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<GetPasswordWindow*>(w); p && p->isVisible())
                out.push_back(p);
        return out;
    }
    static void answer(GetPasswordWindow* prompt, const char* typed)
    {
        QTest::keyClicks(prompt->passwordEntry(), QString::fromLatin1(typed));
        QTest::mouseClick(prompt->okButton(), Qt::LeftButton);
    }

    // The offscreen platform cannot pass a dialog's size hints on and says
    // so; anything else Qt warns about fails the test.
    ExpectWarnings offscreenLimits;
};

// The ways a protected note comes to ask for its password.
enum class Ask { TrayMenu, TrayDoubleClick, Alarm, AttachmentScan };

struct AskCase
{
    const char* what;
    Ask ask;
    int mode; // the mode the note opens in once the password is given
};

void PrintTo(const AskCase& c, std::ostream* os)
{
    *os << c.what;
}

class PromptRouteTest : public NotePasswordPromptTest, public ::testing::WithParamInterface<AskCase>
{
protected:
    QString locked;
    // Asks for the protected note the way the case says.
    void ask()
    {
        switch (GetParam().ask) {
        case Ask::TrayMenu:
            window->runMenuChoice(control::TrayCommand::OpenNote, locked);
            deliver();
            break;
        case Ask::TrayDoubleClick:
            platform::WindowRegistry::instance().post(window->windowId(),
                                                      control::ControlEvent::TrayDoubleClick);
            deliver();
            break;
        case Ask::Alarm:
            ticks(1); // the per-minute check at the first tick
            break;
        case Ask::AttachmentScan:
            ticks(EntryWindowScanTicks);
            break;
        }
    }
    static constexpr int EntryWindowScanTicks = control::ControlCommands::TicksPerScan;
};

TEST_P(PromptRouteTest, WhileTheNoteAsksForItsPasswordTheControlWindowGoesOn)
{
    const AskCase& c = GetParam();
    settings.writeNumber(QString(), QStringLiteral("TaskOpenLast"), 1); // the latest note
    const QString due =
        addNote({.title = "Due at 10:01", .warnDate = Today, .warnTime = hm(10, 1)});
    locked = addNote(
        {.title = "Locked",
         .password = "pw",
         .warnDate = c.ask == Ask::Alarm ? Today : 0,
         .warnTime = c.ask == Ask::Alarm ? hm(9, 0) : 0,
         .attachment = c.ask == Ask::AttachmentScan ? QString::fromLatin1(Ledger) : QString(),
         .entryDate = Today - 1});
    start();
    desktop->windows = {{1, QStringLiteral("Desktop"), true, 1},
                        {2, QString::fromLatin1(Ledger), true, 10}};
    if (c.ask != Ask::Alarm)
        ticks(1);
    ask();

    ASSERT_EQ(prompts().size(), 1u);
    GetPasswordWindow* prompt = prompts().front();
    NoteWindow* note = qobject_cast<NoteWindow*>(prompt->parentWidget());
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(prompt->windowModality(), Qt::WindowModal); // its note's, nobody else's
    EXPECT_FALSE(note->isVisible());                      // nothing shows before the password
    EXPECT_FALSE(window->commands().isBusy());
    EXPECT_TRUE(openKeys().isEmpty());
    ASSERT_EQ(state.OpeningNotes.size(), 1u);
    EXPECT_EQ(state.OpeningNotes.front().noteId, locked);

    // Asked for again, the note brings its prompt forward rather than a
    // second one, also when another window of the program asks for it.
    ask();
    ticks(2 * control::ControlCommands::TicksPerScan);
    EXPECT_EQ(prompts(), std::vector<GetPasswordWindow*>{prompt});
    auto* second = new NoteWindow(NoteMode::Normal, *NoteArgument::parse(locked));
    EXPECT_EQ(second->open(), NoteWindow::Opening::Refused);
    delete second;
    EXPECT_EQ(prompts(), std::vector<GetPasswordWindow*>{prompt});

    // A due alarm opens its note at once.
    setClock(Today, hm(10, 1));
    ticks(1);
    ASSERT_NE(noteWindow(due), nullptr);
    EXPECT_EQ(noteWindow(due)->mode(), NoteMode::AlarmDue);
    EXPECT_EQ(prompts(), std::vector<GetPasswordWindow*>{prompt}); // the locked alarm asks once

    // A hot key acts at once: a new note.
    const size_t before = noteWindows().size();
    keys->press(1);
    deliver();
    EXPECT_EQ(noteWindows().size(), before + 1);

    // The tray menu opens.
    platform::WindowRegistry::instance().post(window->windowId(),
                                              control::ControlEvent::TrayRightClick);
    deliver();
    ASSERT_NE(window->trayMenu(), nullptr);
    EXPECT_TRUE(window->trayMenu()->isVisible());
    window->trayMenu()->close();
    deliver();

    // The right password opens the note, in the mode it was asked for in.
    answer(prompt, "PW");
    deliver();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(prompts().empty());
    EXPECT_TRUE(state.OpeningNotes.empty());
    NoteWindow* opened = noteWindow(locked);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened, note);
    EXPECT_EQ(int(opened->mode()), c.mode);
    EXPECT_TRUE(dialogs->calls().empty()); // no "open in another window" on the way
}

const AskCase askCases[] = {
    {"chosen in the tray menu", Ask::TrayMenu, 0},
    {"the latest note, by a tray double click", Ask::TrayDoubleClick, 0},
    {"its alarm is due", Ask::Alarm, 1},
    {"its window is on the screen", Ask::AttachmentScan, 0},
};

INSTANTIATE_TEST_SUITE_P(NotePassword, PromptRouteTest, ::testing::ValuesIn(askCases));

TEST_F(NotePasswordPromptTest, ARefusedAttachedNoteIsAskedForAgainOnlyWhenItsWindowComesBack)
{
    const QString locked =
        addNote({.title = "Ledger", .password = "pw", .attachment = QString::fromLatin1(Ledger)});
    start();
    ticks(1); // lists the attached notes
    const platform::DesktopWindow other{1, QStringLiteral("Desktop"), true, 1};
    const platform::DesktopWindow ledger{2, QString::fromLatin1(Ledger), true, 10};
    desktop->windows = {other, ledger};
    const int scan = control::ControlCommands::TicksPerScan;

    const struct
    {
        const char* what;
        void (*refuse)(GetPasswordWindow*);
    } refusals[] = {
        {"Cancel",
         [](GetPasswordWindow* p) { QTest::mouseClick(p->cancelButton(), Qt::LeftButton); }},
        {"a wrong password", [](GetPasswordWindow* p) { answer(p, "guess"); }},
        {"Escape",
         [](GetPasswordWindow* p) { QTest::keyClick(p->passwordEntry(), Qt::Key_Escape); }},
        {"the close box", [](GetPasswordWindow* p) { p->close(); }},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        ticks(scan);
        ASSERT_EQ(prompts().size(), 1u);
        r.refuse(prompts().front());
        ticks(1);
        EXPECT_TRUE(prompts().empty());
        EXPECT_TRUE(openKeys().isEmpty());
        EXPECT_TRUE(state.OpeningNotes.empty());
        EXPECT_EQ(state.DismissedAttachments, QStringList{QString::fromLatin1(Ledger)});

        // Not asked for again while its window stays.
        ticks(3 * scan);
        EXPECT_TRUE(prompts().empty());

        // Its window goes, and the next time it shows the note asks again.
        desktop->windows = {other};
        ticks(scan);
        EXPECT_TRUE(state.DismissedAttachments.isEmpty());
        desktop->windows = {other, ledger};
    }
    ticks(scan);
    ASSERT_EQ(prompts().size(), 1u);
    answer(prompts().front(), "pw");
    ticks(1);
    EXPECT_EQ(openKeys(), QStringList{locked});
    // Refusals write nothing.
    const auto stored = loadNote(dataDir, locked);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->CHANGEDATE, 0);
}

TEST_F(NotePasswordPromptTest, ExitWhileANoteAsksForItsPasswordEndsItUnopened)
{
    const QString locked = addNote({.title = "Locked", .text = "kept", .password = "pw"});
    start();
    ticks(1);
    window->runMenuChoice(control::TrayCommand::OpenNote, locked);
    deliver();
    ASSERT_EQ(prompts().size(), 1u);

    window->exitApplication();
    ticks(1); // closes the notes
    EXPECT_TRUE(prompts().empty());
    EXPECT_TRUE(state.OpeningNotes.empty());
    EXPECT_TRUE(noteWindows().empty());
    ticks(1); // and then the control window
    EXPECT_TRUE(window->isFinished());
    const auto stored = loadNote(dataDir, locked);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->NOTETEXT, QByteArray("kept"));
    EXPECT_EQ(stored->CHANGEDATE, 0); // never opened, so never saved
}

} // namespace
