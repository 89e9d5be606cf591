/*
 * Turns the notes submenu model, the hot-key texts and the unavailable commands into the tray
 * menu's tree of entries, and searches that tree by choice number or by command. Commands get
 * consecutive numbers from the command lambda's shared counter in the order they are added.
 * Separators and submenus keep number 0 and are never returned by a search.
 */
#include "control/TrayMenuModel.h"

#include "core/ProgramState.h"

#include <algorithm>

namespace pinwell::control {

namespace {
// Indexes in ProgramState::HotKeyTexts.
enum { NewKey = 0, OpenKey = 1, ManageKey = 2, FindKey = 3, HideKey = 4, ShowKey = 5 };

TrayMenuEntry separator()
{
    TrayMenuEntry e;
    e.kind = TrayMenuEntry::Kind::Separator;
    return e;
}

TrayMenuEntry submenu(const QString& text, const QString& picture = QString())
{
    TrayMenuEntry e;
    e.kind = TrayMenuEntry::Kind::Submenu;
    e.text = text;
    e.picture = picture;
    return e;
}
} // namespace

QString escapeTrayMenuText(const QString& text)
{
    QString out = text;
    // Each ampersand is doubled, so "R&D" becomes "R&&D" and shows as typed.
    out.replace(QLatin1Char('&'), QLatin1String("&&"));
    return out;
}

std::vector<TrayMenuEntry> buildTrayMenu(const TrayMenuInput& in)
{
    std::vector<TrayMenuEntry> menu;
    int number = 0;
    // Every call takes the next number, so the call order below fixes the choice numbers: seven
    // commands first, then the notes from 8, then the rest.
    const auto command = [&](TrayCommand c, const char* picture, const QString& text,
                             const QString& shortcut = QString()) {
        TrayMenuEntry e;
        e.number = ++number;
        e.command = c;
        e.text = text;
        e.shortcut = shortcut;
        if (picture)
            e.picture = QString::fromLatin1(picture);
        // A command is greyed only when it is listed in in.unavailable.
        e.enabled =
            std::find(in.unavailable.begin(), in.unavailable.end(), c) == in.unavailable.end();
        return e;
    };
    const std::array<QString, 6>& keys = in.hotKeyTexts;

    // A hot key that is not registered has an empty text, so its shortcut column stays blank.
    menu.push_back(command(TrayCommand::NewNote, "jotbox2.ico", Translate(22), keys[NewKey]));
    menu.push_back(separator());
    menu.push_back(command(TrayCommand::OpenNotes, "nteopen.ico", Translate(163), keys[OpenKey]));
    menu.push_back(command(TrayCommand::FindNotes, "ntefind.ico", Translate(50), keys[FindKey]));
    menu.push_back(command(TrayCommand::CloseNotes, "nteclose.ico", Translate(183)));
    menu.push_back(command(TrayCommand::TileNotes, "ntetile.ico", Translate(187)));
    menu.push_back(separator());
    menu.push_back(
        command(TrayCommand::ShowNotes, "unhidenote.ico", Translate(239), keys[ShowKey]));
    menu.push_back(command(TrayCommand::HideNotes, "hidenote.ico", Translate(240), keys[HideKey]));
    menu.push_back(separator());

    // The notes, one level of subject groups deep.
    TrayMenuEntry notes = submenu(Translate(188), QStringLiteral("nteact.ico"));
    // Points into notes.children, which grows only in the OpenGroup case; that case resets the
    // pointer at once, so it stays valid while a group is open.
    TrayMenuEntry* group = nullptr;
    for (const NotesMenuModel::Entry& n : in.notes) {
        switch (n.kind) {
        case NotesMenuModel::Entry::OpenGroup:
            notes.children.push_back(submenu(escapeTrayMenuText(n.text)));
            group = &notes.children.back();
            break;
        case NotesMenuModel::Entry::CloseGroup:
            group = nullptr;
            break;
        case NotesMenuModel::Entry::Note: {
            // A note is a command numbered in the same sequence; outside any open group it goes
            // straight into the notes submenu.
            TrayMenuEntry e = command(TrayCommand::OpenNote, nullptr, escapeTrayMenuText(n.text));
            e.noteKey = n.noteKey;
            (group ? group->children : notes.children).push_back(std::move(e));
            break;
        }
        }
    }
    menu.push_back(std::move(notes));

    // With three notes numbered 8 to 10, Manage notes is 11 and Exit is 16.
    menu.push_back(command(TrayCommand::ManageNotes, "ntemng.ico", Translate(72), keys[ManageKey]));
    menu.push_back(separator());
    // This shortcut text is fixed and shows whether or not the key was registered.
    menu.push_back(command(TrayCommand::ClipboardLog, "paste.ico", Translate(259),
                           QStringLiteral("Ctrl+Alt+P")));
    menu.push_back(separator());
    menu.push_back(command(TrayCommand::Options, "ntesetup.ico", Translate(142)));
    menu.push_back(command(TrayCommand::DefaultFont, "ntefont.ico", Translate(189)));
    menu.push_back(separator());
    menu.push_back(
        command(TrayCommand::About, "helps.ico", Translate(1) + QStringLiteral(" Pinwell")));
    menu.push_back(separator());
    menu.push_back(command(TrayCommand::Exit, "denial.ico", Translate(190)));
    return menu;
}

namespace {
template <typename Wanted>
const TrayMenuEntry* findEntry(const std::vector<TrayMenuEntry>& menu, const Wanted& wanted)
{
    // Depth first in menu order: commands are tested, submenus are searched but never matched
    // themselves, and separators are skipped.
    for (const TrayMenuEntry& e : menu) {
        if (e.kind == TrayMenuEntry::Kind::Command && wanted(e))
            return &e;
        if (e.kind == TrayMenuEntry::Kind::Submenu)
            if (const TrayMenuEntry* found = findEntry(e.children, wanted))
                return found;
    }
    return nullptr;
}
} // namespace

const TrayMenuEntry* findTrayMenuEntry(const std::vector<TrayMenuEntry>& menu, int number)
{
    // Number 0 finds nothing, since only commands are tested and they start at 1.
    return findEntry(menu, [number](const TrayMenuEntry& e) { return e.number == number; });
}

const TrayMenuEntry* findTrayMenuEntry(const std::vector<TrayMenuEntry>& menu, TrayCommand command)
{
    // For OpenNote this is the first note in menu order, inside a group or not.
    return findEntry(menu, [command](const TrayMenuEntry& e) { return e.command == command; });
}

} // namespace pinwell::control
