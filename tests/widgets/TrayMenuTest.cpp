// The tray menu as the control window shows it: its items in order with
// pictures, shortcut texts and choice numbers, the notes submenu, what each
// choice does, the default font item, and the click that closed the menu.
#include "control/widgets/TrayMenu.h"

#include "ControlWindowFixture.h"

#include <QAction>
#include <QMenu>
#include <QScreen>

using namespace pinwell;
using namespace pinwell::testing;

namespace {

class TrayMenuTest : public ControlWindowFixture
{
protected:
    static void flushDeletes()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A right click on the tray icon; by default after the ticks that clear
    // the flag an earlier menu left.
    TrayMenu* showMenu(bool clearSkip = true)
    {
        flushDeletes();
        if (clearSkip) {
            // Both ticks run first because a set skipRightClick makes RightClickAction swallow the
            // click and show no menu, as TheClickThatClosedTheMenuDoesNotOpenItAgain shows.
            window->tick();
            window->tick();
        }
        // RightClickAction is the command a right click on the tray icon runs; deliver() then lets
        // the events it queued run, so the menu exists before trayMenu() is read.
        window->commands().RightClickAction();
        deliver();
        TrayMenu* menu = window->trayMenu();
        // The check is non-fatal because ASSERT_* only compiles in functions returning void;
        // callers that need the menu assert on the returned pointer themselves.
        EXPECT_NE(menu, nullptr);
        return menu;
    }
    // Chooses an item as the user would and lets the choice run.
    void choose(TrayMenu* menu, int choice)
    {
        QAction* a = menu->actionFor(choice);
        // An ASSERT in this void helper returns only from choose, not from the test, so the
        // caller's later expectations still run and fail on their own.
        ASSERT_NE(a, nullptr) << choice;
        ASSERT_TRUE(a->isEnabled()) << choice;
        // The menu is hidden first, as a real pick closes it before the item's action fires;
        // deliver() then runs what the choice queued.
        menu->hide();
        a->trigger();
        deliver();
    }
    // Each line: "text|shortcut|number|enabled|has picture", separators "-",
    // submenus "> title".
    static QStringList layout(const QMenu* menu)
    {
        QStringList out;
        for (const QAction* a : menu->actions()) {
            if (a->isSeparator()) {
                out << QStringLiteral("-");
            } else if (a->menu()) {
                out << QStringLiteral("> ") + a->text();
            } else {
                // Label and shortcut text share one string, split by a tab as Qt menus do for the
                // shortcut column; value() gives an empty string where there is no tab, so "Close
                // All Notes" comes out as "Close All Notes||4|1|1".
                const QStringList parts = a->text().split(QLatin1Char('\t'));
                out << QStringLiteral("%1|%2|%3|%4|%5")
                           .arg(parts.value(0), parts.value(1))
                           .arg(a->data().toInt())
                           .arg(a->isEnabled() ? 1 : 0)
                           .arg(a->icon().isNull() ? 0 : 1);
            }
        }
        return out;
    }
};

} // namespace

