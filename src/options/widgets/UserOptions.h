#pragma once

#include "options/OptionsServices.h"
#include "options/OptionsValues.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

namespace pinwell {
namespace platform {
class SettingsStore;
}

namespace options {

// The options window: every setting of the program on seven tabs. Edits
// stay in the window until OK, which checks them and writes them in one
// change of the settings file. The colour, backup, restore, directory and
// rebuild buttons act at once.
class UserOptions : public QDialog
{
    Q_OBJECT
public:
    UserOptions(platform::SettingsStore& settings, OptionsServices services,
                QWidget* parent = nullptr);

    // What the controls hold now, and the controls shown from values.
    OptionsValues values() const;
    void showValues(const OptionsValues& values);

    QTabWidget* tabs() const { return m_tabs; }
    QString dataDirectoryEntry() const;

    void accept() override;

    // The buttons that act at once (public for tests).
    void chooseFlagColor(int n);
    void useDefaultColors();
    void backup();
    void restore();
    void restoreNow();
    void synchronizeNow();
    void cleanAndReindex();
    void setDirectoryNow();
    void chooseDataDirectory();

private:
    QWidget* generalTab();
    QWidget* notesTab();
    QWidget* flagsTab();
    QWidget* clipboardTab();
    QWidget* hotKeysTab();
    QWidget* syncTab();
    QWidget* rollBackTab();
    void fillRollBackList();
    void paintFlagEntries();
    void paintSyncButton();
    void updateDaysEntry();
    void focusField(const QString& field);
    bool anyNoteOpen() const;

    platform::SettingsStore& m_settings;
    OptionsServices m_services;
    OptionsValues m_stored;
    // The combinations another program held at the last OK: a second OK
    // with the same ones keeps them.
    QStringList m_takenWarned;

    QTabWidget* m_tabs = nullptr;
    // General
    QLineEdit* m_initials = nullptr;
    QLineEdit* m_fullName = nullptr;
    QCheckBox* m_sortNotes = nullptr;
    QCheckBox* m_hideToolbar = nullptr;
    QCheckBox* m_popupSkip = nullptr;
    QCheckBox* m_popupFocus = nullptr;
    QCheckBox* m_noGuestAccount = nullptr;
    QComboBox* m_taskOpenLast = nullptr;
    QCheckBox* m_startWithSession = nullptr; // the session's autostart entry
    // Notes
    QCheckBox* m_smallTitleBar = nullptr;
    QCheckBox* m_playSounds = nullptr;
    QCheckBox* m_autoTitle = nullptr;
    QCheckBox* m_confirmDelete = nullptr;
    QComboBox* m_defaultColor = nullptr;
    QSpinBox* m_transparency = nullptr;
    QSpinBox* m_adjustDown = nullptr;
    QCheckBox* m_enableNetworking = nullptr;
    QCheckBox* m_networkHide = nullptr;
    QCheckBox* m_networkSenderName = nullptr;
    QSpinBox* m_networkPort = nullptr;
    QLineEdit* m_networkPassword = nullptr;
    // Flags
    std::array<QPushButton*, 7> m_flagColors{};
    std::array<QLineEdit*, 7> m_flagNames{};
    // Clipboard
    QCheckBox* m_clipboardDisable = nullptr;
    QCheckBox* m_clipboardHistoryC = nullptr;
    QLabel* m_daysLabel = nullptr;
    QSpinBox* m_clipboardDays = nullptr;
    std::array<QLineEdit*, 3> m_filterNames{};
    std::array<QLineEdit*, 4> m_filters{};
    // Hot keys
    struct HotKeyControls
    {
        QCheckBox* ctrl = nullptr;
        QCheckBox* alt = nullptr;
        QCheckBox* shift = nullptr;
        QLineEdit* key = nullptr;
    };
    std::array<HotKeyControls, 6> m_hotKeys{};
    QCheckBox* m_noHotKey = nullptr;
    // Synchronisation
    QCheckBox* m_ftpShutdownSync = nullptr;
    QLineEdit* m_ftpSite = nullptr;
    QLineEdit* m_ftpUser = nullptr;
    QLineEdit* m_ftpPassword = nullptr;
    QComboBox* m_ftpPassive = nullptr;
    QLineEdit* m_ftpDirectory = nullptr;
    QSpinBox* m_ftpPort = nullptr;
    QCheckBox* m_ftpAsWebpage = nullptr;
    QLineEdit* m_ftpWebpageName = nullptr;
    QComboBox* m_ftpWebpageType = nullptr;
    QPushButton* m_syncNow = nullptr;
    // Rollback
    QTreeWidget* m_rollBack = nullptr;
    QLineEdit* m_dataDirectory = nullptr;
};

// Runs the options window modally over `parent`, where it was last closed
// ("UserOptions" of the window positions); the first time, centred.
void runUserOptions(platform::SettingsStore& settings, OptionsServices services,
                    QWidget* parent = nullptr);

} // namespace options
} // namespace pinwell
