/*
 * Keeps the text of a note that could not be saved by writing it as a new private file into the
 * first of a fixed list of folders that takes it whole. It later finds such files and tells the
 * user about them once. writeRescueFile tries each folder from rescueDirectories through
 * writeInto, which picks a free name, writes and syncs, and removes the file again on any failure.
 * At start reportRescueFiles lists the files through findRescueFiles and compares their times with
 * the newest one already told about, which the settings keep.
 */
#include "notes/RescueFile.h"

#include "core/Settings.h"
#include "platform/Dialogs.h"
#include "platform/PrivateFiles.h"
#include "platform/settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pinwell::notes {

namespace {
const QString Prefix = QStringLiteral("Unsaved note ");
constexpr int MaxNames = 100; // names tried per folder before giving up on it
constexpr int MaxListed = 10; // files named in the start message

QString absoluteEnv(const char* name)
{
    // An unset or relative variable counts as absent, so that folder is left out.
    const QString value = qEnvironmentVariable(name);
    return !value.isEmpty() && QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

QString stateDirectory()
{
    QString state = absoluteEnv("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir(QDir::homePath()).filePath(QStringLiteral(".local/state"));
    return QDir::cleanPath(QDir(state).filePath(QStringLiteral("Pinwell")));
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Writes all of `text` to the new file `fd`, then syncs it. 0 or an errno.
int writeAllAndSync(int fd, const QByteArray& text)
{
    const char* p = text.constData();
    qsizetype left = text.size();
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. It
        // retries an interrupted call, and it treats a write of nothing as EIO so it cannot loop
        // forever.
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        p += n;
        left -= n;
    }
    if (::fsync(fd) != 0)
        return errno;
    return 0;
}

int syncDirectory(const QString& dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // Some file systems cannot sync a folder (EINVAL); the file itself is synced.
    const int rc = ::fsync(fd) != 0 && errno != EINVAL ? errno : 0;
    ::close(fd);
    return rc;
}

// 0 and the path written, or the errno that stopped this folder.
int writeInto(const QString& dir, const QString& baseName, const QByteArray& text, QString* path)
{
    // The names tried are "<base>.txt", then "<base> (2).txt" and so on up to "<base> (100).txt";
    // after that the folder gives EEXIST. O_EXCL makes the open fail on any name already there,
    // and O_NOFOLLOW also refuses a symbolic link at that name. An interrupted open moves on to
    // the next name as well.
    for (int n = 1; n <= MaxNames; ++n) {
        const QString name = n == 1 ? baseName + QStringLiteral(".txt")
                                    : baseName + QStringLiteral(" (%1).txt").arg(n);
        const QString candidate = QDir(dir).filePath(name);
        const QByteArray encoded = QFile::encodeName(candidate);
        const int fd =
            ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                   platform::PrivateFileMode);
        if (fd < 0) {
            if (errno == EEXIST || errno == EINTR)
                continue; // an earlier rescue file keeps its name
            return errno;
        }
        ::fchmod(fd, platform::PrivateFileMode);
        int rc = writeAllAndSync(fd, text);
        if (::close(fd) != 0 && rc == 0)
            rc = errno;
        if (rc == 0)
            rc = syncDirectory(dir);
        if (rc != 0) {
            ::unlink(encoded.constData());
            return rc;
        }
        *path = candidate;
        return 0;
    }
    return EEXIST;
}
} // namespace

QStringList rescueDirectories(const QString& dataDirectory)
{
    QStringList dirs;
    for (const QString& d :
         {dataDirectory, stateDirectory(), absoluteEnv("XDG_RUNTIME_DIR"), QDir::homePath()}) {
        // Empty entries, such as an unset variable, are skipped. A folder met twice, such as a
        // data directory that is the home directory, is listed once at its first place.
        const QString clean = d.isEmpty() ? QString() : QDir::cleanPath(QDir(d).absolutePath());
        if (!clean.isEmpty() && !dirs.contains(clean))
            dirs << clean;
    }
    return dirs;
}

QByteArray rescueText(const QString& title, const std::vector<NoteTab>& tabs)
{
    QString text = title + QStringLiteral("\r\n");
    for (const NoteTab& tab : tabs) {
        // Example: title "Shopping" and one tab "Main" holding "eggs\nmilk" give
        // "Shopping\r\n\r\n[Main]\r\neggs\r\nmilk\r\n".
        text += QStringLiteral("\r\n[") + tab.name + QStringLiteral("]\r\n");
        QString body = tab.text;
        body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        text += body + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

RescueResult writeRescueFile(const QString& dataDirectory, const QString& noteKey,
                             const QByteArray& text, const QDateTime& when)
{
    RescueResult result;
    // The key is trimmed and the time follows it. Example: key " 42" gives "Unsaved note 42 "
    // followed by the time as yyyyMMdd-HHmmss.
    const QString baseName = Prefix + noteKey.trimmed() + QLatin1Char(' ') +
                             when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString stateDir = stateDirectory();
    QStringList failures;
    for (const QString& dir : rescueDirectories(dataDirectory)) {
        // The state folder is the program's own and may not exist yet.
        if (dir == stateDir)
            platform::makePrivateDirectory(dir);
        QString path;
        const int rc = writeInto(dir, baseName, text, &path);
        if (rc == 0) {
            result.written = true;
            result.path = path;
            return result;
        }
        // Each failed folder adds "folder: system error", and the list is joined with "; " only
        // when no folder took the file.
        failures << dir + QStringLiteral(": ") + systemError(rc);
    }
    result.errorText = failures.join(QStringLiteral("; "));
    return result;
}

QStringList findRescueFiles(const QString& dataDirectory)
{
    QFileInfoList found;
    for (const QString& dir : rescueDirectories(dataDirectory))
        found << QDir(dir).entryInfoList({Prefix + QStringLiteral("*.txt")}, QDir::Files);
    // stable_sort keeps the folder order for files with the same time. The loop after it keeps
    // only the first, oldest place of a path met twice.
    std::stable_sort(found.begin(), found.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() < b.lastModified();
    });
    QStringList paths;
    for (const QFileInfo& info : found)
        if (!paths.contains(info.absoluteFilePath()))
            paths << info.absoluteFilePath();
    return paths;
}

QString rescueFilesMessage(const QStringList& files)
{
    if (files.isEmpty())
        return QString();
    QString text = files.size() == 1
                       ? QStringLiteral("A note could not be saved when Pinwell ended. "
                                        "Its text is kept in this file:\r\r")
                       : QStringLiteral("%1 notes could not be saved when Pinwell ended. "
                                        "Their text is kept in these files:\r\r")
                             .arg(files.size());
    // Lines are broken with "\r". Example: with 13 files, the message names the first ten (the
    // oldest) and ends with "and 3 more in the same folders.".
    for (qsizetype i = 0; i < files.size() && i < MaxListed; ++i)
        text += files.at(i) + QStringLiteral("\r");
    if (files.size() > MaxListed)
        text += QStringLiteral("and %1 more in the same folders.\r").arg(files.size() - MaxListed);
    text += QStringLiteral("\rCopy what you need back into a note.");
    return text;
}

void reportRescueFiles(const QString& dataDirectory, platform::SettingsStore& settings,
                       platform::Dialogs& dialogs)
{
    const qint64 shownUpTo = pinwell::settings::readNumber(settings, Setting::RescueFilesShownUpTo);
    QStringList fresh;
    // newest starts at the stored mark, so it never moves back, and it also takes in files already
    // told about.
    qint64 newest = shownUpTo;
    for (const QString& path : findRescueFiles(dataDirectory)) {
        const qint64 stamp = QFileInfo(path).lastModified().toMSecsSinceEpoch();
        if (stamp > shownUpTo)
            fresh << path;
        newest = std::max(newest, stamp);
    }
    if (fresh.isEmpty())
        return;
    // Written before the message waits for its OK: a second program started
    // meanwhile does not tell the same news again.
    pinwell::settings::writeNumber(settings, Setting::RescueFilesShownUpTo, newest);
    dialogs.generalError(rescueFilesMessage(fresh), QStringLiteral("Unsaved Notes Kept in Files"),
                         QStringLiteral("Pinwell"));
}

} // namespace pinwell::notes
