#include "platform/store/GatheringVfs.h"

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

int gatheredCheckReservedLock(sqlite3_file* file, int* out)
{
    return realMethods(file)->xCheckReservedLock(self(file)->real, out);
}

int gatheredFileControl(sqlite3_file* file, int op, void* arg)
{
    return afterWriting(file,
                        [&](sqlite3_file* r) { return r->pMethods->xFileControl(r, op, arg); });
}

int gatheredSectorSize(sqlite3_file* file)
{
    return realMethods(file)->xSectorSize(self(file)->real);
}

int gatheredDeviceCharacteristics(sqlite3_file* file)
{
    return realMethods(file)->xDeviceCharacteristics(self(file)->real);
}

int gatheredShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out)
{
    const sqlite3_io_methods* m = realMethods(file);
    return m->iVersion >= 2 ? m->xShmMap(self(file)->real, region, size, extend, out)
                            : SQLITE_IOERR;
}

int gatheredShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    const sqlite3_io_methods* m = realMethods(file);
    return m->iVersion >= 2 ? m->xShmLock(self(file)->real, offset, n, flags) : SQLITE_IOERR;
}

void gatheredShmBarrier(sqlite3_file* file)
{
    const sqlite3_io_methods* m = realMethods(file);
    if (m->iVersion >= 2)
        m->xShmBarrier(self(file)->real);
}

int gatheredShmUnmap(sqlite3_file* file, int deleteFlag)
{
    const sqlite3_io_methods* m = realMethods(file);
    return m->iVersion >= 2 ? m->xShmUnmap(self(file)->real, deleteFlag) : SQLITE_OK;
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

int gatheredUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    const sqlite3_io_methods* m = realMethods(file);
    return m->iVersion >= 3 ? m->xUnfetch(self(file)->real, offset, page) : SQLITE_OK;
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
    gatheredCheckReservedLock,
    gatheredFileControl,
    gatheredSectorSize,
    gatheredDeviceCharacteristics,
    gatheredShmMap,
    gatheredShmLock,
    gatheredShmBarrier,
    gatheredShmUnmap,
    gatheredFetch,
    gatheredUnfetch,
};

sqlite3_vfs* below(sqlite3_vfs* vfs)
{
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int gatheringOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    GatheringFile* f = self(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->real->pMethods = nullptr;
    f->gathered = nullptr;
    f->start = 0;
    f->length = 0;
    f->readsAhead = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    f->ahead = nullptr;
    f->aheadStart = 0;
    dropAhead(f);
    const int rc = below(vfs)->xOpen(below(vfs), name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // SQLite closes only what it was handed open.
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        f->base.pMethods = nullptr;
        return rc;
    }
    f->base.pMethods = &GatheringMethods;
    return SQLITE_OK;
}

int gatheringDelete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    return below(vfs)->xDelete(below(vfs), name, syncDir);
}

int gatheringAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out)
{
    return below(vfs)->xAccess(below(vfs), name, flags, out);
}

int gatheringFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return below(vfs)->xFullPathname(below(vfs), name, size, out);
}

void* gatheringDlOpen(sqlite3_vfs* vfs, const char* name)
{
    return below(vfs)->xDlOpen(below(vfs), name);
}

void gatheringDlError(sqlite3_vfs* vfs, int size, char* out)
{
    below(vfs)->xDlError(below(vfs), size, out);
}

void (*gatheringDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void)
{
    return below(vfs)->xDlSym(below(vfs), handle, symbol);
}

void gatheringDlClose(sqlite3_vfs* vfs, void* handle)
{
    below(vfs)->xDlClose(below(vfs), handle);
}

int gatheringRandomness(sqlite3_vfs* vfs, int size, char* out)
{
    return below(vfs)->xRandomness(below(vfs), size, out);
}

int gatheringSleep(sqlite3_vfs* vfs, int microseconds)
{
    return below(vfs)->xSleep(below(vfs), microseconds);
}

int gatheringCurrentTime(sqlite3_vfs* vfs, double* out)
{
    return below(vfs)->xCurrentTime(below(vfs), out);
}

int gatheringGetLastError(sqlite3_vfs* vfs, int size, char* out)
{
    return below(vfs)->xGetLastError(below(vfs), size, out);
}

int gatheringCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out)
{
    return below(vfs)->xCurrentTimeInt64(below(vfs), out);
}

} // namespace

const char* gatheringVfsName()
{
    static sqlite3_vfs vfs{};
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
        // Version 2 at most: the system call overrides of version 3 are for
        // SQLite's own tests.
        vfs.iVersion = base->iVersion < 2 ? base->iVersion : 2;
        vfs.szOsFile = int(sizeof(GatheringFile)) + base->szOsFile;
        vfs.mxPathname = base->mxPathname;
        vfs.zName = "pinwell-gathering";
        vfs.pAppData = base;
        vfs.xOpen = gatheringOpen;
        vfs.xDelete = gatheringDelete;
        vfs.xAccess = gatheringAccess;
        vfs.xFullPathname = gatheringFullPathname;
        vfs.xDlOpen = gatheringDlOpen;
        vfs.xDlError = gatheringDlError;
        vfs.xDlSym = gatheringDlSym;
        vfs.xDlClose = gatheringDlClose;
        vfs.xRandomness = gatheringRandomness;
        vfs.xSleep = gatheringSleep;
        vfs.xCurrentTime = gatheringCurrentTime;
        vfs.xGetLastError = gatheringGetLastError;
        if (vfs.iVersion >= 2)
            vfs.xCurrentTimeInt64 = gatheringCurrentTimeInt64;
        sqlite3_vfs_register(&vfs, 0);
    });
    return vfs.zName;
}

} // namespace pinwell::store
