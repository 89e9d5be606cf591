/*
 * Builds the note's pop-up menu as a list of entries, with submenus holding their own children,
 * from a NoteMenuInput snapshot, and finds a chosen entry again by its number. buildNoteMenu
 * numbers command entries one after another as it creates them, so the numbers shift with whether
 * Send To is present and with the size of the address book. A number therefore means something
 * only against the menu it came from, which findMenuEntry searches depth-first. Text the user
 * typed passes through escapeMenuText before it joins a label, so it cannot add a mnemonic or a
 * key column.
 */
#include "notes/NoteMenu.h"

#include "core/ProgramState.h"
#include "platform/store/Blanks.h"
#include "platform/store/Utf8Cut.h"

#include <algorithm>

namespace pinwell::notes {

namespace {
// Characters of the selection shown in the title-from-selection entry; longer selections are cut
// by store::cutToCharacters.
constexpr int SelectionShown = 35;

MenuEntry separator()
{
    MenuEntry e;
    e.kind = MenuEntry::Kind::Separator;
    return e;
}

// Label followed by a tab and the key text, the form a menu uses for a shortcut column.
QString withKey(int message, const char* key)
{
    return Translate(message) + QLatin1Char('\t') + QLatin1String(key);
}

} // namespace

// Example: "Tom & Jerry\tx" becomes "Tom && Jerry x"; every other character is copied as it is.
QString escapeMenuText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QLatin1String("&&");
        else if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
                 c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            out += QLatin1Char(' ');
        else
            out += c;
    }
    return out;
}

