#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace pinwell::platform {
class SettingsStore;
}

// The Find window: asks for a text to look for in all of the user's notes.
namespace pinwell::manage {

// Runs the Find window modally and returns 1 when Find was pressed (the
// control window then opens the notes holding ProgramState::FindWhat), else
// 0. The window keeps its place under "FindWindow".
int runFindWindow(platform::SettingsStore& settings, QWidget* parent = nullptr);

// The window itself (runFindWindow builds and runs it; tests reach the
// controls). Its entry edits ProgramState::FindWhat and its check box
// ProgramState::MatchCase directly, so both keep their values between two
// uses in a run. It closes when another window takes the focus (its own drop
// list does not count). Object names: "FindWindow", "FINDWHAT", "PROMPT",
// "MATCHCASE", "OK", "CANCEL", "CLEARLIST", "IMAGE1".
class FindWindow : public QDialog
{
    Q_OBJECT
public:
    explicit FindWindow(platform::SettingsStore& settings, QWidget* parent = nullptr);

    // Find was pressed.
    bool found() const { return m_found; }

    QComboBox* findEntry() const { return m_entry; }
    QCheckBox* matchCaseBox() const { return m_matchCase; }
    QPushButton* findButton() const { return m_find; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* clearListButton() const { return m_clearList; }

    // What the buttons do.
    void pressFind();
    void clearList();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void closeUnlessActive();
    bool ownPopupIsOpen() const;

    platform::SettingsStore& m_settings;
    bool m_found = false;
    bool m_wasActive = false;
    QComboBox* m_entry;
    QCheckBox* m_matchCase;
    QPushButton* m_find;
    QPushButton* m_cancel;
    QPushButton* m_clearList;
    QLabel* m_prompt;
};

} // namespace pinwell::manage
