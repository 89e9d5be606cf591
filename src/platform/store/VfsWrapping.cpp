/*
 * Builds SQLite file systems that sit on top of the default one and pass most work down to it.
 * registerWrapping fills a caller's sqlite3_vfs, keeps the default file system in pAppData, and
 * points every call except open at the pass functions here. The caller's open function uses
 * openReal to open the default file system's file inside the same block SQLite allocated, right
 * after the wrapper's own bytes. The file-level pass functions then reach that inner file through
 * WrappedFile::real and call its own method table.
 */
#include "platform/store/VfsWrapping.h"

namespace pinwell::store::vfs {

namespace {

// The method table the default file system installed in the inner file when openReal opened it.
const sqlite3_io_methods* realMethods(sqlite3_file* file)
{
    return realFile(file)->pMethods;
}

// pAppData was set by registerWrapping to the file system that was default at registration.
sqlite3_vfs* below(sqlite3_vfs* vfs)
{
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int passDelete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    return below(vfs)->xDelete(below(vfs), name, syncDir);
}

int passAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out)
{
    return below(vfs)->xAccess(below(vfs), name, flags, out);
}

int passFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return below(vfs)->xFullPathname(below(vfs), name, size, out);
}

void* passDlOpen(sqlite3_vfs* vfs, const char* name)
{
    return below(vfs)->xDlOpen(below(vfs), name);
}

void passDlError(sqlite3_vfs* vfs, int size, char* out)
{
    below(vfs)->xDlError(below(vfs), size, out);
}

void (*passDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void)
{
    return below(vfs)->xDlSym(below(vfs), handle, symbol);
}

void passDlClose(sqlite3_vfs* vfs, void* handle)
{
    below(vfs)->xDlClose(below(vfs), handle);
}

int passRandomness(sqlite3_vfs* vfs, int size, char* out)
{
    return below(vfs)->xRandomness(below(vfs), size, out);
}

int passSleep(sqlite3_vfs* vfs, int microseconds)
{
    return below(vfs)->xSleep(below(vfs), microseconds);
}

int passCurrentTime(sqlite3_vfs* vfs, double* out)
{
    return below(vfs)->xCurrentTime(below(vfs), out);
}

int passGetLastError(sqlite3_vfs* vfs, int size, char* out)
{
    return below(vfs)->xGetLastError(below(vfs), size, out);
}

int passCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out)
{
    return below(vfs)->xCurrentTimeInt64(below(vfs), out);
}

} // namespace

int passRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset)
{
    return realMethods(file)->xRead(realFile(file), out, amount, offset);
}

int passWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    return realMethods(file)->xWrite(realFile(file), data, amount, offset);
}

int passTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    return realMethods(file)->xTruncate(realFile(file), size);
}

int passSync(sqlite3_file* file, int flags)
{
    return realMethods(file)->xSync(realFile(file), flags);
}

int passFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return realMethods(file)->xFileSize(realFile(file), size);
}

int passCheckReservedLock(sqlite3_file* file, int* out)
{
    return realMethods(file)->xCheckReservedLock(realFile(file), out);
}

int passFileControl(sqlite3_file* file, int op, void* arg)
{
    return realMethods(file)->xFileControl(realFile(file), op, arg);
}

int passSectorSize(sqlite3_file* file)
{
    return realMethods(file)->xSectorSize(realFile(file));
}

int passDeviceCharacteristics(sqlite3_file* file)
{
    return realMethods(file)->xDeviceCharacteristics(realFile(file));
}

// The shared-memory calls are only valid in method tables of version 2 and up; an older inner file
// answers SQLITE_IOERR here instead of being called.
int passShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out)
{
    const sqlite3_io_methods* m = realMethods(file);
    return m->iVersion >= 2 ? m->xShmMap(realFile(file), region, size, extend, out) : SQLITE_IOERR;
}

int passShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    const sqlite3_io_methods* m = realMethods(file);
    return m->iVersion >= 2 ? m->xShmLock(realFile(file), offset, n, flags) : SQLITE_IOERR;
}

void passShmBarrier(sqlite3_file* file)
{
    const sqlite3_io_methods* m = realMethods(file);
    if (m->iVersion >= 2)
        m->xShmBarrier(realFile(file));
}

// With no shared memory to unmap, there is nothing to fail, so SQLITE_OK is returned.
int passShmUnmap(sqlite3_file* file, int deleteFlag)
{
    const sqlite3_io_methods* m = realMethods(file);
    return m->iVersion >= 2 ? m->xShmUnmap(realFile(file), deleteFlag) : SQLITE_OK;
}

// Clearing *out first means a version below 3, or a fetch that maps nothing, tells SQLite to fall
// back to xRead for that page.
int passFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out)
{
    *out = nullptr;
    const sqlite3_io_methods* m = realMethods(file);
    return m->iVersion >= 3 ? m->xFetch(realFile(file), offset, amount, out) : SQLITE_OK;
}

int passUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    const sqlite3_io_methods* m = realMethods(file);
    return m->iVersion >= 3 ? m->xUnfetch(realFile(file), offset, page) : SQLITE_OK;
}

int openReal(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, std::size_t wrapperSize,
             int flags, int* outFlags)
{
    auto* wrapped = reinterpret_cast<WrappedFile*>(file);
    // The inner file starts wrapperSize bytes into SQLite's block, which szOsFile makes room for:
    // for example, a 24-byte wrapper over a 120-byte default file gives a 144-byte block with the
    // inner file at byte 24.
    wrapped->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + wrapperSize);
    // Both method pointers are cleared before opening, so a failed open leaves neither the wrapper
    // nor the inner file looking open to SQLite, which calls xClose only where pMethods is set.
    wrapped->real->pMethods = nullptr;
    wrapped->base.pMethods = nullptr;
    const int rc = below(vfs)->xOpen(below(vfs), name, wrapped->real, flags, outFlags);
    if (rc != SQLITE_OK && wrapped->real->pMethods) {
        // SQLite closes only what it was handed open.
        wrapped->real->pMethods->xClose(wrapped->real);
        wrapped->real->pMethods = nullptr;
    }
    return rc;
}

void registerWrapping(sqlite3_vfs& vfs, const char* name, std::size_t wrapperSize, OpenCall open)
{
    // Passing nullptr to sqlite3_vfs_find returns the default file system; because this one is
    // registered as non-default, base remains the system's own.
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    // Version 2 at most: the system call overrides of version 3 are for
    // SQLite's own tests.
    vfs.iVersion = base->iVersion < 2 ? base->iVersion : 2;
    // Each open file needs the wrapper's bytes followed by a full file of the default file system.
    vfs.szOsFile = int(wrapperSize) + base->szOsFile;
    vfs.mxPathname = base->mxPathname;
    vfs.zName = name;
    vfs.pAppData = base;
    vfs.xOpen = open;
    vfs.xDelete = passDelete;
    vfs.xAccess = passAccess;
    vfs.xFullPathname = passFullPathname;
    vfs.xDlOpen = passDlOpen;
    vfs.xDlError = passDlError;
    vfs.xDlSym = passDlSym;
    vfs.xDlClose = passDlClose;
    vfs.xRandomness = passRandomness;
    vfs.xSleep = passSleep;
    vfs.xCurrentTime = passCurrentTime;
    vfs.xGetLastError = passGetLastError;
    // xCurrentTimeInt64 exists only from version 2, so it is set only when iVersion allows SQLite
    // to call it.
    if (vfs.iVersion >= 2)
        vfs.xCurrentTimeInt64 = passCurrentTimeInt64;
    // The 0 registers the file system without making it the default, so it is used only when a
    // connection names it.
    sqlite3_vfs_register(&vfs, 0);
}

} // namespace pinwell::store::vfs
