#include "control/widgets/TrayMenu.h"

#include "control/ControlHooks.h"
#include "core/ProgramState.h"
#include "platform/widgets/Pictures.h"

namespace pinwell {

namespace {
// Indexes in HotKeyTexts.
enum { NewKey = 0, OpenKey = 1, ManageKey = 2, FindKey = 3, HideKey = 4, ShowKey = 5 };
} // namespace

QString TrayMenu::escaped(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&&"));
    return out;
}

TrayMenu::TrayMenu(const control::NotesMenuModel& notes, const std::array<QString, 6>& keys,
                   QWidget* parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("TrayMenu"));
    const control::ControlHooks& hooks = control::ControlHooks::instance();

    addItem(this, NewNote, "jotbox2.ico", Translate(22), keys[NewKey]);
    addSeparator();
    addItem(this, OpenNotes, "nteopen.ico", Translate(163), keys[OpenKey]);
    addItem(this, FindNotes, "ntefind.ico", Translate(50), keys[FindKey], bool(hooks.findNotes));
    addItem(this, CloseNotes, "nteclose.ico", Translate(183));
    addItem(this, TileNotes, "ntetile.ico", Translate(187));
    addSeparator();
    addItem(this, ShowNotes, "unhidenote.ico", Translate(239), keys[ShowKey]);
    addItem(this, HideNotes, "hidenote.ico", Translate(240), keys[HideKey]);
    addSeparator();

    QMenu* notesMenu = addMenu(platform::picture(QStringLiteral("nteact.ico")), Translate(188));
    notesMenu->setObjectName(QStringLiteral("NotesMenu"));
    QMenu* target = notesMenu;
    for (const auto& e : notes.entries()) {
        switch (e.kind) {
        case control::NotesMenuModel::Entry::OpenGroup:
            target = notesMenu->addMenu(escaped(e.text));
            break;
        case control::NotesMenuModel::Entry::CloseGroup:
            target = notesMenu;
            break;
        case control::NotesMenuModel::Entry::Note:
            m_noteKeys.push_back(e.noteKey);
            addItem(target, FirstNote + int(m_noteKeys.size()) - 1, nullptr, escaped(e.text));
            break;
        }
    }

    addItem(this, manageChoice(), "ntemng.ico", Translate(72), keys[ManageKey],
            bool(hooks.manageNotes));
    addSeparator();
    addItem(this, clipboardLogChoice(), "paste.ico", Translate(259), QStringLiteral("Ctrl+Alt+P"),
            bool(hooks.clipboardLog));
    addSeparator();
    addItem(this, optionsChoice(), "ntesetup.ico", Translate(142), QString(), bool(hooks.options));
    addItem(this, fontChoice(), "ntefont.ico", Translate(189));
    addSeparator();
    addItem(this, aboutChoice(), "helps.ico", Translate(1) + QStringLiteral(" Pinwell"), QString(),
            bool(hooks.about));
    addSeparator();
    addItem(this, exitChoice(), "denial.ico", Translate(190));
}

QAction* TrayMenu::addItem(QMenu* menu, int choice, const char* picture, const QString& text,
                           const QString& shortcut, bool enabled)
{
    // The shortcut shows in the menu's shortcut column after a tab; it is
    // not a shortcut of the menu itself (the hot keys are global).
    const QString label = shortcut.isEmpty() ? text : text + QLatin1Char('\t') + shortcut;
    QAction* action = menu->addAction(label);
    if (picture)
        action->setIcon(platform::picture(QString::fromLatin1(picture)));
    action->setData(choice);
    action->setEnabled(enabled);
    connect(action, &QAction::triggered, this, [this, choice] { Q_EMIT chosen(choice); });
    m_actions.push_back(action);
    return action;
}

QString TrayMenu::noteKeyFor(int choice) const
{
    const int index = choice - FirstNote;
    if (index < 0 || index >= noteCount())
        return {};
    return m_noteKeys[size_t(index)];
}

QAction* TrayMenu::actionFor(int choice) const
{
    for (QAction* a : m_actions)
        if (a->data().toInt() == choice)
            return a;
    return nullptr;
}

} // namespace pinwell
