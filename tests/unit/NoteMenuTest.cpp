// The note menu: entries, numbers, separators, check marks, greyed entries
// and escaping of what the user typed.
#include "notes/NoteMenu.h"

#include "core/ProgramState.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::notes;

namespace {

// Each test starts from a reset program state whose translation list holds 300 texts "M1" to
// "M300", so the text "Mn" on an entry shows that it took translation n.
class NoteMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ProgramState::instance().reset();
        QStringList& t = ProgramState::instance().Translations;
        for (int n = 1; n <= 300; ++n)
            t << QStringLiteral("M%1").arg(n);
        // These two texts carry '&' so that the tests can see which mnemonic survives once they
        // appear in entries 19 and 20.
        t[225 - 1] = QStringLiteral("&New");
        t[219 - 1] = QStringLiteral("&Time Slips");
    }
    // The program state is a shared singleton, so resetting it here keeps the filled translation
    // list out of later tests.
    void TearDown() override { ProgramState::instance().reset(); }
};

// The menu's shape: numbers, "-" for separators, "[...]" for submenus.
QString shape(const std::vector<MenuEntry>& menu)
{
    // Writes the entries in order, with each submenu in brackets; the default colour submenu
    // prints as "[9 10 11 12 13 14 15]". Separators and submenus print no number of their own.
    QStringList parts;
    for (const MenuEntry& e : menu) {
        if (e.kind == MenuEntry::Kind::Separator)
            parts << QStringLiteral("-");
        else if (e.kind == MenuEntry::Kind::Submenu)
            parts << QLatin1Char('[') + shape(e.children) + QLatin1Char(']');
        else
            parts << QString::number(e.number);
    }
    return parts.join(QLatin1Char(' '));
}

const MenuEntry& entry(const std::vector<MenuEntry>& menu, int number)
{
    // The numbers 9 to 15 are found although they sit inside a submenu, so findMenuEntry also
    // searches children. A missing number records a failure and returns a default entry, so the
    // caller can still read its fields without touching a null pointer.
    const MenuEntry* e = findMenuEntry(menu, number);
    EXPECT_NE(e, nullptr) << number;
    static const MenuEntry none;
    return e ? *e : none;
}

} // namespace

TEST_F(NoteMenuTest, NumbersWithNetworkingOffAndWithThreeAddresses)
{
    NoteMenuInput in;
    const auto off = buildNoteMenu(in);
    // With every input at its default the menu numbers 26 entries; the seven colour entries 9 to
    // 15 form one submenu, with argument k and text "M(14+k)", so entry 9 is colour 1 and reads
    // "M15".
    EXPECT_EQ(shape(off), QStringLiteral("1 - 2 3 - 4 5 6 - 7 8 [9 10 11 12 13 14 15] - 16 17 18 "
                                         "19 20 - 21 22 - 23 24 - 25 26"));
    for (int k = 1; k <= 7; ++k) {
        EXPECT_EQ(entry(off, 8 + k).command, NoteCommand::Colour);
        EXPECT_EQ(entry(off, 8 + k).argument, k);
        EXPECT_EQ(entry(off, 8 + k).text, QStringLiteral("M%1").arg(14 + k));
    }

    // With networking on and three addresses, a Send To submenu holding 9 to 11 comes before the
    // colours, which move to 12 to 18; Close moves to 29, and the e-mail and web entries follow it
    // as 30 and 31.
    in.networking = true;
    in.addressBook = {QStringLiteral("Anna - Office"), QStringLiteral("Ben - Home"),
                      QStringLiteral("Cleo - Lab")};
    in.email = QStringLiteral("a@example.org");
    in.web = QStringLiteral("example.org");
    const auto on = buildNoteMenu(in);
    EXPECT_EQ(shape(on),
              QStringLiteral("1 - 2 3 - 4 5 6 - 7 8 [9 10 11] - [12 13 14 15 16 17 18] - "
                             "19 20 21 22 23 - 24 25 - 26 27 - 28 29 - 30 31"));
    // Indexing with [] counts top-level positions, separators included, not menu numbers: position
    // 11 is the Send To submenu itself, whose text is a literal rather than a translation.
    EXPECT_EQ(on[11].text, QStringLiteral("Send To"));
    EXPECT_EQ(entry(on, 10).command, NoteCommand::SendTo);
    // The argument is the address's 1-based place in the address book, so entry 10 is the second
    // address, "Ben - Home".
    EXPECT_EQ(entry(on, 10).argument, 2);
    EXPECT_EQ(entry(on, 10).text, QStringLiteral("Ben - Home"));
    EXPECT_EQ(entry(on, 12).command, NoteCommand::Colour);
    EXPECT_EQ(entry(on, 18).argument, 7);
    EXPECT_EQ(entry(on, 19).command, NoteCommand::NewTab);
    EXPECT_EQ(entry(on, 29).command, NoteCommand::Close);
    EXPECT_EQ(entry(on, 30).command, NoteCommand::WriteEmail);
    EXPECT_EQ(entry(on, 30).text, QStringLiteral("a@example.org"));
    EXPECT_EQ(entry(on, 31).command, NoteCommand::OpenWeb);

    // Only a web address: it takes the first number after Close.
    in.email.clear();
    // With networking off the Send To submenu goes and Close is back at 26, so the web entry, the
    // only one left, is 27.
    in.networking = false;
    const auto webOnly = buildNoteMenu(in);
    EXPECT_EQ(entry(webOnly, 27).command, NoteCommand::OpenWeb);
    EXPECT_EQ(findMenuEntry(webOnly, 28), nullptr);
}

