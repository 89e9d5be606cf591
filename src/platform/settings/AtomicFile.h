#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace pinwell::platform {

// What identifies one version of a file on disk. Every file written through
// AtomicFile::update gets a modification time later than the version it
// replaced, so two versions never share an identity even when the inode
// number is reused and the sizes agree.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t mtimeNs = 0;

    bool operator==(const FileIdentity&) const = default;
};

// A whole file as read in one go.
struct FileSnapshot
{
    enum class Status {
        Ok,      // data holds the file
        Missing, // no such file (or a missing folder on the way)
        Failed   // there is something we could not read: never overwrite it blindly
    };
    Status status = Status::Missing;
    QByteArray data;
    FileIdentity identity;
};

// Small text files (settings, INI files) that several processes may change
// at the same time. Writers take an exclusive lock on "<file>.lock", read the
// file again under the lock, and replace it with a fully written and synced
// temporary file, so readers see either the old or the new file, never a mix.
class AtomicFile
{
public:
    // Reads the whole file. Reading needs no lock: files are only ever
    // replaced by rename, never rewritten in place.
    static FileSnapshot read(const QString& path);

    // The identity of the file now on disk, without reading it; nullopt when
    // it is missing or cannot be examined.
    static std::optional<FileIdentity> identity(const QString& path);

    // Computes the new content from the current one. Returning nullopt leaves
    // the file as it is (nothing to change, or the change is refused).
    using Change = std::function<std::optional<QByteArray>(const FileSnapshot& current)>;

    struct UpdateResult
    {
        bool ok = false;       // false: lock, read or write failed; the file is unchanged
        bool written = false;  // a new version was put in place
        FileIdentity identity; // of the file as it now stands, when ok
    };

    // Read-modify-write under the lock. A file that exists but cannot be read
    // is never replaced (its values may still be there). Creates the folder
    // when needed. A symbolic link at path is kept: its target is replaced.
    static UpdateResult update(const QString& path, const Change& change);

    // How long a writer waits for the lock before giving up.
    static constexpr int lockTimeoutMs = 10000;

    // The file the changes of path actually go to: path itself, or where a
    // symbolic link at path points.
    static QString resolvedPath(const QString& path);
};

} // namespace pinwell::platform
