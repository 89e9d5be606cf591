/*
 * Runs the program's start-up checks in a fixed order and fills the program-wide state as it goes.
 * run() first sets the start directory and checks the settings file. It takes the single-instance
 * lock unless a note argument is given, then picks and prepares the data folder and refuses a
 * guest login when the settings file asks. Next it loads the language table, checks the notes file
 * and reads the start-up settings. It then either shows a lone note or goes on to conversion,
 * first-run set-up and custom colours. Any step that ends the start makes run() return false;
 * every window and message goes through the StartUi interface.
 */
#include "core/StartSequence.h"

#include "core/LanguageTable.h"
#include "core/NotesFileMove.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/StartupSettings.h"
#include "core/Tables.h"
#include "platform/Clock.h"
#include "platform/PrivateFiles.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <pwd.h>
#include <unistd.h>

namespace pinwell {

// Keeps references to the UI, settings store and state, so all three must outlive the sequence;
// the environment is taken by value and moved in.
StartSequence::StartSequence(StartUi& ui, platform::SettingsStore& settings, ProgramState& state,
                             StartEnvironment env)
    : m_ui(ui), m_settings(settings), m_state(state), m_env(std::move(env))
{
}

// Example: a program in /usr/bin with no jotbox.lng beside it gives /usr/share/pinwell, because
// cleanPath resolves the "..".
QString StartSequence::findStartDirectory(const QString& programDirectory)
{
    const QDir dir(programDirectory);
    if (dir.exists(QStringLiteral("jotbox.lng")))
        return QDir::cleanPath(dir.absolutePath());
    return QDir::cleanPath(dir.absoluteFilePath(QStringLiteral("../share/pinwell")));
}

// Example: arguments "-min", "Call", "Bob" give "Call Bob". The joined text is trimmed and cut to
// 21 characters. It is trimmed again only for the blank test, so a cut that ends on a space keeps
// that space in the result.
QString StartSequence::noteArgument(const QStringList& arguments)
{
    QStringList words;
    for (const QString& a : arguments)
        if (!a.startsWith(QLatin1Char('/')) && !a.startsWith(QLatin1Char('-')))
            words << a;
    const QString text = words.join(QLatin1Char(' ')).trimmed().left(21);
    return text.trimmed().isEmpty() ? QString() : text;
}

// A blank or relative XDG_DATA_HOME is ignored, as the XDG base directory rules require, so the
// folder falls back to ~/.local/share/Pinwell.
QString StartSequence::defaultDataDirectory()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::home().filePath(QStringLiteral(".local/share"));
    return QDir(base).filePath(QStringLiteral("Pinwell"));
}