TEST_F(NoteMenuTest, TextsChecksAndGreyedEntries)
{
    NoteMenuInput in;
    // The shortcut text is appended to entry 1 after a tab; entry 2 shows its own fixed shortcut,
    // Ctrl+D.
    in.newNoteKeyText = QStringLiteral("Ctrl+Alt+N");
    in.filed = true;
    in.onTop = true;
    in.attached = false;
    in.unavailable = {NoteCommand::Properties, NoteCommand::Print};
    const auto menu = buildNoteMenu(in);

    EXPECT_EQ(entry(menu, 1).text, QStringLiteral("M22\tCtrl+Alt+N"));
    EXPECT_EQ(entry(menu, 2).text, QStringLiteral("M23\tCtrl+D"));
    EXPECT_TRUE(entry(menu, 3).checkable);
    EXPECT_TRUE(entry(menu, 3).checked);
    EXPECT_EQ(entry(menu, 8).text, QStringLiteral("M199..."));
    // With networking off, position 11 is the colour submenu, and its text carries a shortcut too.
    EXPECT_EQ(menu[11].text, QStringLiteral("M29\tCtrl+Up"));
    EXPECT_EQ(entry(menu, 16).text, QStringLiteral("M282\tCtrl+T"));
    EXPECT_FALSE(entry(menu, 17).enabled); // properties
    EXPECT_EQ(entry(menu, 17).text, QStringLiteral("M103\tCtrl+R"));
    // Nothing selected: the title entry is greyed and shows no selection.
    EXPECT_EQ(entry(menu, 18).text, QStringLiteral("M36"));
    EXPECT_FALSE(entry(menu, 18).enabled);
    EXPECT_EQ(entry(menu, 19).text, QStringLiteral("&Time Slips"));
    // The first "&" of "New Time Slips" goes, so the entry has one mnemonic.
    EXPECT_EQ(entry(menu, 20).text, QStringLiteral("New &Time Slips\tCtrl+E"));
    EXPECT_EQ(entry(menu, 22).text, QStringLiteral("M32\tCtrl+I"));
    EXPECT_TRUE(entry(menu, 23).checked);
    // The ellipsis is pinned exactly as each entry has it: "M199..." has no space before the dots,
    // while "M204 ..." does.
    EXPECT_EQ(entry(menu, 24).text, QStringLiteral("M204 ..."));
    EXPECT_TRUE(entry(menu, 24).checkable);
    EXPECT_FALSE(entry(menu, 24).checked);
    EXPECT_FALSE(entry(menu, 25).enabled); // print
    EXPECT_TRUE(entry(menu, 26).enabled);

    // With the key text cleared, entry 1 loses both the tab and the shortcut.
    in.newNoteKeyText.clear();
    in.selectedText = QStringLiteral("Q&A: 1 < 2\tand a rather long selection");
    const auto selected = buildNoteMenu(in);
    EXPECT_EQ(entry(selected, 1).text, QStringLiteral("M22"));
    EXPECT_TRUE(entry(selected, 18).enabled);
    // The selection goes through the same escaping as other typed text: its '&' is doubled, the
    // tab becomes a space and '<' stays. It is also cut to 35 characters, which is where "Q&A: 1 <
    // 2 and a rather long select" ends.
    EXPECT_EQ(entry(selected, 18).text,
              QStringLiteral("M36 (Q&&A: 1 < 2 and a rather long select)"));
}

TEST_F(NoteMenuTest, FlagNamesAndAddressesShowAsTyped)
{
    // With one address, Send To holds only 9, so the colours are 10 to 16; flag 0 belongs to entry
    // 10 ("M15"), flag 3 to entry 13 and flag 6 to entry 16. The flag name follows a tab in
    // parentheses with its trailing blanks trimmed; a flag of blanks only adds nothing.
    NoteMenuInput in;
    in.flags[0] = QStringLiteral("R&D  ");
    in.flags[3] = QStringLiteral("   ");
    in.flags[6] = QStringLiteral("Home|{~+-}");
    in.networking = true;
    in.addressBook = {QStringLiteral("Smith & Sons - HQ")};
    in.email = QStringLiteral("me&you@example.org  ");
    const auto menu = buildNoteMenu(in);
    EXPECT_EQ(entry(menu, 9).text, QStringLiteral("Smith && Sons - HQ"));
    EXPECT_EQ(entry(menu, 10).text, QStringLiteral("M15\t(R&&D)"));
    EXPECT_EQ(entry(menu, 13).text, QStringLiteral("M18"));
    EXPECT_EQ(entry(menu, 16).text, QStringLiteral("M21\t(Home|{~+-})"));
    // The e-mail entry is 28 here, right after Close at 27; its trailing blanks are trimmed and
    // its '&' is doubled.
    EXPECT_EQ(entry(menu, 28).text, QStringLiteral("me&&you@example.org"));

    // Each '&' is doubled, so "&&" becomes four, and tab and newline each turn into one space.
    EXPECT_EQ(escapeMenuText(QStringLiteral("a&&b\tc\nd")), QStringLiteral("a&&&&b c d"));
}

TEST_F(NoteMenuTest, SendToIsGreyedWithoutItsWindow)
{
    NoteMenuInput in;
    in.networking = true;
    in.addressBook = {QStringLiteral("A - B")};
    // Marking Send To unavailable greys the submenu at position 11 as well as its single address
    // entry 9, while the colours, now starting at 10, stay enabled.
    in.unavailable = {NoteCommand::SendTo};
    const auto menu = buildNoteMenu(in);
    EXPECT_FALSE(entry(menu, 9).enabled);
    EXPECT_FALSE(menu[11].enabled);
    EXPECT_TRUE(entry(menu, 10).enabled); // colours stay
}
