// The tray menu as data: its entries in order with their choice numbers and
// commands, the notes submenu with its subject groups, shortcut texts,
// greyed entries, pictures, and finding an entry by number or command.
#include "control/TrayMenuModel.h"

#include "core/ProgramState.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::control;

namespace {

using Note = NotesMenuModel::Entry;

class TrayMenuModelTest : public ::testing::Test
{
protected:
    // Resets the shared program state, then fills the translation list with "M1" to "M300", so
    // each text in a built menu shows which numbered message it is.
    void SetUp() override
    {
        ProgramState::instance().reset();
        QStringList& t = ProgramState::instance().Translations;
        for (int n = 1; n <= 300; ++n)
            t << QStringLiteral("M%1").arg(n);
    }
    // Reset again so the fake texts don't reach other tests that use the same singleton.
    void TearDown() override { ProgramState::instance().reset(); }
};

// Short command names for the shape strings; "?" covers a value outside the listed commands.
const char* name(TrayCommand c)
{
    switch (c) {
    case TrayCommand::NewNote:
        return "New";
    case TrayCommand::OpenNotes:
        return "Open";
    case TrayCommand::FindNotes:
        return "Find";
    case TrayCommand::CloseNotes:
        return "Close";
    case TrayCommand::TileNotes:
        return "Tile";
    case TrayCommand::ShowNotes:
        return "Show";
    case TrayCommand::HideNotes:
        return "Hide";
    case TrayCommand::OpenNote:
        return "Note";
    case TrayCommand::ManageNotes:
        return "Manage";
    case TrayCommand::ClipboardLog:
        return "Clipboard";
    case TrayCommand::Options:
        return "Options";
    case TrayCommand::DefaultFont:
        return "Font";
    case TrayCommand::About:
        return "About";
    case TrayCommand::Exit:
        return "Exit";
    }
    return "?";
}

// The menu's shape: "number:command", "(shortcut)" when it has one, "!" when
// greyed, "=key 'text'" for a note; "-" for separators, "text[...]" for
// submenus.
QString shape(const std::vector<TrayMenuEntry>& menu)
{
    QStringList parts;
    for (const TrayMenuEntry& e : menu) {
        switch (e.kind) {
        case TrayMenuEntry::Kind::Separator:
            parts << QStringLiteral("-");
            break;
        case TrayMenuEntry::Kind::Submenu:
            // Submenus are shaped recursively, their entries inside brackets after the submenu's
            // text.
            parts << e.text + QLatin1Char('[') + shape(e.children) + QLatin1Char(']');
            break;
        case TrayMenuEntry::Kind::Command: {
            QString s = QStringLiteral("%1:%2").arg(e.number).arg(QLatin1String(name(e.command)));
            if (!e.shortcut.isEmpty())
                s += QLatin1Char('(') + e.shortcut + QLatin1Char(')');
            if (!e.enabled)
                s += QLatin1Char('!');
            if (e.command == TrayCommand::OpenNote)
                s += QLatin1Char('=') + e.noteKey + QStringLiteral(" '") + e.text +
                     QLatin1Char('\'');
            parts << s;
            break;
        }
        }
    }
    return parts.join(QLatin1Char(' '));
}

// Input to buildTrayMenu and the expected shape. keys holds six hot-key texts by position, and an
// empty text shows no shortcut; commands in unavailable come out greyed.
struct Case
{
    const char* what;
    std::vector<Note> notes;
    std::array<QString, 6> keys;
    std::vector<TrayCommand> unavailable;
    const char* expected;
};

} // namespace