// Four notes are added but the filed one is left out, so noteCount is 3 and the notes take choices
// 8 to 10. Every item after the notes submenu is shifted by that count: Manage Notes is 11 (8 + 3)
// and Exit is 16.
TEST_F(TrayMenuTest, ItemsInOrderWithNotesGroupedBySubject)
{
    addNote({.title = "Beta", .subject = "B"});
    addNote({.title = "Fish & chips", .subject = "A"});
    addNote({.title = "Untitled Note", .text = "Remember the milk", .subject = "A"});
    addNote({.title = "Filed", .filed = 1, .subject = "A"});
    start();
    TrayMenu* menu = showMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->noteCount(), 3);
    EXPECT_EQ(layout(menu), (QStringList{QStringLiteral("Create Note|Ctrl+Alt+N|1|1|1"),
                                         QStringLiteral("-"),
                                         QStringLiteral("Open All Notes|Ctrl+Alt+O|2|1|1"),
                                         QStringLiteral("Find Notes|Ctrl+Alt+F|3|1|1"),
                                         QStringLiteral("Close All Notes||4|1|1"),
                                         QStringLiteral("Tile Notes||5|1|1"),
                                         QStringLiteral("-"),
                                         QStringLiteral("Show All Notes|Ctrl+Alt+U|6|1|1"),
                                         QStringLiteral("Hide All Notes|Ctrl+Alt+H|7|1|1"),
                                         QStringLiteral("-"),
                                         QStringLiteral("> Active Notes"),
                                         QStringLiteral("Manage Notes|Ctrl+Alt+M|11|1|1"),
                                         QStringLiteral("-"),
                                         QStringLiteral("Clipboard Manager|Ctrl+Alt+P|12|1|1"),
                                         QStringLiteral("-"),
                                         QStringLiteral("Options||13|1|1"),
                                         QStringLiteral("Choose Font||14|1|1"),
                                         QStringLiteral("-"),
                                         QStringLiteral("About Pinwell||15|1|1"),
                                         QStringLiteral("-"),
                                         QStringLiteral("Exit||16|1|1")}));

    const QMenu* notes = menu->findChild<QMenu*>(QStringLiteral("NotesMenu"));
    ASSERT_NE(notes, nullptr);
    EXPECT_FALSE(notes->icon().isNull());
    EXPECT_EQ(layout(notes), (QStringList{QStringLiteral("> A"), QStringLiteral("> B")}));
    // Subjects come out as A then B and notes are numbered in that order, so A's notes get 8 and 9
    // and Beta gets 10, although Beta was added first; "&&" is how Qt writes a literal ampersand,
    // since a single & marks a mnemonic.
    const QList<QAction*> groups = notes->actions();
    // "&" is shown as typed; the untitled note by the start of its text.
    EXPECT_EQ(layout(groups[0]->menu()),
              (QStringList{QStringLiteral("Fish && chips||8|1|0"),
                           QStringLiteral("Remember the milk ...||9|1|0")}));
    EXPECT_EQ(layout(groups[1]->menu()), QStringList{QStringLiteral("Beta||10|1|0")});
    menu->close();
}

// With SortNotes=1 the submenu holds the notes themselves in title order, so Alpha (8) comes
// before Beta (9), and choosing 9 must open Beta's key.
TEST_F(TrayMenuTest, SortNotesListsTheNotesWithoutGroupsAndChoosingOneOpensIt)
{
    settings.writeNumber(QString(), QStringLiteral("SortNotes"), 1);
    const QString beta = addNote({.title = "Beta", .subject = "B"});
    addNote({.title = "Alpha", .subject = "A"});
    start();
    TrayMenu* menu = showMenu();
    const QMenu* notes = menu->findChild<QMenu*>(QStringLiteral("NotesMenu"));
    EXPECT_EQ(layout(notes),
              (QStringList{QStringLiteral("Alpha||8|1|0"), QStringLiteral("Beta||9|1|0")}));
    choose(menu, 9);
    EXPECT_EQ(openKeys(), QStringList{beta});
    // A close through a choice leaves the same skip flag set that a close by an outside click
    // leaves.
    EXPECT_EQ(window->commands().skipRightClick(), 1);
}

TEST_F(TrayMenuTest, WithoutHotKeysTheMenuShowsNoShortcutsButTheClipboardLogs)
{
    settings.writeNumber(QString(), QStringLiteral("NOHotKey"), 1);
    start();
    TrayMenu* menu = showMenu();
    for (int choice : {1, 2, 3, 6, 7, menu->manageChoice()})
        EXPECT_FALSE(menu->actionFor(choice)->text().contains(QLatin1Char('\t'))) << choice;
    EXPECT_TRUE(menu->actionFor(menu->clipboardLogChoice())
                    ->text()
                    .endsWith(QLatin1String("\tCtrl+Alt+P")));
    menu->close();
}