std::vector<MenuEntry> buildNoteMenu(const NoteMenuInput& in)
{
    std::vector<MenuEntry> menu;
    // Running counter shared by every entry() call, submenu children included, so numbers follow
    // creation order from 1; separators and submenu headers keep number 0.
    int number = 0;
    const auto available = [&](NoteCommand c) {
        return std::find(in.unavailable.begin(), in.unavailable.end(), c) == in.unavailable.end();
    };
    const auto entry = [&](const QString& text, NoteCommand command, int argument = 0) {
        MenuEntry e;
        e.number = ++number;
        e.text = text;
        e.command = command;
        e.argument = argument;
        // A command listed in in.unavailable is greyed rather than left out, so the numbers of
        // later entries do not move.
        e.enabled = available(command);
        return e;
    };
    // The returned reference points into menu and lasts only until the next push_back, so callers
    // use it at once, as addCheck and the selection entry do.
    const auto add = [&](const QString& text, NoteCommand command) -> MenuEntry& {
        menu.push_back(entry(text, command));
        return menu.back();
    };

    QString newNote = Translate(22);
    if (!in.newNoteKeyText.trimmed().isEmpty())
        newNote += QLatin1Char('\t') + in.newNoteKeyText.trimmed();
    add(newNote, NoteCommand::NewNote);
    menu.push_back(separator());
    add(withKey(23, "Ctrl+D"), NoteCommand::Delete);
    const auto addCheck = [&](const QString& text, NoteCommand command, bool checked) {
        MenuEntry& e = add(text, command);
        e.checkable = true;
        e.checked = checked;
    };
    addCheck(Translate(24), NoteCommand::Filed, in.filed);
    menu.push_back(separator());
    add(Translate(25), NoteCommand::CopyNote);
    add(Translate(26), NoteCommand::AppendClipboard);
    add(Translate(27), NoteCommand::Reload);
    menu.push_back(separator());
    add(Translate(28), NoteCommand::SaveAsText);
    add(Translate(199) + QStringLiteral("..."), NoteCommand::Email);

    if (in.networking) {
        MenuEntry sendTo;
        sendTo.kind = MenuEntry::Kind::Submenu;
        sendTo.text = QStringLiteral("Send To");
        for (int k = 0; k < in.addressBook.size(); ++k)
            sendTo.children.push_back(
                entry(escapeMenuText(store::rightTrimmed(in.addressBook.at(k))),
                      NoteCommand::SendTo, k + 1));
        // The header is greyed when no child is enabled, which includes an empty address book.
        sendTo.enabled = std::any_of(sendTo.children.begin(), sendTo.children.end(),
                                     [](const MenuEntry& e) { return e.enabled; });
        menu.push_back(sendTo);
        menu.push_back(separator());
    }

    MenuEntry colours;
    colours.kind = MenuEntry::Kind::Submenu;
    colours.text = withKey(29, "Ctrl+Up");
    // Seven colour entries whose argument k is the colour number; a non-blank flag setting follows
    // a tab in parentheses, so flag "Urgent" adds "\t(Urgent)".
    for (int k = 1; k <= 7; ++k) {
        QString text = Translate(14 + k);
        const QString flag = store::rightTrimmed(in.flags[size_t(k - 1)]);
        if (!flag.trimmed().isEmpty())
            text += QStringLiteral("\t(") + escapeMenuText(flag) + QLatin1Char(')');
        colours.children.push_back(entry(text, NoteCommand::Colour, k));
    }
    menu.push_back(colours);
    menu.push_back(separator());

    add(withKey(282, "Ctrl+T"), NoteCommand::NewTab);
    add(withKey(103, "Ctrl+R"), NoteCommand::Properties);
    // With no selection the entry is greyed whatever in.unavailable says.
    if (in.selectedText.isEmpty()) {
        add(Translate(36), NoteCommand::TitleFromSelection).enabled = false;
    } else {
        add(Translate(36) + QStringLiteral(" (") +
                escapeMenuText(store::cutToCharacters(in.selectedText, SelectionShown)) +
                QLatin1Char(')'),
            NoteCommand::TitleFromSelection);
    }
    add(Translate(219), NoteCommand::TimeSlips);
    QString newSlip = Translate(225) + QLatin1Char(' ') + Translate(219);
    // Only the first '&' of the joined text is removed, taking one mnemonic mark out of the label.
    if (const qsizetype amp = newSlip.indexOf(QLatin1Char('&')); amp >= 0)
        newSlip.remove(amp, 1);
    add(newSlip + QStringLiteral("\tCtrl+E"), NoteCommand::NewTimeSlip);
    menu.push_back(separator());
    add(withKey(31, "Ctrl+B"), NoteCommand::Bullet);
    add(withKey(32, "Ctrl+I"), NoteCommand::DateStamp);
    menu.push_back(separator());
    addCheck(Translate(33), NoteCommand::OnTop, in.onTop);
    addCheck(Translate(204) + QStringLiteral(" ..."), NoteCommand::Attach, in.attached);
    menu.push_back(separator());
    add(withKey(34, "Ctrl+P"), NoteCommand::Print);
    add(withKey(35, "Ctrl+W"), NoteCommand::Close);

    const QString email = store::rightTrimmed(in.email);
    const QString web = store::rightTrimmed(in.web);
    // The separator is added only when at least one of the two entries follows it.
    if (!email.trimmed().isEmpty() || !web.trimmed().isEmpty())
        menu.push_back(separator());
    if (!email.trimmed().isEmpty())
        add(escapeMenuText(email), NoteCommand::WriteEmail);
    if (!web.trimmed().isEmpty())
        add(escapeMenuText(web), NoteCommand::OpenWeb);
    return menu;
}

const MenuEntry* findMenuEntry(const std::vector<MenuEntry>& menu, int number)
{
    for (const MenuEntry& e : menu) {
        // Only Command entries match; every command is numbered from 1, so 0 finds nothing, and
        // submenus are searched through their children.
        if (e.kind == MenuEntry::Kind::Command && e.number == number)
            return &e;
        if (const MenuEntry* inner = findMenuEntry(e.children, number))
            return inner;
    }
    return nullptr;
}

} // namespace pinwell::notes
