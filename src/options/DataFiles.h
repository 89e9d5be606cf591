#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

namespace pinwell {
struct ProgramState;
namespace platform {
class SettingsStore;
}

namespace options {

// The outcome of a backup, a restore or a put-back: 0 or a store error,
// and a text that says what went wrong in words.
struct FileResult
{
    int rc = 0;
    QString error;
    bool ok() const { return rc == 0; }
};

// Checks that a file is a notes file this program can use: it opens with
// the program's key, holds the notes table in its present layout (and the
// subjects, time-slip and address-book tables in theirs when it has them)
// and passes the quick check. With `log` it checks a clipboard log
// file instead.
FileResult checkDataFile(const QString& path, bool log = false);

// Copies JOTBOX.TPS and, when there is one, JOTBOX2.TPS of the data
// directory into `target` as consistent snapshots; a backup already there
// stays whole until its replacement is complete. Refuses a target that is
// the data directory, relative, missing or not writable.
FileResult backupDataFiles(const QString& dataDirectory, const QString& target);

// Converts the notes file of a folder from an older layout in place (the
// converter program): 0 or its exit code, `report` its last words.
using Converter = std::function<int(const QString& directory, QString& report)>;

// Puts the backup in `source` in place of the data files once both have
// passed checkDataFile (a missing JOTBOX2.TPS leaves the live log alone).
// A notes file of an older layout is converted with `convert` in a staging
// folder first, never in `source` or in place. The notes file it replaces
// becomes the next roll-back copy and the log "JOTBOX2.OLD". Nothing
// changes when a check, the conversion or a copy fails.
FileResult restoreDataFiles(const QString& dataDirectory, const QString& source,
                            platform::SettingsStore& settings, const Converter& convert = {});

// Puts the roll-back copy `name` ("JOTBOX.001" ...) in place of the notes
// file after it has passed checkDataFile; the notes file it replaces takes
// the copy's name (through "JOTBOX.TMP"), so nothing is lost. A copy that
// fails the check changes nothing.
FileResult putBackRollBackCopy(const QString& dataDirectory, const QString& name);

// The control window's step after the options window chose a roll-back
// copy (ProgramState::RestoreFileName): puts it back, runs an upload through
// `synchronize` when given, marks the notes changed so the next run uploads
// them, and tells the user either way. RestoreFileName is cleared.
void runPutBack(const std::function<void(int mode)>& synchronize);

// One roll-back copy of the data directory.
struct RollBackRow
{
    QString name;
    qint32 date = 0; // standard date and time of its last change
    qint32 time = 0;
    qint64 bytes = 0;
    QString sizeText() const; // kilobytes, rounded, and " KB"
};
// The copies "JOTBOX.0*" of the data directory, newest first.
std::vector<RollBackRow> rollBackRows(const QString& dataDirectory);

// The same directory, as the file system sees it.
bool sameDirectory(const QString& a, const QString& b);

} // namespace options
} // namespace pinwell
