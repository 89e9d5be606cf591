#include "platform/store/YieldingVfs.h"

#include "platform/store/Database.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <string>

namespace pinwell::store {

namespace {

// What the connections of this process to one database file share.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<int> writers{0}; // connections announced as writers
    int readers = 0;             // reader turns held
};

std::mutex& gatesMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, std::weak_ptr<Gate>>& gates()
{
    static std::map<std::string, std::weak_ptr<Gate>> g;
    return g;
}

std::shared_ptr<Gate> gateFor(const char* name)
{
    const std::lock_guard lock(gatesMutex());
    auto& slot = gates()[name];
    auto gate = slot.lock();
    if (!gate) {
        gate = std::make_shared<Gate>();
        slot = gate;
    }
    return gate;
}

std::chrono::milliseconds longestWait()
{
    return std::chrono::milliseconds(Database::lockWaitMs());
}

} // namespace

// One open file; the default file system's own file lies right after it.
struct YieldingFile
{
    sqlite3_file base;
    sqlite3_file* real;
    std::shared_ptr<Gate>* gate; // main database files only
    bool announced;              // this connection is an announced writer
    int turns;                   // reader turns this connection holds
};

namespace {

using File = YieldingFile;

File* self(sqlite3_file* file)
{
    return reinterpret_cast<File*>(file);
}

const sqlite3_io_methods* realMethods(sqlite3_file* file)
{
    return self(file)->real->pMethods;
}

void withdraw(File* f)
{
    if (!f->gate || !f->announced)
        return;
    Gate& g = **f->gate;
    {
        const std::lock_guard lock(g.mutex);
        f->announced = false;
        g.writers.fetch_sub(1);
    }
    g.changed.notify_all();
}

int yieldingClose(sqlite3_file* file)
{
    File* f = self(file);
    withdraw(f);
    const int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    delete f->gate;
    f->gate = nullptr;
    return rc;
}

int yieldingRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset)
{
    return realMethods(file)->xRead(self(file)->real, out, amount, offset);
}

int yieldingWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    return realMethods(file)->xWrite(self(file)->real, data, amount, offset);
}

int yieldingTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    return realMethods(file)->xTruncate(self(file)->real, size);
}

int yieldingSync(sqlite3_file* file, int flags)
{
    return realMethods(file)->xSync(self(file)->real, flags);
}

int yieldingFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return realMethods(file)->xFileSize(self(file)->real, size);
}

int yieldingLock(sqlite3_file* file, int level)
{
    File* f = self(file);
    if (f->gate && level >= SQLITE_LOCK_RESERVED) {
        Gate& g = **f->gate;
        std::unique_lock lock(g.mutex);
        if (!f->announced) {
            f->announced = true;
            g.writers.fetch_add(1);
        }
        // Readers that yield end their statements at the next record.
        if (level >= SQLITE_LOCK_EXCLUSIVE)
            g.changed.wait_for(lock, longestWait(), [&] { return g.readers - f->turns == 0; });
    }
    return realMethods(file)->xLock(f->real, level);
}

int yieldingUnlock(sqlite3_file* file, int level)
{
    File* f = self(file);
    const int rc = realMethods(file)->xUnlock(f->real, level);
    if (level <= SQLITE_LOCK_SHARED)
        withdraw(f);
    return rc;
}

int yieldingCheckReservedLock(sqlite3_file* file, int* out)
{
    return realMethods(file)->xCheckReservedLock(self(file)->real, out);
}

int yieldingFileControl(sqlite3_file* file, int op, void* arg)
{
    return realMethods(file)->xFileControl(self(file)->real, op, arg);
}

int yieldingSectorSize(sqlite3_file* file)
{
    return realMethods(file)->xSectorSize(self(file)->real);
}

int yieldingDeviceCharacteristics(sqlite3_file* file)
{
    return realMethods(file)->xDeviceCharacteristics(self(file)->real);
}

int yieldingShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out)
{
    const sqlite3_io_methods* m = realMethods(file);
    return m->iVersion >= 2 ? m->xShmMap(self(file)->real, region, size, extend, out)
                            : SQLITE_IOERR;
}

int yieldingShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    const sqlite3_io_methods* m = realMethods(file);
    return m->iVersion >= 2 ? m->xShmLock(self(file)->real, offset, n, flags) : SQLITE_IOERR;
}

void yieldingShmBarrier(sqlite3_file* file)
{
    const sqlite3_io_methods* m = realMethods(file);
    if (m->iVersion >= 2)
        m->xShmBarrier(self(file)->real);
}

int yieldingShmUnmap(sqlite3_file* file, int deleteFlag)
{
    const sqlite3_io_methods* m = realMethods(file);
    return m->iVersion >= 2 ? m->xShmUnmap(self(file)->real, deleteFlag) : SQLITE_OK;
}

int yieldingFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out)
{
    *out = nullptr;
    const sqlite3_io_methods* m = realMethods(file);
    return m->iVersion >= 3 ? m->xFetch(self(file)->real, offset, amount, out) : SQLITE_OK;
}

int yieldingUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    const sqlite3_io_methods* m = realMethods(file);
    return m->iVersion >= 3 ? m->xUnfetch(self(file)->real, offset, page) : SQLITE_OK;
}

