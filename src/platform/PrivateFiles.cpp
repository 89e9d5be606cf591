/*
 * Creates directories and files with owner-only modes whatever the umask, and tightens existing
 * program files in the data directory. usePrivateUmask() sets the process umask to 077 and records
 * the first original value in userUmask. UserUmaskScope puts that value back for its own lifetime
 * and restores the previous umask when destroyed. Without a prior usePrivateUmask() the scope does
 * nothing.
 */
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pinwell::platform {

namespace {
// The umask the process started with, once usePrivateUmask() replaced it.
std::atomic<int> userUmask{-1};

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}
} // namespace

bool makePrivateDirectory(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    // Parents first, each made 0700 by mkdir's mode and a chmod, since the
    // umask only ever takes bits away.
    const QString parent = QFileInfo(clean).absolutePath();
    // Recursion stops at the root, where the parent path equals the path itself.
    if (parent != clean && !makePrivateDirectory(parent))
        return false;
    const QByteArray name = encoded(clean);
    // Losing a race to another creator still counts as success when a directory now stands there.
    if (::mkdir(name.constData(), PrivateDirectoryMode) != 0)
        return errno == EEXIST && QFileInfo(clean).isDir();
    ::chmod(name.constData(), PrivateDirectoryMode);
    return true;
}

int openPrivateFile(const QString& path, int flags, bool makePrivate)
{
    const QByteArray name = encoded(path);
    int fd;
    do {
        fd = ::open(name.constData(), flags | O_CREAT | O_CLOEXEC, PrivateFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st
    {
    };
    // Only regular files are changed, through the descriptor so the opened file itself changes.
    // Comparing all 07777 bits also clears set-id and sticky bits.
    if (makePrivate && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & 07777) != PrivateFileMode)
        ::fchmod(fd, PrivateFileMode);
    return fd;
}

bool precreatePrivateFile(const QString& path)
{
    const QByteArray name = encoded(path);
    // O_EXCL never alters an existing file or follows a link at the final name; EEXIST still
    // counts as success.
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, PrivateFileMode);
    if (fd >= 0) {
        ::fchmod(fd, PrivateFileMode);
        ::close(fd);
        return true;
    }
    return errno == EEXIST;
}

bool isProgramDataFile(const QString& fileName)
{
    return fileName.startsWith(QLatin1String("JOTBOX"), Qt::CaseInsensitive) ||
           fileName.startsWith(QLatin1String("Unsaved note "));
}

int makeDataFilesPrivate(const QString& dataDirectory, bool ownDirectory)
{
    int changed = 0;
    struct stat st
    {
    };
    const QByteArray dirName = encoded(dataDirectory);
    if (ownDirectory && ::lstat(dirName.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_mode & 077) != 0 && ::chmod(dirName.constData(), PrivateDirectoryMode) == 0)
        ++changed;
    const QDir dir(dataDirectory);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!isProgramDataFile(name))
            continue;
        const QByteArray path = encoded(dir.filePath(name));
        // lstat: a link is not followed to change some other file's mode.
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) == 0)
            continue;
        // Keeps only the owner's read and write bits: 0644 and 0755 become 0600, and 0444 becomes
        // 0400.
        if (::chmod(path.constData(), st.st_mode & 0700 & ~mode_t(S_IXUSR)) == 0)
            ++changed;
    }
    return changed;
}

void usePrivateUmask()
{
    const mode_t old = ::umask(077);
    int expected = -1;
    // Only the first call records the umask, so a second call cannot store 077 as the user's.
    userUmask.compare_exchange_strong(expected, int(old));
}

UserUmaskScope::UserUmaskScope() : m_restore(0), m_active(false)
{
    const int user = userUmask.load();
    if (user < 0)
        return;
    m_restore = ::umask(mode_t(user));
    m_active = true;
}

UserUmaskScope::~UserUmaskScope()
{
    if (m_active)
        ::umask(m_restore);
}

} // namespace pinwell::platform
