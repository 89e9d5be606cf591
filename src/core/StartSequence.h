#pragma once

#include "platform/InstanceLock.h"

#include <QString>
#include <QStringList>

namespace pinwell {
namespace platform {
class SettingsStore;
}
struct ProgramState;

// What the start sequence needs from windows and other programs. The real
// program shows windows; tests record and answer.
class StartUi
{
public:
    enum class Icon { Information, Exclamation, Question, Stop };
    virtual ~StartUi() = default;
    virtual void generalError(const QString& mainText, const QString& secondLine,
                              const QString& title) = 0;
    virtual void messageBox(const QString& text, const QString& caption, Icon icon) = 0;
    // The first-run window (initials and name); returns when it has closed.
    virtual void runFirstRun() = 0;
    // Shows just the one note; returns when its window has closed.
    virtual void runNoteWindow(const QString& argument) = 0;
    // Runs jotboxcvt in the data directory and waits for it: its exit code
    // (see converter/ConverterLauncher.h); `report` gets the last thing it
    // said on standard error, if anything.
    virtual int runConverter(const QString& programDirectory, const QString& dataDirectory,
                             QString& report) = 0;
};

struct StartEnvironment
{
    QString programDirectory; // where jotbox and jotboxcvt are
    QString startDirectory;   // the shipped files: jotbox.lng, sounds, help
    QStringList arguments;    // command line after the program name
    QString loginName;        // the logged-on user
};

// The start sequence of jotbox, run by the control window before it shows
// anything. run() returns false when the program is to end without a word
// more (guest refused, note-only run finished, second instance, no initials,
// or a file it needs cannot be used: exitCode() then says so).
class StartSequence
{
public:
    // jotbox's exit code when a file the start needs cannot be used: the
    // settings or a data file cannot be read, a damaged file cannot be set
    // aside, or the notes file still has the older layout.
    static constexpr int UnusableFile = 3;

    StartSequence(StartUi& ui, platform::SettingsStore& settings, ProgramState& state,
                  StartEnvironment env);
    bool run();

    // Where shipped files are: beside the program when jotbox.lng is there,
    // else <prefix>/share/pinwell.
    static QString findStartDirectory(const QString& programDirectory);
    // The note argument of a command line, blank when there is none: its
    // words that are not switches, up to 21 characters.
    static QString noteArgument(const QStringList& arguments);
    static QString defaultDataDirectory();
    static QString currentLoginName();

    platform::InstanceLock& instanceLock() { return m_lock; }
    // 0, or UnusableFile after run() ended for such a file.
    int exitCode() const { return m_exitCode; }

private:
    void chooseDataDirectory();
    void moveNotesFromOldFolder(const QString& copyFrom);
    bool refuseSecondInstance();
    bool refuseGuest();
    // These return false when the start must end (a message has been shown).
    bool checkSettingsFile();
    bool checkDamagedNotesFile();
    bool convertOutdatedTables();
    bool keepOrSetAside(const QString& path, int rc, bool notesFile);
    bool firstRun();

    StartUi& m_ui;
    platform::SettingsStore& m_settings;
    ProgramState& m_state;
    StartEnvironment m_env;
    platform::InstanceLock m_lock;
    int m_exitCode = 0;
};

} // namespace pinwell
