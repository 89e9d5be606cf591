// The start's checks of the files it cannot do without: the settings, the
// notes file and the clipboard log. A file that is not one of ours (not a
// database, the wrong key, damaged) is set aside under another name, never
// deleted; a file the system will not let us read is left exactly where it
// is and the program ends with the system's reason, since starting over
// with an empty file would hide the user's notes behind a permission.
#include "core/ConverterExit.h"
#include "core/DataFileAccess.h"
#include "core/ProgramState.h"
#include "core/StartSequence.h"
#include "core/Tables.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Database.h"

#include <QDir>
#include <QFileInfo>

namespace pinwell {

namespace {

QString converterOutcome(int exitCode, const QString& report)
{
    switch (exitCode) {
    case ConverterDidNotStart:
        return QStringLiteral("jotboxcvt could not be started") +
               (report.isEmpty() ? QString() : QStringLiteral(": ") + report);
    case ConverterDidNotEnd:
        return QStringLiteral("jotboxcvt crashed or was killed");
    default:
        return QStringLiteral("jotboxcvt ended with exit code %1").arg(exitCode) +
               (report.isEmpty() ? QString() : QStringLiteral(": ") + report);
    }
}

} // namespace

bool StartSequence::checkSettingsFile()
{
    // Read as empty, an unreadable file would look like a first run, and the
    // first-run window would come back at every start.
    const QString path = m_settings.filePath();
    const QString problem = fileReadProblem(path);
    if (problem.isEmpty())
        return true;
    m_ui.generalError(QStringLiteral("Pinwell cannot read its settings file and ends. The file "
                                     "has not been changed.\r\rFile: ") +
                          path + QStringLiteral("\rReason: ") + problem +
                          QStringLiteral("\r\rLet your user read the file and its folder, then "
                                         "start Pinwell again."),
                      problem, QStringLiteral("Settings File Unreadable"));
    m_exitCode = UnusableFile;
    return false;
}

bool StartSequence::checkDamagedNotesFile()
{
    StickyTable sticky(m_state.DataDirectory);
    const int rc = sticky.open();
    sticky.close();
    return keepOrSetAside(sticky.filePath(), rc, true);
}

// rc: what opening the file's table gave.
bool StartSequence::keepOrSetAside(const QString& path, int rc, bool notesFile)
{
    const QString what = notesFile ? QStringLiteral("notes file") : QStringLiteral("clipboard log");
    // Busy for longer than the wait: another program has it, it is not
    // damaged. The older layout of the notes table is converted later.
    if (rc == store::NoError || rc == store::FileLocked ||
        (notesFile && rc == store::InvalidRecordDecl))
        return true;

    if (rc == store::InvalidDataFile || rc == store::InvalidRecordDecl) {
        QString error;
        const QString aside = setDataFileAside(path, &error);
        if (aside.isEmpty()) {
            m_ui.generalError(QStringLiteral("The Pinwell %1 is damaged or not a Pinwell file, and "
                                             "it could not be set aside. Pinwell ends without "
                                             "changing it.\r\rFile: %2\rReason: %3")
                                  .arg(what, path, error),
                              error, QStringLiteral("Corrupted File"));
            m_exitCode = UnusableFile;
            return false;
        }
        const QString cause = rc == store::InvalidRecordDecl
                                  ? QStringLiteral("has the layout of another version")
                                  : QStringLiteral("is damaged or not a Pinwell file");
        const QString next =
            notesFile ? QStringLiteral("Pinwell starts with a new, empty notes file.\r\rOnce "
                                       "Synchronization has completed, use the Rollback option if "
                                       "necessary to restore a previous version.")
                      : QStringLiteral("The clipboard log starts empty.");
        m_ui.generalError(QStringLiteral("The local Pinwell %1 %2. It has been set aside, not "
                                         "deleted:\r%3\r\r%4")
                              .arg(what, cause, aside, next),
                          store::storeErrorText(rc), QStringLiteral("Corrupted File"));
        return true;
    }

    // Permission, I/O and other system errors: the file is fine as far as we
    // know, we are just not let at it. A missing file is made on first use,
    // or that use says why it cannot be (a read-only disk).
    const QString problem = fileReadProblem(path);
    if (problem.isEmpty() && !QFileInfo::exists(path))
        return true;
    const QString reason = problem.isEmpty() ? store::storeErrorText(rc) : problem;
    m_ui.generalError(QStringLiteral("Pinwell cannot read its %1 and ends. The file has not been "
                                     "changed or moved.\r\rFile: %2\rReason: %3\r\rLet your user "
                                     "read and write the file and its folder (or mend the disk), "
                                     "then start Pinwell again.")
                          .arg(what, path, reason),
                      reason,
                      notesFile ? QStringLiteral("Notes File Unreadable")
                                : QStringLiteral("Clipboard Log Unreadable"));
    m_exitCode = UnusableFile;
    return false;
}

bool StartSequence::convertOutdatedTables()
{
    {
        StickyTable sticky(m_state.DataDirectory);
        int rc = sticky.open();
        sticky.close();
        if (rc == store::InvalidRecordDecl) {
            QString report;
            const int exitCode =
                m_ui.runConverter(m_env.programDirectory, m_state.DataDirectory, report);
            rc = sticky.open();
            sticky.close();
            if (rc == store::InvalidRecordDecl) {
                // Started anyway, no note would open: say so and end.
                const QString outcome = converterOutcome(exitCode, report);
                m_ui.generalError(
                    QStringLiteral("The notes file still has the layout of an older version after "
                                   "the converter ran, so Pinwell cannot use it and ends. Nothing "
                                   "in the file was changed.\r\rFile: %1\rConverter: %2")
                        .arg(sticky.filePath(), outcome),
                    outcome, QStringLiteral("Notes File Not Converted"));
                m_exitCode = UnusableFile;
                return false;
            }
        }
    }

    Sticky5Table log(m_state.DataDirectory);
    if (m_state.ClipboardHistoryC == 1) {
        // The user keeps no clipboard history from one run to the next.
        store::Database::removeFile(log.filePath());
        return true;
    }
    const int rc = log.open();
    log.close();
    return keepOrSetAside(log.filePath(), rc, false);
}

} // namespace pinwell
