// How a note window's commands are reached: the note menu, the toolbar, the
// keys before and after the text box, and the right mouse button. The
// commands themselves are in NoteWindowCommands.cpp.
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "notes/NoteEditing.h"
#include "notes/NotePlacement.h"
#include "notes/widgets/NoteTextBox.h"
#include "notes/widgets/NoteWindow.h"
#include "platform/settings/SettingsStore.h"

#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>
#include <memory>

namespace pinwell {

using notes::NoteCommand;

namespace {
platform::SettingsStore& userSettings()
{
    return platform::SettingsStore::user();
}

// Ctrl plus one key, keypad or not, and nothing else held.
bool isCtrl(const QKeyEvent* event, int key)
{
    // The keypad bit is masked off, so Ctrl with a keypad key also counts. Any other modifier
    // fails the test: Ctrl+Shift+D gives Control|Shift, which differs from Control.
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && event->key() == key;
}

// Mirrors the entry tree into the menu, recursing into submenus. Only command entries get their
// entry number as the action's data. Separator and submenu actions carry no data, so showMenu
// ignores them. A disabled submenu is still filled.
void fillMenu(QMenu* menu, const std::vector<notes::MenuEntry>& entries)
{
    for (const notes::MenuEntry& e : entries) {
        switch (e.kind) {
        case notes::MenuEntry::Kind::Separator:
            menu->addSeparator();
            break;
        case notes::MenuEntry::Kind::Submenu: {
            QMenu* sub = menu->addMenu(e.text);
            sub->setEnabled(e.enabled);
            fillMenu(sub, e.children);
            break;
        }
        case notes::MenuEntry::Kind::Command: {
            QAction* action = menu->addAction(e.text);
            action->setData(e.number);
            action->setEnabled(e.enabled);
            action->setCheckable(e.checkable);
            action->setChecked(e.checked);
            break;
        }
        }
    }
}
} // namespace

// Each command listed here is backed by a service hook and is offered only when that hook is set.
// Every other command is always available.
bool NoteWindow::commandAvailable(NoteCommand command) const
{
    const notes::NoteServices& h = m_services;
    switch (command) {
    case NoteCommand::Properties:
        return bool(h.properties);
    case NoteCommand::TimeSlips:
        return bool(h.timeSlips);
    case NoteCommand::NewTimeSlip:
        return bool(h.newTimeSlip);
    case NoteCommand::Attach:
        return bool(h.attach);
    case NoteCommand::Print:
        return bool(h.print);
    case NoteCommand::Email:
        return bool(h.email);
    case NoteCommand::SendTo:
        return bool(h.sendTo);
    default:
        return true;
    }
}

// Builds a fresh NoteMenuInput on each call, so the menu reflects the note, its settings and its
// selection as they are now. chooseMenuEntry builds it again when an entry is picked.
std::vector<notes::MenuEntry> NoteWindow::menuEntries() const
{
    notes::NoteMenuInput in;
    const ProgramState& state = ProgramState::instance();
    in.newNoteKeyText = state.HotKeyTexts[0];
    in.filed = m_doc.record().FILED != 0;
    in.networking = settings::readFlag(userSettings(), Setting::EnableNetworking);
    if (in.networking) {
        // Read afresh each time: the address book may change while the note is open.
        Sticky4Table book(state.DataDirectory);
        // A zero from open means the table opened. If setToStart fails, the address book list
        // stays empty, but the table is still closed.
        if (book.open() == 0) {
            const bool positioned = book.setToStart(Sticky4::MAIN_KEY) == store::NoError;
            while (positioned && book.next() == 0)
                in.addressBook << notes::rightTrimmed(book.rec.CONNECTIONNAME) +
                                      QStringLiteral(" - ") +
                                      notes::rightTrimmed(book.rec.LOCATION);
            book.close();
        }
    }
    // Flag names 1 to 7 go into flags[0] to flags[6].
    for (int k = 0; k < 7; ++k)
        in.flags[size_t(k)] = settings::readText(userSettings(), settings::flagName(k + 1));
    const QTextCursor cursor = m_text->textCursor();
    if (cursor.hasSelection())
        in.selectedText = cursor.selectedText();
    in.onTop = m_onTop;
    in.attached = !notes::attachmentText(m_doc.record().FILENAME).trimmed().isEmpty();
    in.email = m_doc.record().EMAIL;
    in.web = m_doc.record().WEB;
    // The same commands that commandAvailable tests are handed to buildNoteMenu when they lack
    // their hook.
    for (NoteCommand c :
         {NoteCommand::Properties, NoteCommand::TimeSlips, NoteCommand::NewTimeSlip,
          NoteCommand::Attach, NoteCommand::Print, NoteCommand::Email, NoteCommand::SendTo})
        if (!commandAvailable(c))
            in.unavailable.push_back(c);
    return notes::buildNoteMenu(in);
}

QMenu* NoteWindow::buildMenu(QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("NoteMenu"));
    fillMenu(menu, menuEntries());
    return menu;
}

