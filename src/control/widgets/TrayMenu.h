#pragma once

#include "control/TrayMenuModel.h"

#include <QMenu>
#include <vector>

namespace pinwell {

// The tray icon's menu, shown from the entries control::buildTrayMenu made.
// Every item that can be chosen carries its choice number (QAction::data);
// choosing it emits the entry's command.
class TrayMenu : public QMenu
{
    Q_OBJECT
public:
    // The choice numbers of the commands on all notes, before the notes.
    enum Choice {
        NewNote = 1,
        OpenNotes = 2,
        FindNotes = 3,
        CloseNotes = 4,
        TileNotes = 5,
        ShowNotes = 6,
        HideNotes = 7,
        FirstNote = 8,
    };

    explicit TrayMenu(std::vector<control::TrayMenuEntry> entries, QWidget* parent = nullptr);

    const std::vector<control::TrayMenuEntry>& entries() const { return m_entries; }
    int noteCount() const { return m_noteCount; }
    int manageChoice() const { return choiceOf(control::TrayCommand::ManageNotes); }
    int clipboardLogChoice() const { return choiceOf(control::TrayCommand::ClipboardLog); }
    int optionsChoice() const { return choiceOf(control::TrayCommand::Options); }
    int fontChoice() const { return choiceOf(control::TrayCommand::DefaultFont); }
    int aboutChoice() const { return choiceOf(control::TrayCommand::About); }
    int exitChoice() const { return choiceOf(control::TrayCommand::Exit); }

    // The item of a choice number; nullptr when there is none.
    QAction* actionFor(int choice) const;

Q_SIGNALS:
    // The command of the item chosen, and the note it names for OpenNote.
    void chosen(control::TrayCommand command, const QString& noteKey);

private:
    void addEntries(QMenu* menu, const std::vector<control::TrayMenuEntry>& entries);
    // The choice number of the first entry with that command; 0 when none.
    int choiceOf(control::TrayCommand command) const;

    std::vector<control::TrayMenuEntry> m_entries;
    std::vector<QAction*> m_actions;
    int m_noteCount = 0;
};

} // namespace pinwell