// Takes the name from the password database for the real user ID, and falls back to USER only when
// getpwuid finds no entry.
QString StartSequence::currentLoginName()
{
    if (const passwd* pw = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

bool StartSequence::run()
{
    // Steps 1-4: names and the start directory.
    m_state.ShuttingDown = 0;
    // Cleaned once here so that later paths built from it, such as the help file, carry no doubled
    // or trailing separators.
    m_state.StartDirectory = QDir::cleanPath(m_env.startDirectory);
    m_state.HelpFilePath = QDir(m_state.StartDirectory).filePath(QStringLiteral("help/index.html"));

    // Checked before the lock is taken and before any setting is read.
    if (!checkSettingsFile())
        return false;
    // The lock comes before the data folder is set up: a second copy, which
    // is refused anyway, must not move the notes file under the first one.
    if (noteArgument(m_env.arguments).isEmpty() && !m_lock.acquire())
        return refuseSecondInstance();

    chooseDataDirectory(); // 5, 6
    if (refuseGuest())     // 7
        return false;

    QString failure; // 8
    // A language table that fails to load is only reported, with a Stop icon; the start goes on.
    if (loadLanguageTable(m_state.StartDirectory, &failure) != 0)
        m_ui.messageBox(failure, QStringLiteral("Error"), StartUi::Icon::Stop);

    if (!checkDamagedNotesFile()) // 9
        return false;
    // Fills EntryPer, which firstRun later tests, and the clipboard settings.
    readStartupGroup(m_settings, m_state); // 10

    const QString note = noteArgument(m_env.arguments); // 11
    // A note argument means this process only shows that note and then ends. It never takes
    // m_lock, so it can run beside a full copy.
    if (!note.isEmpty()) {
        m_ui.runNoteWindow(note);
        return false;
    }

    if (!m_lock.acquire()) // 12 (held since before step 5)
        return refuseSecondInstance();

    // 13: the clipboard filters were read with the start-up group.
    if (!convertOutdatedTables()) // 14
        return false;
    // Relies on readStartupGroup having filled EntryPer just above.
    if (!firstRun()) // 15
        return false;
    readCustomColors(m_settings, m_state); // 16
    return true;
}

// Uses the configured DefaultDirectory when it can be made the current directory. Otherwise it
// reports the bad path, clears the setting and falls back to the default folder, which is created
// and then made current.
void StartSequence::chooseDataDirectory()
{
    m_state.DataDirectory = settings::readText(m_settings, Setting::DefaultDirectory).trimmed();
    if (!m_state.DataDirectory.isEmpty()) {
        if (!QDir::setCurrent(m_state.DataDirectory)) {
            m_ui.generalError(QStringLiteral("Default path will now be cleared.\r\rPath: ") +
                                  m_state.DataDirectory,
                              QStringLiteral("Invalid Default Path Set"),
                              QStringLiteral("Error Occurred"));
            settings::writeText(m_settings, Setting::DefaultDirectory, QString());
            m_state.DataDirectory.clear();
        } else {
            // Taken from currentPath rather than from the setting, so a relative or untidy setting
            // is stored as the absolute folder it resolved to.
            m_state.DataDirectory = QDir::cleanPath(QDir::currentPath());
            const QString copyFrom =
                settings::readText(m_settings, Setting::DefaultDirectoryCopy).trimmed();
            // A pending DefaultDirectoryCopy names the old folder the notes still sit in.
            if (!copyFrom.isEmpty())
                moveNotesFromOldFolder(copyFrom);
        }
    }
    if (m_state.DataDirectory.isEmpty()) {
        const QString dir = defaultDataDirectory();
        platform::makePrivateDirectory(dir);
        QDir::setCurrent(dir);
        m_state.DataDirectory = QDir::cleanPath(dir);
    }
    // The second argument tells whether the chosen folder is the default one.
    platform::makeDataFilesPrivate(
        m_state.DataDirectory, m_state.DataDirectory == QDir::cleanPath(defaultDataDirectory()));
}

// Moves the notes after the user chose a new data folder. A process showing
// one note moves them only while no full jotbox runs (it can take the lock).
// When the move fails the setting stays for the next start, and this run
// uses the notes where they are, so nothing is written into the new folder's
// file that the next try would overwrite.
void StartSequence::moveNotesFromOldFolder(const QString& copyFrom)
{
    // A local lock, used only by a note-only process; a full run already holds m_lock by this
    // point.
    platform::InstanceLock whileMoving;
    if (!noteArgument(m_env.arguments).isEmpty() && !whileMoving.acquire())
        return;
    const NotesFileMove move = moveNotesFile(copyFrom, m_state.DataDirectory);
    if (move.rc == store::NoError) {
        settings::writeText(m_settings, Setting::DefaultDirectoryCopy, QString());
        return;
    }
    m_ui.generalError(notesFileMoveFailureText(move), store::storeErrorText(move.rc),
                      QStringLiteral("Notes Not Moved"));
    // Falls back to the old folder only when it can be made current; otherwise DataDirectory stays
    // the new folder.
    if (QDir::setCurrent(copyFrom))
        m_state.DataDirectory = QDir::cleanPath(QDir::currentPath());
}

// Always returns false, so callers can return its result directly.
bool StartSequence::refuseSecondInstance()
{
    m_ui.generalError(
        QStringLiteral("The Pinwell application is already running.\r\rCheck your tasktray."),
        QStringLiteral("Pinwell Already Running"), QStringLiteral("Pinwell"));
    return false;
}

// Reads the NoGuestAccount flag from pinwell.ini in the chosen data folder, so it must run after
// chooseDataDirectory. The name compare ignores case, so guest, Guest and GUEST are all refused; a
// blank login never is.
bool StartSequence::refuseGuest()
{
    const QString ini = QDir(m_state.DataDirectory).filePath(QStringLiteral("pinwell.ini"));
    if (!settings::readIniFlag(ini, Setting::NoGuestAccount))
        return false;
    return !m_env.loginName.isEmpty() && m_env.loginName.toUpper() == QLatin1String("GUEST");
}

// EntryPer is padded to three spaces when no initials are stored, hence the trimmed test. When it
// is blank, the flag names are written, the first-run window runs and the start-up group is read
// again. If the initials are still blank, a translated error ends the start.
bool StartSequence::firstRun()
{
    if (!m_state.EntryPer.trimmed().isEmpty())
        return true;
    writeFirstRunFlagNames(m_settings);
    m_ui.runFirstRun();
    readStartupGroup(m_settings, m_state);
    if (m_state.EntryPer.trimmed().isEmpty()) {
        m_ui.generalError(Translate(186), Translate(185), Translate(184));
        return false;
    }
    return true;
}

} // namespace pinwell
