#include "core/DataFileAccess.h"

#include "platform/Clock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pinwell {

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// errno of reading the first bytes of an open file; 0 when they read.
int readError(int fd)
{
    char page[4096];
    ssize_t n;
    do {
        n = ::pread(fd, page, sizeof page, 0);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? errno : 0;
}

// Renames without ever replacing an existing file: errno, 0 on success.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link cannot replace either.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    if (::unlink(from.constData()) != 0) {
        const int e = errno;
        ::unlink(to.constData());
        return e;
    }
    return 0;
}

bool exists(const QByteArray& name)
{
    struct stat st
    {
    };
    return ::lstat(name.constData(), &st) == 0 || errno != ENOENT;
}

} // namespace

QString fileReadProblem(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == ENOENT ? QString() : systemText(errno);
    const int e = readError(fd); // a directory opens, but does not read
    ::close(fd);
    return e ? systemText(e) : QString();
}

QString setDataFileAside(const QString& path, QString* error)
{
    const QFileInfo info(path);
    const QString stamp = platform::Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base =
        info.dir().filePath(info.completeBaseName() + QStringLiteral("-damaged-") + stamp);
    const QString ext = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QByteArray from = QFile::encodeName(path);
    const QByteArray journal = QFile::encodeName(path + QStringLiteral("-journal"));
    const bool hasJournal = exists(journal);

    int e = EEXIST;
    for (int n = 1; n < 100 && e == EEXIST; ++n) {
        const QString aside = (n == 1 ? base : base + QStringLiteral("-%1").arg(n)) + ext;
        const QByteArray to = QFile::encodeName(aside);
        const QByteArray toJournal = QFile::encodeName(aside + QStringLiteral("-journal"));
        if (exists(to) || exists(toJournal))
            continue;
        // The journal goes first: left behind, SQLite would roll it into
        // the new file made under the old name.
        if (hasJournal && (e = renameNoReplace(journal, toJournal)) != 0)
            continue;
        e = renameNoReplace(from, to);
        if (e == 0)
            return aside;
        if (hasJournal)
            renameNoReplace(toJournal, journal);
    }
    if (error)
        *error = systemText(e);
    return QString();
}

} // namespace pinwell
