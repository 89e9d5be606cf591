#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

// The note menu as data: every entry with its number, text, check mark and
// greyed state, built afresh each time the menu opens. The window turns it
// into a pop-up menu and runs the command of the number chosen.
namespace pinwell::notes {

enum class NoteCommand {
    None,
    NewNote,
    Delete,
    Filed,
    CopyNote,
    AppendClipboard,
    Reload,
    SaveAsText,
    Email,
    SendTo,
    Colour,
    NewTab,
    Properties,
    TitleFromSelection,
    TimeSlips,
    NewTimeSlip,
    Bullet,
    DateStamp,
    OnTop,
    Attach,
    Print,
    Close,
    WriteEmail,
    OpenWeb,
    // Not in the menu: toolbar, keys and the alarm banner.
    ClearText,
    SelectAll,
    NextColour,
    ClearAlarm,
    NewNoteProcess,
};

struct MenuEntry
{
    enum class Kind { Command, Separator, Submenu };
    Kind kind = Kind::Command;
    int number = 0;         // commands only
    QString text;           // as the menu shows it: "&" marks a mnemonic, a tab leads the key text
    bool checkable = false; // shows a check mark when checked
    bool checked = false;
    bool enabled = true;
    NoteCommand command = NoteCommand::None;
    int argument = 0;                // Send To: address-book entry (1-based); Colour: 1..7
    std::vector<MenuEntry> children; // submenus
};

// What the menu shows depends on.
struct NoteMenuInput
{
    QString newNoteKeyText; // display text of the new-note hot key
    bool filed = false;
    bool networking = false;      // the "EnableNetworking" setting is 1
    QStringList addressBook;      // "name - location", in address-book order
    std::array<QString, 7> flags; // the "Flag1".."Flag7" settings
    QString selectedText;         // the text box's selection, empty when none
    bool onTop = false;
    bool attached = false;
    QString email; // STI:EMAIL
    QString web;   // STI:WEB
    // Commands whose windows are not part of the program yet are greyed.
    std::vector<NoteCommand> unavailable;
};

std::vector<MenuEntry> buildNoteMenu(const NoteMenuInput& input);

// The numbered entry, looked for in submenus too; nullptr when there is none.
const MenuEntry* findMenuEntry(const std::vector<MenuEntry>& menu, int number);

// A text the user typed (a title, a flag name, an address) as a menu shows
// it unchanged: "&" doubled, tabs and line breaks as blanks.
QString escapeMenuText(const QString& text);

} // namespace pinwell::notes