TEST_F(TrayMenuModelTest, EntriesNumbersCommandsShortcutsAndGreyedItems)
{
    // By the expected shapes the six positions are New, Open, Manage, Find, Hide and Show: in the
    // third case the fifth text, "+H", appears on Hide.
    const std::array<QString, 6> allKeys = {
        QStringLiteral("Ctrl+Alt+N"), QStringLiteral("Ctrl+Alt+O"), QStringLiteral("Ctrl+Alt+M"),
        QStringLiteral("Ctrl+Alt+F"), QStringLiteral("Ctrl+Alt+H"), QStringLiteral("Ctrl+Alt+U")};
    const std::vector<TrayCommand> later = {TrayCommand::FindNotes, TrayCommand::ManageNotes,
                                            TrayCommand::ClipboardLog, TrayCommand::Options,
                                            TrayCommand::About};
    // Notes take the numbers after Hide (7), so every entry from Manage on shifts by the note
    // count: with no notes Manage is 8 and Exit 13, with three notes 11 and 16. Clipboard shows
    // Ctrl+Alt+P in every case, even with no keys given. An ampersand in a subject or note text is
    // doubled, as Qt menus show "&&" as one literal "&". Each group becomes a submenu named by its
    // subject.
    const Case cases[] = {
        {"no notes, no hot keys, every window there",
         {},
         {},
         {},
         "1:New - 2:Open 3:Find 4:Close 5:Tile - 6:Show 7:Hide - M188[] 8:Manage - "
         "9:Clipboard(Ctrl+Alt+P) - 10:Options 11:Font - 12:About - 13:Exit"},
        {"notes grouped by subject, every hot key, the later windows missing",
         {{Note::OpenGroup, QStringLiteral("Fish & chips"), {}},
          {Note::Note, QStringLiteral("Cod & co"), QStringLiteral("k1")},
          {Note::Note, QStringLiteral("Milk ..."), QStringLiteral("k2")},
          {Note::CloseGroup, {}, {}},
          {Note::OpenGroup, QStringLiteral("Work"), {}},
          {Note::Note, QStringLiteral("Beta"), QStringLiteral("k3")},
          {Note::CloseGroup, {}, {}}},
         allKeys,
         later,
         "1:New(Ctrl+Alt+N) - 2:Open(Ctrl+Alt+O) 3:Find(Ctrl+Alt+F)! 4:Close 5:Tile - "
         "6:Show(Ctrl+Alt+U) 7:Hide(Ctrl+Alt+H) - "
         "M188[Fish && chips[8:Note=k1 'Cod && co' 9:Note=k2 'Milk ...'] "
         "Work[10:Note=k3 'Beta']] 11:Manage(Ctrl+Alt+M)! - 12:Clipboard(Ctrl+Alt+P)! - "
         "13:Options! 14:Font - 15:About! - 16:Exit"},
        {"notes without groups, some hot keys not registered",
         {{Note::Note, QStringLiteral("Alpha"), QStringLiteral("a")},
          {Note::Note, QStringLiteral("Beta"), QStringLiteral("b")}},
         {QStringLiteral("Ctrl+Alt+N"), {}, {}, {}, QStringLiteral("+H"), {}},
         {TrayCommand::About},
         "1:New(Ctrl+Alt+N) - 2:Open 3:Find 4:Close 5:Tile - 6:Show 7:Hide(+H) - "
         "M188[8:Note=a 'Alpha' 9:Note=b 'Beta'] 10:Manage - 11:Clipboard(Ctrl+Alt+P) - "
         "12:Options 13:Font - 14:About! - 15:Exit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto menu = buildTrayMenu({c.notes, c.keys, c.unavailable});
        EXPECT_EQ(shape(menu), QString::fromLatin1(c.expected));
    }
}

TEST_F(TrayMenuModelTest, TextsAndPictures)
{
    const auto menu =
        buildTrayMenu({{{Note::Note, QStringLiteral("A note"), QStringLiteral("k")}}, {}, {}});
    // Expected text per entry number in a menu with one note; 8 is the note and is checked below.
    // About, at 13, adds " Pinwell" after its message.
    const std::pair<int, const char*> texts[] = {
        {1, "M22"},   {2, "M163"},        {3, "M50"},  {4, "M183"},  {5, "M187"},
        {6, "M239"},  {7, "M240"},        {9, "M72"},  {10, "M259"}, {11, "M142"},
        {12, "M189"}, {13, "M1 Pinwell"}, {14, "M190"}};
    for (const auto& [number, text] : texts) {
        const TrayMenuEntry* e = findTrayMenuEntry(menu, number);
        ASSERT_NE(e, nullptr) << number;
        EXPECT_EQ(e->text, QString::fromLatin1(text)) << number;
        // Every command has its picture; the notes have none.
        EXPECT_FALSE(e->picture.isEmpty()) << number;
    }
    // The note entry carries no picture, unlike every command checked above.
    const TrayMenuEntry* note = findTrayMenuEntry(menu, 8);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->picture.isEmpty());
    // The notes submenu has no number, so it is found by kind instead.
    const auto notes = std::find_if(menu.begin(), menu.end(), [](const TrayMenuEntry& e) {
        return e.kind == TrayMenuEntry::Kind::Submenu;
    });
    ASSERT_NE(notes, menu.end());
    EXPECT_EQ(notes->picture, QStringLiteral("nteact.ico"));
}

TEST_F(TrayMenuModelTest, FindsEntriesByNumberAndByCommand)
{
    // One subject group with two notes gives 13 commands plus 2 notes, numbered 1 to 15.
    const auto menu = buildTrayMenu({{{Note::OpenGroup, QStringLiteral("S"), {}},
                                      {Note::Note, QStringLiteral("One"), QStringLiteral("k1")},
                                      {Note::Note, QStringLiteral("Two"), QStringLiteral("k2")},
                                      {Note::CloseGroup, {}, {}}},
                                     {},
                                     {}});
    // Every number from 1 to N + 13 names one entry, and nothing else does.
    for (int number = 1; number <= 15; ++number) {
        const TrayMenuEntry* e = findTrayMenuEntry(menu, number);
        ASSERT_NE(e, nullptr) << number;
        EXPECT_EQ(e->number, number);
    }
    EXPECT_EQ(findTrayMenuEntry(menu, 0), nullptr);
    EXPECT_EQ(findTrayMenuEntry(menu, 16), nullptr);
    // 8 and 9 are the notes in the order given, so 9 carries the second key.
    EXPECT_EQ(findTrayMenuEntry(menu, 9)->noteKey, QStringLiteral("k2"));

    // Looking up by command goes into the submenu and returns the first match, the note with k1.
    EXPECT_EQ(findTrayMenuEntry(menu, TrayCommand::OpenNote)->noteKey, QStringLiteral("k1"));
    EXPECT_EQ(findTrayMenuEntry(menu, TrayCommand::ManageNotes)->number, 10);
    EXPECT_EQ(findTrayMenuEntry(menu, TrayCommand::Exit)->number, 15);

    // A menu from empty input has no notes, hence no OpenNote entry, and the fixed entries keep
    // the numbers of the first case above.
    const auto empty = buildTrayMenu({});
    EXPECT_EQ(findTrayMenuEntry(empty, TrayCommand::OpenNote), nullptr);
    EXPECT_EQ(findTrayMenuEntry(empty, TrayCommand::DefaultFont)->number, 11);
}
