#pragma once

#include "control/NotesMenuModel.h"

#include <QMenu>
#include <array>
#include <vector>

namespace pinwell {

// The tray icon's menu, built afresh each time it is shown. Every item that
// can be chosen carries its choice number (QAction::data): 1 to 7 the
// commands on all notes, 8 to N + 7 the N notes of the notes submenu, then
// Manage notes, the clipboard log, Options, Default font, About and Exit
// (N + 8 to N + 13). Items whose window is not part of the program are shown
// disabled.
class TrayMenu : public QMenu
{
    Q_OBJECT
public:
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

    TrayMenu(const control::NotesMenuModel& notes, const std::array<QString, 6>& hotKeyTexts,
             QWidget* parent = nullptr);

    int noteCount() const { return int(m_noteKeys.size()); }
    int manageChoice() const { return noteCount() + 8; }
    int clipboardLogChoice() const { return noteCount() + 9; }
    int optionsChoice() const { return noteCount() + 10; }
    int fontChoice() const { return noteCount() + 11; }
    int aboutChoice() const { return noteCount() + 12; }
    int exitChoice() const { return noteCount() + 13; }

    // The note of a choice from the notes submenu; empty for other choices.
    QString noteKeyFor(int choice) const;
    // The item of a choice number; nullptr when there is none.
    QAction* actionFor(int choice) const;

    // "&" shows as typed in a menu text only when doubled.
    static QString escaped(const QString& text);

Q_SIGNALS:
    void chosen(int choice);

private:
    QAction* addItem(QMenu* menu, int choice, const char* picture, const QString& text,
                     const QString& shortcut = QString(), bool enabled = true);

    std::vector<QString> m_noteKeys;
    std::vector<QAction*> m_actions;
};

} // namespace pinwell