TEST_F(TrayMenuTest, TheFontItemAsksForTheDisplayFontAndKeepsTheFourValues)
{
    addNote({.subject = "A"});
    addNote({.subject = "A"});
    addNote({.subject = "B"});
    settings.write(QString(), QStringLiteral("FontFace"), QStringLiteral("Serif"));
    settings.writeNumber(QString(), QStringLiteral("FontSize"), 10);
    settings.writeNumber(QString(), QStringLiteral("FontColor"), 0x0000FF);
    settings.writeNumber(QString(), QStringLiteral("FontStyle"), 400);
    start();
    TrayMenu* menu = showMenu();
    // With N notes the font item is N + 11; here that is 14, matching Choose Font in the first
    // test's layout.
    ASSERT_EQ(menu->fontChoice(), 14); // N + 11 with three notes

    // Cancelled: nothing is written.
    dialogs->answerFont(std::nullopt);
    // The cancelled pick still records one font dialog, titled and seeded with the stored face,
    // and leaves FontFace unchanged.
    choose(menu, 14);
    auto fonts = dialogs->calls(platform::testing::ScriptedDialogs::Kind::Font);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0].title, QStringLiteral("Choose Display Font"));
    EXPECT_EQ(fonts[0].text, QStringLiteral("Serif"));
    EXPECT_EQ(settings.read(QString(), QStringLiteral("FontFace")), QStringLiteral("Serif"));

    dialogs->answerFont(
        platform::Dialogs::FontChoice{QStringLiteral("Sans"), 12, 0xFF0000, 700 | 0x1000});
    // runMenuChoice runs the font routine without the menu; the dialog's four fields are stored as
    // given, the style as the combined 700 | 0x1000.
    window->runMenuChoice(control::TrayCommand::DefaultFont, QString());
    EXPECT_EQ(settings.read(QString(), QStringLiteral("FontFace")), QStringLiteral("Sans"));
    EXPECT_EQ(settings.readInt(QString(), QStringLiteral("FontSize")), 12);
    EXPECT_EQ(settings.readInt(QString(), QStringLiteral("FontColor")), 0xFF0000);
    EXPECT_EQ(settings.readInt(QString(), QStringLiteral("FontStyle")), 700 | 0x1000);
}

TEST_F(TrayMenuTest, TheCommandItemsRunTheirRoutinesAndExitClosesEverything)
{
    addNote({.skipOnOpen = 1});
    start();
    choose(showMenu(), TrayMenu::NewNote);
    EXPECT_EQ(noteWindows().size(), 1u);
    choose(showMenu(), TrayMenu::OpenNotes);
    EXPECT_EQ(noteWindows().size(), 2u);
    choose(showMenu(), TrayMenu::HideNotes);
    EXPECT_TRUE(noteWindows().empty());
    choose(showMenu(), TrayMenu::ShowNotes);
    EXPECT_EQ(noteWindows().size(), 2u);
    choose(showMenu(), TrayMenu::CloseNotes);
    EXPECT_TRUE(noteWindows().empty());

    TrayMenu* menu = showMenu();
    choose(menu, menu->exitChoice());
    EXPECT_EQ(window->mode(), EntryWindow::CloseNotes);
}

TEST_F(TrayMenuTest, TheClickThatClosedTheMenuDoesNotOpenItAgain)
{
    start();
    TrayMenu* menu = showMenu();
    menu->close(); // closed by a click outside, on the tray icon
    deliver();
    flushDeletes();
    EXPECT_EQ(window->commands().skipRightClick(), 1);

    // The click that closed the menu arrives afterwards as its own event; with the flag set it
    // opens nothing and resets the flag to 0.
    window->commands().RightClickAction(); // that click's own event
    deliver();
    EXPECT_EQ(window->trayMenu(), nullptr);
    EXPECT_EQ(window->commands().skipRightClick(), 0);
    ASSERT_NE(showMenu(false), nullptr); // the next click shows it

    // A tick clears a flag left behind.
    window->trayMenu()->close();
    EXPECT_EQ(window->commands().skipRightClick(), 1);
    window->tick();
    EXPECT_EQ(window->commands().skipRightClick(), 0);
}

TEST_F(TrayMenuTest, PopupSkipOpensTheMenuAtTheBottomRightOfTheDesktop)
{
    // The expectations below place the right edge within 2 px of the screen's right edge and the
    // bottom 23 to 25 px above the screen's bottom.
    settings.writeNumber(QString(), QStringLiteral("PopupSkip"), 1);
    start();
    TrayMenu* menu = showMenu();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_GE(menu->geometry().right(), screen.right() - 2);
    EXPECT_LE(menu->geometry().bottom(), screen.bottom() - 23);
    EXPECT_GE(menu->geometry().bottom(), screen.bottom() - 23 - 2);
    menu->close();
}
