#include "control/widgets/TrayMenu.h"

#include "platform/widgets/Pictures.h"

namespace pinwell {

using control::TrayMenuEntry;

TrayMenu::TrayMenu(std::vector<TrayMenuEntry> entries, QWidget* parent)
    : QMenu(parent), m_entries(std::move(entries))
{
    setObjectName(QStringLiteral("TrayMenu"));
    addEntries(this, m_entries);
}

void TrayMenu::addEntries(QMenu* menu, const std::vector<TrayMenuEntry>& entries)
{
    for (const TrayMenuEntry& e : entries) {
        switch (e.kind) {
        case TrayMenuEntry::Kind::Separator:
            menu->addSeparator();
            break;
        case TrayMenuEntry::Kind::Submenu: {
            QMenu* sub = e.picture.isEmpty() ? menu->addMenu(e.text)
                                             : menu->addMenu(platform::picture(e.picture), e.text);
            // The notes submenu is the one on the menu itself; the others
            // are its subject groups.
            if (menu == this)
                sub->setObjectName(QStringLiteral("NotesMenu"));
            addEntries(sub, e.children);
            break;
        }
        case TrayMenuEntry::Kind::Command: {
            // The shortcut shows in the menu's shortcut column after a tab;
            // it is not a shortcut of the menu itself (the hot keys are global).
            const QString label =
                e.shortcut.isEmpty() ? e.text : e.text + QLatin1Char('\t') + e.shortcut;
            QAction* action = menu->addAction(label);
            if (!e.picture.isEmpty())
                action->setIcon(platform::picture(e.picture));
            action->setData(e.number);
            action->setEnabled(e.enabled);
            const control::TrayCommand command = e.command;
            const QString key = e.noteKey;
            connect(action, &QAction::triggered, this,
                    [this, command, key] { Q_EMIT chosen(command, key); });
            m_actions.push_back(action);
            if (command == control::TrayCommand::OpenNote)
                ++m_noteCount;
            break;
        }
        }
    }
}

int TrayMenu::choiceOf(control::TrayCommand command) const
{
    const TrayMenuEntry* e = control::findTrayMenuEntry(m_entries, command);
    return e ? e->number : 0;
}

QAction* TrayMenu::actionFor(int choice) const
{
    for (QAction* a : m_actions)
        if (a->data().toInt() == choice)
            return a;
    return nullptr;
}

} // namespace pinwell
