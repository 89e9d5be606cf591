#include "notes/NoteLock.h"

#include "platform/InstanceLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pinwell::notes {

namespace {
constexpr int Attempts = 5;
constexpr qsizetype MaxRecord = 4096;

NoteLockHolder parseHolder(const QByteArray& content)
{
    NoteLockHolder h;
    const qsizetype titleAt = content.indexOf("\ntitle=");
    const QByteArray head = titleAt >= 0 ? content.left(titleAt) : content;
    for (const QByteArray& line : head.split('\n')) {
        if (line.startsWith("pid="))
            h.pid = line.mid(4).trimmed().toLongLong();
        else if (line.startsWith("window="))
            h.windowId = line.mid(7).trimmed().toULongLong();
    }
    if (titleAt >= 0) {
        QByteArray title = content.mid(titleAt + 7);
        if (title.endsWith('\n'))
            title.chop(1);
        h.title = QString::fromUtf8(title);
    }
    return h;
}

QByteArray readAll(int fd)
{
    QByteArray out(MaxRecord, Qt::Uninitialized);
    const ssize_t n = ::pread(fd, out.data(), size_t(out.size()), 0);
    out.resize(n > 0 ? qsizetype(n) : 0);
    return out;
}
} // namespace

NoteLock::~NoteLock()
{
    release();
}

QString NoteLock::lockPath(const QString& dataDirectory, const QString& noteKey)
{
    const QFileInfo dir(dataDirectory);
    const QString canonical = dir.canonicalFilePath();
    const QByteArray where = (canonical.isEmpty() ? dir.absoluteFilePath() : canonical).toUtf8();
    const QByteArray hash =
        QCryptographicHash::hash(where, QCryptographicHash::Sha256).toHex().left(16);
    const QString key = noteKey.left(14) + noteKey.mid(14).toUpper();
    // Initials may hold any character; the file name only safe ones.
    const QByteArray name = QUrl::toPercentEncoding(key, QByteArray(), "/ ");
    return QDir(platform::InstanceLock::runtimeDirectory())
        .filePath(QStringLiteral("pinwell-note-%1-%2.lock")
                      .arg(QString::fromLatin1(hash), QString::fromLatin1(name)));
}

NoteLock::Result NoteLock::acquire(const QString& dataDirectory, const QString& noteKey)
{
    release();
    m_holder = {};
    const QString path = lockPath(dataDirectory, noteKey);
    const QByteArray file = QFile::encodeName(path);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return Result::Unavailable;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            m_holder = parseHolder(readAll(fd));
            ::close(fd);
            return Result::HeldElsewhere;
        }
        // The holder before us may have let go and removed the file between
        // our open and our lock: then we hold a file nobody else can find.
        struct stat opened
        {
        }, named{};
        if (::fstat(fd, &opened) == 0 && ::stat(file.constData(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            m_fd = fd;
            m_path = path;
            record(0, QString());
            return Result::Taken;
        }
        ::close(fd);
    }
    return Result::Unavailable;
}

void NoteLock::record(quint64 windowId, const QString& title)
{
    if (m_fd < 0)
        return;
    QByteArray content = "pid=" + QByteArray::number(qint64(::getpid())) + "\n";
    if (windowId)
        content += "window=" + QByteArray::number(windowId) + "\n";
    content += "title=" + title.toUtf8().left(MaxRecord / 2) + "\n";
    // A reader may come between the two calls; it then reads a part and
    // looks the window up by the process alone.
    if (::ftruncate(m_fd, 0) != 0 ||
        ::pwrite(m_fd, content.constData(), size_t(content.size()), 0) < 0) {
        // Only what a second opener reads to find the window; the lock holds.
    }
}

void NoteLock::release()
{
    if (m_fd < 0)
        return;
    // Removed while still held, so nobody takes a file that is about to go.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

quint64 holderWindow(const std::vector<platform::DesktopWindow>& windows,
                     const NoteLockHolder& holder)
{
    if (holder.pid <= 0)
        return 0;
    std::vector<const platform::DesktopWindow*> own;
    for (const platform::DesktopWindow& w : windows)
        if (w.pid == holder.pid)
            own.push_back(&w);
    // A recorded window is the one: when it is not on the screen (hidden),
    // another window of that process may be another note.
    if (holder.windowId) {
        for (const auto* w : own)
            if (w->id == holder.windowId)
                return w->id;
        return 0;
    }
    if (!holder.title.isEmpty())
        for (const auto* w : own)
            if (w->title == holder.title)
                return w->id;
    return own.size() == 1 ? own.front()->id : 0;
}

} // namespace pinwell::notes
