/*
 * Backs up, restores and rolls back the notes file and the clipboard log kept in the data
 * directory. Every candidate file passes checkDataFile, which runs a quick check, opens the file
 * and checks its tables, before anything live is replaced. A restore stages its copies in
 * RESTORE.TMP inside the data directory, may run the converter there, and keeps the replaced notes
 * file as a numbered JOTBOX copy tracked by FTPRollBack. putBackRollBackCopy swaps a numbered copy
 * with the live file. runPutBack drives it from ProgramState::RestoreFileName and reports through
 * the error window, and rollBackRows lists the copies, newest first.
 */
#include "options/DataFiles.h"

#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "platform/Dialogs.h"
#include "platform/StdDate.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Database.h"
#include "platform/store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace pinwell::options {

namespace {
QString notesFileName()
{
    return QString::fromLatin1(NotesFileBase) + QStringLiteral(".TPS");
}
QString logFileName()
{
    return QString::fromLatin1(ClipboardFileBase) + QStringLiteral(".TPS");
}

FileResult failed(int rc, const QString& text)
{
    // A zero code becomes FileSystemError, so a failure is never returned with rc 0.
    return {rc == 0 ? int(store::FileSystemError) : rc, text};
}

FileResult withStoreText(int rc, const QString& what)
{
    return failed(rc, what + QStringLiteral(": ") + store::storeErrorText(rc));
}

// A directory the user named for a backup or a restore.
FileResult checkDirectory(const QString& dir, const QString& dataDirectory, bool writable)
{
    // Blank and relative names are refused before any file system test, since a relative path
    // would depend on the current directory.
    if (dir.trimmed().isEmpty() || QDir::isRelativePath(dir))
        return failed(store::FileNotFound,
                      QStringLiteral("Please choose a full path, not \"%1\".").arg(dir));
    const QFileInfo info(dir);
    if (!info.isDir())
        return failed(store::FileNotFound, QStringLiteral("%1 does not exist.").arg(dir));
    if (writable && !info.isWritable())
        return failed(store::FileSystemError, QStringLiteral("%1 cannot be written to.").arg(dir));
    // Naming the data directory itself is refused, as a backup or restore there would copy files
    // onto themselves.
    if (sameDirectory(dir, dataDirectory))
        return failed(store::FileSystemError,
                      QStringLiteral("%1 is the data directory itself.").arg(dir));
    return {};
}

bool renameOver(const QString& from, const QString& to)
{
    // POSIX rename replaces an existing target in one step, which QFile::rename refuses to do.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The name of the next roll-back copy; "FTPRollBack" holds the last one.
int nextRollBackNumber(platform::SettingsStore& settings)
{
    const int last = settings::readInt(settings, Setting::FTPRollBack);
    // Numbers cycle from 1 to 10: last 4 gives 5, last 10 gives 1, and an unset value of 0 gives
    // 1.
    return last % 10 + 1;
}
} // namespace

bool sameDirectory(const QString& a, const QString& b)
{
    // canonicalFilePath is empty for a path that does not exist. The fallback compares cleaned
    // absolute paths, so "/data/" and "/data/x/.." still match.
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return QDir::cleanPath(QDir(a).absolutePath()) == QDir::cleanPath(QDir(b).absolutePath());
}

FileResult checkDataFile(const QString& path, bool log)
{
    if (!QFileInfo::exists(path))
        return failed(store::FileNotFound, QStringLiteral("%1 is missing.").arg(path));
    int rc = store::Database::quickCheck(path);
    if (rc != store::NoError)
        return withStoreText(rc, QStringLiteral("%1 cannot be used").arg(path));
    auto db = store::Database::forThread(path);
    rc = db->ensureOpen(false);
    if (rc != store::NoError)
        return withStoreText(rc, QStringLiteral("%1 cannot be opened").arg(path));
    struct Need
    {
        const store::TableDef* def;
        bool required;
    };
    // The log needs only the Sticky5 table, and even that may be missing. A notes file must hold
    // Sticky, while the other three tables may be absent. A table that is present with another
    // layout always fails.
    const std::vector<Need> needs = log ? std::vector<Need>{{&Sticky5::definition(), false}}
                                        : std::vector<Need>{{&Sticky::definition(), true},
                                                            {&Sticky2::definition(), false},
                                                            {&Sticky3::definition(), false},
                                                            {&Sticky4::definition(), false}};
    for (const Need& need : needs) {
        rc = db->ensureTable(*need.def, false);
        if (rc == store::FileNotFound && !need.required)
            continue;
        if (rc == store::FileNotFound)
            return failed(rc, QStringLiteral("%1 has no table %2.").arg(path, need.def->label));
        // This code gets its own message because restoreDataFiles looks for it to decide whether
        // to run the converter.
        if (rc == store::InvalidRecordDecl)
            return failed(rc, QStringLiteral("The table %1 of %2 has an older or unknown layout.")
                                  .arg(need.def->label, path));
        if (rc != store::NoError)
            return withStoreText(rc, QStringLiteral("%1 cannot be read").arg(path));
    }
    return {};
}

FileResult backupDataFiles(const QString& dataDirectory, const QString& target)
{
    if (FileResult r = checkDirectory(target, dataDirectory, true); !r.ok())
        return r;
    const QDir data(dataDirectory), to(target);
    int rc =
        store::Database::copySnapshot(data.filePath(notesFileName()), to.filePath(notesFileName()));
    if (rc != store::NoError)
        return withStoreText(rc, data.filePath(notesFileName()));
    // A data directory may not have a clipboard log yet.
    if (QFileInfo::exists(data.filePath(logFileName()))) {
        rc =
            store::Database::copySnapshot(data.filePath(logFileName()), to.filePath(logFileName()));
        if (rc != store::NoError)
            return withStoreText(rc, data.filePath(logFileName()));
    }
    return {};
}

FileResult restoreDataFiles(const QString& dataDirectory, const QString& source,
                            platform::SettingsStore& settings, const Converter& convert)
{
    if (FileResult r = checkDirectory(source, dataDirectory, false); !r.ok())
        return r;
    const QDir data(dataDirectory), from(source);
    const QString liveNotes = data.filePath(notesFileName());
    const QString liveLog = data.filePath(logFileName());
    if (!QFileInfo::exists(from.filePath(notesFileName())))
        return failed(store::FileNotFound,
                      QStringLiteral("%1 is missing.").arg(from.filePath(notesFileName())));
    // A folder of its own beside the live files (one file system, so the
    // swap is a rename), where the converter may work on the staged copy.
    const QString staging = data.filePath(QStringLiteral("RESTORE.TMP"));
    // A staging folder left from an earlier run is cleared so that old files cannot mix with this
    // restore.
    QDir(staging).removeRecursively();
    if (!QDir().mkpath(staging))
        return failed(store::FileSystemError, QStringLiteral("%1 cannot be made.").arg(staging));
    const QString stagedNotes = QDir(staging).filePath(notesFileName());
    const QString stagedLog = QDir(staging).filePath(logFileName());
    const auto cleanUp = [&] { QDir(staging).removeRecursively(); };

    // Both files are copied next to the live ones and checked there first,
    // so a bad backup never touches the data.
    int rc = store::Database::copySnapshot(from.filePath(notesFileName()), stagedNotes);
    if (rc != store::NoError) {
        cleanUp();
        return withStoreText(rc, from.filePath(notesFileName()));
    }
    FileResult checked = checkDataFile(stagedNotes);
    // The converter runs only on a layout mismatch and only when one was given. Its staged result
    // is then checked once more.
    if (checked.rc == store::InvalidRecordDecl && convert) {
        QString report;
        const int exit = convert(staging, report);
        if (exit != 0) {
            cleanUp();
            return failed(exit, QStringLiteral("%1 has an older layout and could not be "
                                               "converted: %2")
                                    .arg(from.filePath(notesFileName()),
                                         report.isEmpty() ? QString::number(exit) : report));
        }
        checked = checkDataFile(stagedNotes);
    }
    if (!checked.ok()) {
        cleanUp();
        // The message names the backup's own path rather than the staging path the user never
        // chose.
        checked.error.replace(stagedNotes, from.filePath(notesFileName()));
        return checked;
    }
    // The live log is replaced only when the backup has one. Otherwise the current log stays as it
    // is.
    const bool withLog = QFileInfo::exists(from.filePath(logFileName()));
    if (withLog) {
        rc = store::Database::copySnapshot(from.filePath(logFileName()), stagedLog);
        if (rc != store::NoError) {
            cleanUp();
            return withStoreText(rc, from.filePath(logFileName()));
        }
        if (FileResult r = checkDataFile(stagedLog, true); !r.ok()) {
            cleanUp();
            r.error.replace(stagedLog, from.filePath(logFileName()));
            return r;
        }
    }

    // Keep what is replaced: the notes file as the next roll-back copy, the
    // log as JOTBOX2.OLD.
    if (QFileInfo::exists(liveNotes)) {
        // Example: with FTPRollBack at 4 the copy is JOTBOX.005. The setting is written only after
        // the copy succeeds, so a failed copy does not use up a number.
        const int n = nextRollBackNumber(settings);
        const QString copy =
            data.filePath(QStringLiteral("JOTBOX.%1").arg(n, 3, 10, QLatin1Char('0')));
        rc = store::Database::copySnapshot(liveNotes, copy);
        if (rc != store::NoError) {
            cleanUp();
            return withStoreText(rc, liveNotes);
        }
        settings::writeNumber(settings, Setting::FTPRollBack, n);
    }
    if (withLog && QFileInfo::exists(liveLog)) {
        rc = store::Database::copySnapshot(liveLog, data.filePath(QStringLiteral("JOTBOX2.OLD")));
        if (rc != store::NoError) {
            cleanUp();
            return withStoreText(rc, liveLog);
        }
    }

    // The notes file is swapped first. The log is swapped only if that succeeded.
    rc = store::Database::replaceFile(stagedNotes, liveNotes);
    if (rc == store::NoError && withLog)
        rc = store::Database::replaceFile(stagedLog, liveLog);
    // From here on, the staging folder is removed whatever the outcome.
    cleanUp();
    if (rc != store::NoError)
        return withStoreText(rc, liveNotes);
    return {};
}

FileResult putBackRollBackCopy(const QString& dataDirectory, const QString& name)
{
    // The name must be JOTBOX.0 followed by two digits, in any case. This matches every number
    // nextRollBackNumber makes, 001 to 010.
    static const QRegularExpression copyName(QStringLiteral("^JOTBOX\\.0[0-9]{2}$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = name.trimmed();
    if (!copyName.match(trimmed).hasMatch())
        return failed(store::FileNotFound,
                      QStringLiteral("\"%1\" is not a roll-back copy.").arg(trimmed));
    const QDir data(dataDirectory);
    const QString copy = data.filePath(trimmed);
    const QString live = data.filePath(notesFileName());
    const QString aside = data.filePath(QStringLiteral("JOTBOX.TMP"));
    if (FileResult r = checkDataFile(copy); !r.ok())
        return r;
    int rc = store::NoError;
    // The live file is copied aside before it is overwritten, so that it can take the roll-back
    // copy's name afterwards.
    const bool hadLive = QFileInfo::exists(live);
    if (hadLive) {
        rc = store::Database::copySnapshot(live, aside);
        if (rc != store::NoError)
            return withStoreText(rc, live);
    }
    rc = store::Database::replaceFile(copy, live);
    if (rc != store::NoError) {
        // When the swap fails, the copy set aside is dropped again; the live file is left to
        // replaceFile's outcome.
        store::Database::removeFile(aside);
        return withStoreText(rc, copy);
    }
    // The file that was in use takes the copy's place.
    if (hadLive && !renameOver(aside, copy))
        return failed(store::FileSystemError,
                      QStringLiteral("The previous notes file was kept as %1.").arg(aside));
    // With no earlier live file there is nothing to trade, so the copy's name is removed.
    if (!hadLive)
        store::Database::removeFile(copy);
    return {};
}

void runPutBack(const std::function<void(int mode)>& synchronize)
{
    ProgramState& state = ProgramState::instance();
    const QString name = state.RestoreFileName.trimmed();
    // The request is cleared before it is used, so each request runs at most once, even when it
    // fails.
    state.RestoreFileName.clear();
    if (name.isEmpty())
        return;
    platform::Dialogs& dialogs = platform::Dialogs::instance();
    const FileResult r = putBackRollBackCopy(state.DataDirectory, name);
    if (!r.ok()) {
        dialogs.generalError(TranslateOr(14, "Error:") + QLatin1Char(' ') + r.error,
                             TranslateOr(192, "The roll-back copy could not be used") +
                                 QStringLiteral(": ") + name,
                             TranslateOr(191, "Roll Back Failed"));
        return;
    }
    // The caller's synchronize step runs, when given, before the program flags are reset.
    if (synchronize)
        synchronize(1);
    state.DownloadPending = 0;
    state.NotesChanged = 1;
    state.StartupSyncDone = 0;
    // Success is reported through the same error window, with its own title.
    dialogs.generalError(TranslateOr(174, "File Name") + QStringLiteral(": ") + name,
                         TranslateOr(194, "The notes were rolled back."),
                         TranslateOr(193, "Roll Back Complete"));
}

QString RollBackRow::sizeText() const
{
    // Rounds to the nearest kilobyte: 1536 bytes shows "2 KB", and 511 bytes shows "0 KB".
    return QString::number(qint64(std::llround(double(bytes) / 1024.0))) + QStringLiteral(" KB");
}

std::vector<RollBackRow> rollBackRows(const QString& dataDirectory)
{
    std::vector<RollBackRow> rows;
    const QFileInfoList files =
        QDir(dataDirectory)
            .entryInfoList({QStringLiteral("JOTBOX.0*")}, QDir::Files | QDir::CaseSensitive);
    for (const QFileInfo& f : files) {
        const QDateTime changed = f.lastModified();
        rows.push_back({f.fileName(), StdDate::fromQDate(changed.date()),
                        StdTime::fromQTime(changed.time()), f.size()});
    }
    // Rows are sorted newest first by date, then time. The stable sort keeps the directory's order
    // for identical stamps.
    std::stable_sort(rows.begin(), rows.end(), [](const RollBackRow& a, const RollBackRow& b) {
        return a.date != b.date ? a.date > b.date : a.time > b.time;
    });
    return rows;
}

} // namespace pinwell::options