void NoteWindow::showMenu(const QPoint& globalPos)
{
    // The menu is deleted when this function returns, together with the connection whose lambda
    // holds a reference to chosen.
    std::unique_ptr<QMenu> menu(buildMenu(this));
    // The entry comes from the triggered signal, which also carries entries
    // of the submenus and those triggered without a click (accessibility).
    int chosen = 0;
    connect(menu.get(), &QMenu::triggered, this, [&chosen](QAction* action) {
        if (action->data().isValid())
            chosen = action->data().toInt();
    });
    // exec returns the clicked action. Only actions with data, which are command entries, set
    // chosen, and a number of zero or less runs nothing.
    if (const QAction* picked = menu->exec(globalPos); picked && picked->data().isValid())
        chosen = picked->data().toInt();
    if (chosen > 0)
        chooseMenuEntry(chosen);
}

// Looks the number up in a rebuilt list, so an entry that is disabled by now is not run. Returns
// true for any enabled entry, whatever the command did. The look is redrawn only after a command
// that reports success and did not start closing the window.
bool NoteWindow::chooseMenuEntry(int number)
{
    const std::vector<notes::MenuEntry> menu = menuEntries();
    const notes::MenuEntry* entry = notes::findMenuEntry(menu, number);
    if (!entry || !entry->enabled)
        return false;
    if (runCommand(entry->command, entry->argument, Source::Menu) && !m_closing)
        applyLook();
    return true;
}

void NoteWindow::toolbarClicked(ToolbarButton button)
{
    // Every button, the menu button included, marks the note dirty before its command runs.
    markDirty();
    switch (button) {
    case ClearButton:
        runCommand(NoteCommand::ClearText, 0, Source::Toolbar);
        break;
    case CopyButton:
        runCommand(NoteCommand::CopyNote, 0, Source::Toolbar);
        break;
    case AppendButton:
        runCommand(NoteCommand::AppendClipboard, 0, Source::Toolbar);
        break;
    case BulletButton:
        runCommand(NoteCommand::Bullet, 0, Source::Toolbar);
        break;
    case DateStampButton:
        runCommand(NoteCommand::DateStamp, 0, Source::Toolbar);
        break;
    case PrintButton:
        runCommand(NoteCommand::Print, 0, Source::Toolbar);
        break;
    case PropertiesButton:
        runCommand(NoteCommand::Properties, 0, Source::Toolbar);
        break;
    case TitleButton:
        runCommand(NoteCommand::TitleFromSelection, 0, Source::Toolbar);
        break;
    case DeleteButton:
        runCommand(NoteCommand::Delete, 0, Source::Toolbar);
        break;
    // Opens the menu below the button, at its bottom-left corner in global coordinates.
    case MenuButton: {
        m_autoTitle = false;
        QToolButton* b = m_buttons[MenuButton];
        showMenu(b->mapToGlobal(QPoint(0, b->height())));
        break;
    }
    case ToolbarButtonCount:
        break;
    }
}

// keyPressEvent tries these before keyAfterTextBox. The first matching Ctrl key runs its command
// and reports the key as handled.
bool NoteWindow::keyBeforeTextBox(QKeyEvent* event)
{
    const std::pair<int, NoteCommand> keys[] = {
        {Qt::Key_D, NoteCommand::Delete},         {Qt::Key_P, NoteCommand::Print},
        {Qt::Key_R, NoteCommand::Properties},     {Qt::Key_I, NoteCommand::DateStamp},
        {Qt::Key_W, NoteCommand::Close},          {Qt::Key_B, NoteCommand::Bullet},
        {Qt::Key_N, NoteCommand::NewNoteProcess},
    };
    for (const auto& [key, command] : keys) {
        if (isCtrl(event, key)) {
            runCommand(command, 0, Source::Key);
            return true;
        }
    }
    return false;
}

bool NoteWindow::keyAfterTextBox(QKeyEvent* event)
{
    // Unlike keyBeforeTextBox, these keys stop a fade before their command runs.
    const std::pair<int, NoteCommand> keys[] = {
        {Qt::Key_A, NoteCommand::SelectAll},
        {Qt::Key_T, NoteCommand::NewTab},
        {Qt::Key_E, NoteCommand::NewTimeSlip},
        {Qt::Key_Up, NoteCommand::NextColour},
    };
    for (const auto& [key, command] : keys) {
        if (isCtrl(event, key)) {
            stopFade();
            runCommand(command, 0, Source::Key);
            return true;
        }
    }
    return false;
}

// The fade stops even when false is returned. contextMenuEvent then passes the event on to
// QWidget.
bool NoteWindow::rightButton(const QPoint& globalPos)
{
    stopFade();
    // With the toolbar shown the right button belongs to the text box.
    if (!m_hideToolbar)
        return false;
    showMenu(globalPos);
    return true;
}

} // namespace pinwell
