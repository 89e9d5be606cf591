#include "platform/store/GatheringVfs.h"

#include "platform/store/VfsWrapping.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sqlite3.h>

namespace pinwell::store {

namespace {

// The default file system writes at most 128 KiB less one byte a call.
constexpr int GatherBytes = 1 << 16;

// Sequential reads of a database file are served from a block read ahead.
constexpr int AheadBytes = 1 << 16;

// One open file: the default file system's own file lies right after it.
struct GatheringFile
{
    sqlite3_file base;
    sqlite3_file* real;
    char* gathered; // made at the first write
    sqlite3_int64 start;
    int length;
    // The block read ahead: only ever bytes as they are in the file. It is
    // dropped at every write, truncation, lock change and file control, so
    // what it holds was read under the lock still held, which keeps every
    // other writer out of a database file.
    bool readsAhead; // a database file
    char* ahead;
    sqlite3_int64 aheadStart;
    int aheadLength;
    sqlite3_int64 nextRead; // where a sequential read would start
};

static_assert(vfs::startsLikeWrappedFile<GatheringFile>());

GatheringFile* self(sqlite3_file* file)
{
    return reinterpret_cast<GatheringFile*>(file);
}

const sqlite3_io_methods* realMethods(sqlite3_file* file)
{
    return self(file)->real->pMethods;
}

// Writes what has been gathered. It is gone afterwards either way: a failed
// write is reported once, by the call that needed the bytes in the file.
int writeGathered(GatheringFile* f)
{
    if (f->length == 0)
        return SQLITE_OK;
    const int length = f->length;
    f->length = 0;
    return f->real->pMethods->xWrite(f->real, f->gathered, length, f->start);
}

void dropAhead(GatheringFile* f)
{
    f->aheadLength = 0;
    f->nextRead = -1;
}

int gatheredClose(sqlite3_file* file)
{
    GatheringFile* f = self(file);
    const int written = writeGathered(f);
    const int closed = f->real->pMethods->xClose(f->real);
    std::free(f->gathered);
    f->gathered = nullptr;
    std::free(f->ahead);
    f->ahead = nullptr;
    return written != SQLITE_OK ? written : closed;
}

// Reads the block at offset into the read-ahead buffer and serves the read
// from it; false when the block cannot be read whole (the file ends before
// the read does, or the read fails), and nothing is kept then.
bool readAhead(GatheringFile* f, void* out, int amount, sqlite3_int64 offset)
{
    if (!f->ahead) {
        f->ahead = static_cast<char*>(std::malloc(AheadBytes));
        if (!f->ahead)
            return false;
    }
    sqlite3_int64 size = 0;
    if (f->real->pMethods->xFileSize(f->real, &size) != SQLITE_OK || size < offset + amount)
        return false;
    const int block = int(std::min<sqlite3_int64>(AheadBytes, size - offset));
    if (f->real->pMethods->xRead(f->real, f->ahead, block, offset) != SQLITE_OK)
        return false;
    f->aheadStart = offset;
    f->aheadLength = block;
    std::memcpy(out, f->ahead, size_t(amount));
    return true;
}

int gatheredRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset)
{
    GatheringFile* f = self(file);
    if (f->aheadLength > 0 && offset >= f->aheadStart &&
        offset + amount <= f->aheadStart + f->aheadLength) {
        std::memcpy(out, f->ahead + (offset - f->aheadStart), size_t(amount));
        f->nextRead = offset + amount;
        return SQLITE_OK;
    }
    const bool sequential = f->readsAhead && offset == f->nextRead && amount < AheadBytes;
    dropAhead(f);
    // Gathered writes reach the file first, so that a block read ahead
    // holds them.
    if (f->length > 0 &&
        (sequential || (offset < f->start + f->length && f->start < offset + amount))) {
        const int rc = writeGathered(f);
        if (rc != SQLITE_OK)
            return rc;
    }
    f->nextRead = offset + amount;
    if (sequential && readAhead(f, out, amount, offset))
        return SQLITE_OK;
    f->aheadLength = 0;
    return f->real->pMethods->xRead(f->real, out, amount, offset);
}

int gatheredWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    GatheringFile* f = self(file);
    dropAhead(f);
    if (f->length > 0 && offset == f->start + f->length && f->length + amount <= GatherBytes) {
        std::memcpy(f->gathered + f->length, data, size_t(amount));
        f->length += amount;
        return SQLITE_OK;
    }
    const int rc = writeGathered(f);
    if (rc != SQLITE_OK)
        return rc;
    if (amount >= GatherBytes)
        return f->real->pMethods->xWrite(f->real, data, amount, offset);
    if (!f->gathered) {
        f->gathered = static_cast<char*>(std::malloc(GatherBytes));
        if (!f->gathered)
            return f->real->pMethods->xWrite(f->real, data, amount, offset);
    }
    std::memcpy(f->gathered, data, size_t(amount));
    f->start = offset;
    f->length = amount;
    return SQLITE_OK;
}

