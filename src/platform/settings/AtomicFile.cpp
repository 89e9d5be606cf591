/*
 * Reads and replaces small files so that concurrent readers see either the whole old or the whole
 * new content. read() takes the file through one descriptor and records its identity from fstat of
 * that descriptor. update() resolves links, takes the lock file, reads again, asks the Change for
 * new bytes and writes them to a temporary file beside the target. That file is synced and renamed
 * over the target, and then the directory is synced. The identity lets callers tell versions
 * apart, which is why update() advances a modification time that did not move.
 */
#include "platform/settings/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace pinwell::platform {

namespace {

// Closes a descriptor when it goes out of scope.
class Fd
{
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and tells whether the close succeeded (a late write error
    // can show up here).
    bool close()
    {
        // fd_ is cleared first, so the destructor never closes again, even when this close fails;
        // closing an empty Fd counts as success.
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

FileIdentity identityOf(const struct stat& st)
{
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::int64_t>(st.st_size);
    // Example: 5 s and 250 ns give 5000000250.
    id.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return id;
}

int openRetrying(const QByteArray& path, int flags, mode_t mode = 0)
{
    int fd;
    // Retries only on EINTR; any other failure leaves errno for the caller, which read() uses to
    // choose between Missing and Failed.
    do {
        fd = ::open(path.constData(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    // write may take fewer bytes than asked; the pointer and the count advance past each partial
    // write until nothing is left.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// An exclusive flock() on a separate lock file. flock locks belong to the open
// file description, so they also keep apart two stores of one process, and the
// kernel drops them when a process dies.
class LockFile
{
public:
    explicit LockFile(const QString& path)
        : fd_(openRetrying(QFile::encodeName(path), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (!fd_.valid())
            return;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(AtomicFile::lockTimeoutMs);
        // The pause doubles from 200 µs (400, 800, … 12800) and then stays at 20000 µs until the
        // deadline of lockTimeoutMs.
        auto pause = std::chrono::microseconds(200);
        for (;;) {
            if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
                locked_ = true;
                return;
            }
            // Any error other than contention or an interruption gives up at once and leaves
            // locked_ false.
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;
            if (std::chrono::steady_clock::now() >= deadline)
                return;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(20000));
        }
    }
    ~LockFile()
    {
        if (locked_)
            ::flock(fd_.get(), LOCK_UN);
    }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    bool locked() const { return locked_; }

private:
    Fd fd_;
    bool locked_ = false;
};

void syncDirectory(const QString& dir)
{
    // Syncing the directory makes the rename itself durable; a failure to open or sync it is
    // ignored.
    Fd fd(openRetrying(QFile::encodeName(dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

} // namespace

FileSnapshot AtomicFile::read(const QString& path)
{
    FileSnapshot snap;
    Fd fd(openRetrying(QFile::encodeName(path), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        // Only ENOENT and ENOTDIR mean the file is absent; a permission error or any other error
        // is Failed, which makes update() refuse to write.
        snap.status = (errno == ENOENT || errno == ENOTDIR) ? FileSnapshot::Status::Missing
                                                            : FileSnapshot::Status::Failed;
        return snap;
    }
    struct stat st;
    // Directories and other non-regular files count as Failed.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        snap.status = FileSnapshot::Status::Failed;
        return snap;
    }
    snap.identity = identityOf(st);
    QByteArray data;
    // The size only sizes the reservation; the loop reads until read returns 0.
    data.reserve(static_cast<qsizetype>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            snap.status = FileSnapshot::Status::Failed;
            return snap;
        }
        if (n == 0)
            break;
        data.append(buf, n);
    }
    snap.data = std::move(data);
    snap.status = FileSnapshot::Status::Ok;
    return snap;
}

std::optional<FileIdentity> AtomicFile::identity(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return identityOf(st);
}

QString AtomicFile::resolvedPath(const QString& path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    // Follow a bounded number of links so a loop cannot hang us.
    for (int hop = 0; hop < 16; ++hop) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        const QString target = info.symLinkTarget();
        if (target.isEmpty())
            return current;
        current = target;
    }
    return current;
}

AtomicFile::UpdateResult AtomicFile::update(const QString& path, const Change& change)
{
    UpdateResult result;
    const QString target = resolvedPath(path);
    const QFileInfo targetInfo(target);
    const QString dir = targetInfo.absolutePath();
    if (!QDir().mkpath(dir))
        return result;

    // The lock lies beside the resolved target, so writers that reach one file through different
    // links share one lock.
    LockFile lock(target + QStringLiteral(".lock"));
    if (!lock.locked())
        return result;

    // Read again under the lock: whatever another process wrote before we got
    // the lock must survive our change.
    const FileSnapshot current = read(target);
    // A Missing file goes on with an empty snapshot; only Failed stops here.
    if (current.status == FileSnapshot::Status::Failed)
        return result;

    const std::optional<QByteArray> next = change(current);
    // Declining still counts as ok; the identity is the one read under the lock, all defaults
    // (size -1) when the file was missing.
    if (!next) {
        result.ok = true;
        result.identity = current.identity;
        return result;
    }

    // A new file gets 0600; an existing file keeps all of its permission bits.
    mode_t mode = 0600;
    if (current.status == FileSnapshot::Status::Ok) {
        struct stat st;
        if (::stat(QFile::encodeName(target).constData(), &st) == 0)
            mode = st.st_mode & 07777;
    }

    // The temporary file lies in the target's directory, so the rename stays within one file
    // system; mkostemp fills in the XXXXXX inside tempName.
    QByteArray tempName = QFile::encodeName(target) + ".tmp.XXXXXX";
    Fd fd(::mkostemp(tempName.data(), O_CLOEXEC));
    if (!fd.valid())
        return result;
    auto discard = [&] {
        fd.close();
        ::unlink(tempName.constData());
    };
    // fchmod on the descriptor applies the mode exactly, unaffected by the umask.
    if (::fchmod(fd.get(), mode) != 0 || !writeAll(fd.get(), *next)) {
        discard();
        return result;
    }

    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        discard();
        return result;
    }
    // Keep modification times strictly increasing from one version to the
    // next: readers compare identities to decide whether to read again, and
    // the clock's granularity is coarser than two quick writes.
    if (current.status == FileSnapshot::Status::Ok) {
        const FileIdentity written = identityOf(st);
        // Example: the old version has 1000000000500 ns and the new write got the same time; later
        // is 1000000000501, so tv_sec 1000 and tv_nsec 501. UTIME_OMIT leaves the access time
        // alone, and the fstat after it picks up the time the file system stored.
        if (written.mtimeNs <= current.identity.mtimeNs) {
            const std::int64_t later = current.identity.mtimeNs + 1;
            struct timespec times[2];
            times[0].tv_sec = 0;
            times[0].tv_nsec = UTIME_OMIT;
            times[1].tv_sec = static_cast<time_t>(later / 1000000000LL);
            times[1].tv_nsec = static_cast<long>(later % 1000000000LL);
            if (::futimens(fd.get(), times) != 0 || ::fstat(fd.get(), &st) != 0) {
                discard();
                return result;
            }
        }
    }
    // Syncing before the rename means the target name never points at data that is not yet on
    // disk.
    if (::fsync(fd.get()) != 0) {
        discard();
        return result;
    }
    // The identity comes from the last fstat; the rename keeps inode, size and time, so it matches
    // what identity() sees afterwards.
    const FileIdentity written = identityOf(st);
    if (!fd.close()) {
        ::unlink(tempName.constData());
        return result;
    }
    // rename replaces the target in one step; a reader that already has the old file open keeps
    // reading the old content.
    if (::rename(tempName.constData(), QFile::encodeName(target).constData()) != 0) {
        ::unlink(tempName.constData());
        return result;
    }
    syncDirectory(dir);

    result.ok = true;
    result.written = true;
    result.identity = written;
    return result;
}

} // namespace pinwell::platform
