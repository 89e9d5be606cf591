/*
 * Holds a per-user single-instance lock as an exclusive flock on a file in the runtime directory.
 * The lock lasts as long as the descriptor stays open, and release() or the destructor closes it
 * and so drops the lock.
 */
#include "platform/InstanceLock.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pinwell::platform {

InstanceLock::~InstanceLock()
{
    release();
}

QString InstanceLock::runtimeDirectory()
{
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!dir.isEmpty() && QDir(dir).exists())
        return dir;
    // No runtime folder: a private one under /tmp per user.
    const QString fallback = QStringLiteral("/tmp/pinwell-%1").arg(::getuid());
    // Created on each call and narrowed to owner-only 0700, e.g. /tmp/pinwell-1000 for uid 1000.
    QDir().mkpath(fallback);
    QFile::setPermissions(fallback,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return fallback;
}

bool InstanceLock::acquire(const QString& name)
{
    if (m_fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(QDir(runtimeDirectory()).filePath(name));
    // O_CLOEXEC keeps programs started later from inheriting the descriptor, and with it the lock.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    // LOCK_NB fails at once rather than waiting for the other holder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + "\n";
    if (::ftruncate(fd, 0) == 0 && ::write(fd, pid.constData(), size_t(pid.size())) < 0) {
        // The pid is only a note for people; the lock is what counts.
    }
    return true;
}

void InstanceLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace pinwell::platform