const sqlite3_io_methods YieldingMethods = {
    3,
    yieldingClose,
    yieldingRead,
    yieldingWrite,
    yieldingTruncate,
    yieldingSync,
    yieldingFileSize,
    yieldingLock,
    yieldingUnlock,
    yieldingCheckReservedLock,
    yieldingFileControl,
    yieldingSectorSize,
    yieldingDeviceCharacteristics,
    yieldingShmMap,
    yieldingShmLock,
    yieldingShmBarrier,
    yieldingShmUnmap,
    yieldingFetch,
    yieldingUnfetch,
};

sqlite3_vfs* below(sqlite3_vfs* vfs)
{
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int yieldingOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    File* f = self(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->real->pMethods = nullptr;
    f->gate = nullptr;
    f->announced = false;
    f->turns = 0;
    const int rc = below(vfs)->xOpen(below(vfs), name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // SQLite closes only what it was handed open.
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        f->base.pMethods = nullptr;
        return rc;
    }
    if ((flags & SQLITE_OPEN_MAIN_DB) && name)
        f->gate = new std::shared_ptr<Gate>(gateFor(name));
    f->base.pMethods = &YieldingMethods;
    return SQLITE_OK;
}

int yieldingDelete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    return below(vfs)->xDelete(below(vfs), name, syncDir);
}

int yieldingAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out)
{
    return below(vfs)->xAccess(below(vfs), name, flags, out);
}

int yieldingFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return below(vfs)->xFullPathname(below(vfs), name, size, out);
}

void* yieldingDlOpen(sqlite3_vfs* vfs, const char* name)
{
    return below(vfs)->xDlOpen(below(vfs), name);
}

void yieldingDlError(sqlite3_vfs* vfs, int size, char* out)
{
    below(vfs)->xDlError(below(vfs), size, out);
}

void (*yieldingDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void)
{
    return below(vfs)->xDlSym(below(vfs), handle, symbol);
}

void yieldingDlClose(sqlite3_vfs* vfs, void* handle)
{
    below(vfs)->xDlClose(below(vfs), handle);
}

int yieldingRandomness(sqlite3_vfs* vfs, int size, char* out)
{
    return below(vfs)->xRandomness(below(vfs), size, out);
}

int yieldingSleep(sqlite3_vfs* vfs, int microseconds)
{
    return below(vfs)->xSleep(below(vfs), microseconds);
}

int yieldingCurrentTime(sqlite3_vfs* vfs, double* out)
{
    return below(vfs)->xCurrentTime(below(vfs), out);
}

int yieldingGetLastError(sqlite3_vfs* vfs, int size, char* out)
{
    return below(vfs)->xGetLastError(below(vfs), size, out);
}

int yieldingCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out)
{
    return below(vfs)->xCurrentTimeInt64(below(vfs), out);
}

// The connection's main file when it was opened through this file system.
File* mainFile(sqlite3* db)
{
    sqlite3_file* file = nullptr;
    if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || file->pMethods != &YieldingMethods)
        return nullptr;
    File* f = self(file);
    return f->gate ? f : nullptr;
}

} // namespace

const char* yieldingVfsName()
{
    static sqlite3_vfs vfs{};
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
        vfs.iVersion = base->iVersion < 2 ? base->iVersion : 2;
        vfs.szOsFile = int(sizeof(File)) + base->szOsFile;
        vfs.mxPathname = base->mxPathname;
        vfs.zName = "pinwell-yielding";
        vfs.pAppData = base;
        vfs.xOpen = yieldingOpen;
        vfs.xDelete = yieldingDelete;
        vfs.xAccess = yieldingAccess;
        vfs.xFullPathname = yieldingFullPathname;
        vfs.xDlOpen = yieldingDlOpen;
        vfs.xDlError = yieldingDlError;
        vfs.xDlSym = yieldingDlSym;
        vfs.xDlClose = yieldingDlClose;
        vfs.xRandomness = yieldingRandomness;
        vfs.xSleep = yieldingSleep;
        vfs.xCurrentTime = yieldingCurrentTime;
        vfs.xGetLastError = yieldingGetLastError;
        if (vfs.iVersion >= 2)
            vfs.xCurrentTimeInt64 = yieldingCurrentTimeInt64;
        sqlite3_vfs_register(&vfs, 0);
    });
    return vfs.zName;
}

ReaderTurn::ReaderTurn(sqlite3* db, const std::function<bool()>& giveUp)
{
    File* f = mainFile(db);
    // A connection that is itself writing reads its own changes: no waiting.
    if (!f || f->announced)
        return;
    Gate& g = **f->gate;
    std::unique_lock lock(g.mutex);
    const auto until = std::chrono::steady_clock::now() + longestWait();
    while (g.writers.load() > 0 && std::chrono::steady_clock::now() < until) {
        g.changed.wait_for(lock, std::chrono::milliseconds(5));
        if (giveUp && g.writers.load() > 0 && giveUp())
            return; // read without a turn: the caller is about to stop anyway
    }
    ++g.readers;
    ++f->turns;
    m_file = f;
}

ReaderTurn::~ReaderTurn()
{
    if (!m_file)
        return;
    Gate& g = **m_file->gate;
    {
        const std::lock_guard lock(g.mutex);
        --g.readers;
        --m_file->turns;
    }
    g.changed.notify_all();
}

bool ReaderTurn::writerWaiting() const
{
    return m_file && (**m_file->gate).writers.load(std::memory_order_relaxed) > 0;
}

} // namespace pinwell::store