// Every other call first puts what has been gathered into the file, and
// forgets what was read ahead.
template <class Call> int afterWriting(sqlite3_file* file, Call call)
{
    dropAhead(self(file));
    const int rc = writeGathered(self(file));
    return rc != SQLITE_OK ? rc : call(self(file)->real);
}

int gatheredTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    return afterWriting(file, [&](sqlite3_file* r) { return r->pMethods->xTruncate(r, size); });
}

int gatheredSync(sqlite3_file* file, int flags)
{
    return afterWriting(file, [&](sqlite3_file* r) { return r->pMethods->xSync(r, flags); });
}

int gatheredFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return afterWriting(file, [&](sqlite3_file* r) { return r->pMethods->xFileSize(r, size); });
}

int gatheredLock(sqlite3_file* file, int level)
{
    return afterWriting(file, [&](sqlite3_file* r) { return r->pMethods->xLock(r, level); });
}

int gatheredUnlock(sqlite3_file* file, int level)
{
    return afterWriting(file, [&](sqlite3_file* r) { return r->pMethods->xUnlock(r, level); });
}

int gatheredFileControl(sqlite3_file* file, int op, void* arg)
{
    return afterWriting(file,
                        [&](sqlite3_file* r) { return r->pMethods->xFileControl(r, op, arg); });
}

int gatheredFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out)
{
    *out = nullptr;
    const int rc = writeGathered(self(file));
    if (rc != SQLITE_OK)
        return rc;
    const sqlite3_io_methods* m = realMethods(file);
    return m->iVersion >= 3 ? m->xFetch(self(file)->real, offset, amount, out) : SQLITE_OK;
}

const sqlite3_io_methods GatheringMethods = {
    3,
    gatheredClose,
    gatheredRead,
    gatheredWrite,
    gatheredTruncate,
    gatheredSync,
    gatheredFileSize,
    gatheredLock,
    gatheredUnlock,
    vfs::passCheckReservedLock,
    gatheredFileControl,
    vfs::passSectorSize,
    vfs::passDeviceCharacteristics,
    vfs::passShmMap,
    vfs::passShmLock,
    vfs::passShmBarrier,
    vfs::passShmUnmap,
    gatheredFetch,
    vfs::passUnfetch,
};

int gatheringOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    GatheringFile* f = self(file);
    f->gathered = nullptr;
    f->start = 0;
    f->length = 0;
    f->readsAhead = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    f->ahead = nullptr;
    f->aheadStart = 0;
    dropAhead(f);
    const int rc = vfs::openReal(vfs, name, file, sizeof(GatheringFile), flags, outFlags);
    if (rc != SQLITE_OK)
        return rc;
    f->base.pMethods = &GatheringMethods;
    return SQLITE_OK;
}

} // namespace

const char* gatheringVfsName()
{
    static sqlite3_vfs vfs{};
    static std::once_flag once;
    std::call_once(once, [] {
        vfs::registerWrapping(vfs, "pinwell-gathering", sizeof(GatheringFile), gatheringOpen);
    });
    return vfs.zName;
}

} // namespace pinwell::store
