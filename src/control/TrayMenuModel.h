#pragma once

#include "control/NotesMenuModel.h"

#include <QString>
#include <array>
#include <vector>

// The tray icon's menu as data: every entry with its choice number, command,
// text, shortcut text, picture and greyed state, built afresh each time the
// menu opens. The tray menu window shows it; the control window runs the
// command of the entry chosen.
namespace pinwell::control {

enum class TrayCommand {
    NewNote,
    OpenNotes,
    FindNotes,
    CloseNotes,
    TileNotes,
    ShowNotes,
    HideNotes,
    OpenNote, // one note of the notes submenu: the entry's noteKey
    ManageNotes,
    ClipboardLog,
    Options,
    DefaultFont,
    About,
    Exit,
};

struct TrayMenuEntry
{
    enum class Kind { Command, Separator, Submenu };
    Kind kind = Kind::Command;
    // Commands only: 1 to 7 the commands on all notes, 8 to N + 7 the N
    // notes of the notes submenu, then Manage notes, the clipboard log,
    // Options, Default font, About and Exit (N + 8 to N + 13).
    int number = 0;
    TrayCommand command = TrayCommand::NewNote;
    QString text;     // as the menu shows it: an "&" typed by the user is doubled
    QString shortcut; // the hot key's text for the shortcut column, empty for none
    QString picture;  // the picture's name, empty for none
    bool enabled = true;
    QString noteKey;                     // OpenNote only
    std::vector<TrayMenuEntry> children; // submenus
};

// What the menu shows depends on.
struct TrayMenuInput
{
    // The notes submenu (NotesMenuModel::entries()).
    std::vector<NotesMenuModel::Entry> notes;
    // ProgramState::HotKeyTexts: new, open, manage, find, hide, show; empty
    // for a key that is not registered.
    std::array<QString, 6> hotKeyTexts;
    // Commands whose windows are not part of the program are greyed.
    std::vector<TrayCommand> unavailable;
};

std::vector<TrayMenuEntry> buildTrayMenu(const TrayMenuInput& input);

// The entry with that choice number, looked for in submenus too; nullptr
// when there is none.
const TrayMenuEntry* findTrayMenuEntry(const std::vector<TrayMenuEntry>& menu, int number);
// The first entry of that command (of a note for OpenNote); nullptr when
// there is none.
const TrayMenuEntry* findTrayMenuEntry(const std::vector<TrayMenuEntry>& menu, TrayCommand command);

// "&" shows as typed in a menu text only when doubled.
QString escapeTrayMenuText(const QString& text);

} // namespace pinwell::control
