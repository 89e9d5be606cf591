/*
 * Wraps SQLite's default file so that connections of this process to the same main database file
 * share one Gate, looked up by file name. A connection counts as an announced writer from the time
 * yieldingLock asks for RESERVED or higher until it unlocks to SHARED or below, or closes. Before
 * asking for EXCLUSIVE it waits until no reader turn held by another connection is left.
 * ReaderTurn waits while any writer is announced, then counts itself among the readers until it is
 * destroyed, and writerWaiting() tells the holder to end its statement. Every wait stops after the
 * store's lock wait, and the real lock call or the read goes ahead anyway.
 */
#include "platform/store/YieldingVfs.h"

#include "platform/store/Database.h"
#include "platform/store/VfsWrapping.h"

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
    // Atomic so writerWaiting() can read it without taking the mutex.
    std::atomic<int> writers{0}; // connections announced as writers
    int readers = 0;             // reader turns held
};

std::mutex& gatesMutex()
{
    static std::mutex m;
    return m;
}

// Holds weak pointers, so a Gate lives only while some open file holds it; an expired entry stays
// in the map and is filled again on the next open of that name.
std::map<std::string, std::weak_ptr<Gate>>& gates()
{
    static std::map<std::string, std::weak_ptr<Gate>> g;
    return g;
}

std::shared_ptr<Gate> gateFor(const char* name)
{
    const std::lock_guard lock(gatesMutex());
    // operator[] inserts an empty weak pointer for a name seen for the first time.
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
    // SQLite provides this memory and no constructor runs on it, so the shared pointer is reached
    // through a pointer that yieldingOpen allocates and yieldingClose deletes.
    std::shared_ptr<Gate>* gate; // main database files only
    bool announced;              // this connection is an announced writer
    int turns;                   // reader turns this connection holds
};

namespace {

using File = YieldingFile;
static_assert(vfs::startsLikeWrappedFile<File>());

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
    // Doing nothing when not announced keeps the count right when an unlock and the close both
    // call this.
    if (!f->gate || !f->announced)
        return;
    Gate& g = **f->gate;
    {
        const std::lock_guard lock(g.mutex);
        f->announced = false;
        g.writers.fetch_sub(1);
    }
    // Notified after the mutex is released; this wakes ReaderTurns waiting for the writer count to
    // drop.
    g.changed.notify_all();
}

int yieldingClose(sqlite3_file* file)
{
    File* f = self(file);
    withdraw(f);
    // The real file has methods only once its open succeeded.
    const int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    delete f->gate;
    f->gate = nullptr;
    return rc;
}

int yieldingLock(sqlite3_file* file, int level)
{
    File* f = self(file);
    // SQLite's lock levels rise from NONE through SHARED, RESERVED and PENDING to EXCLUSIVE, so
    // this also covers the levels above RESERVED.
    if (f->gate && level >= SQLITE_LOCK_RESERVED) {
        Gate& g = **f->gate;
        // The wait subtracts this connection's own turns so it never waits for itself. For
        // example, with readers at 2 held by other connections and turns at 0, it waits until both
        // of their destructors have run.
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
    // The real lock is released first. Dropping to SHARED or NONE ends the writer's announcement.
    const int rc = realMethods(file)->xUnlock(f->real, level);
    if (level <= SQLITE_LOCK_SHARED)
        withdraw(f);
    return rc;
}

// Version 3 of the method table includes the shared-memory and fetch entries.
const sqlite3_io_methods YieldingMethods = {
    3,
    yieldingClose,
    vfs::passRead,
    vfs::passWrite,
    vfs::passTruncate,
    vfs::passSync,
    vfs::passFileSize,
    yieldingLock,
    yieldingUnlock,
    vfs::passCheckReservedLock,
    vfs::passFileControl,
    vfs::passSectorSize,
    vfs::passDeviceCharacteristics,
    vfs::passShmMap,
    vfs::passShmLock,
    vfs::passShmBarrier,
    vfs::passShmUnmap,
    vfs::passFetch,
    vfs::passUnfetch,
};

int yieldingOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    File* f = self(file);
    // Set before the real open, so these fields are already cleared if that open fails.
    f->gate = nullptr;
    f->announced = false;
    f->turns = 0;
    const int rc = vfs::openReal(vfs, name, file, sizeof(File), flags, outFlags);
    if (rc != SQLITE_OK)
        return rc;
    // Only named main database files get a gate; journal, WAL and temporary files pass straight
    // through.
    if ((flags & SQLITE_OPEN_MAIN_DB) && name)
        f->gate = new std::shared_ptr<Gate>(gateFor(name));
    f->base.pMethods = &YieldingMethods;
    return SQLITE_OK;
}

// The connection's main file when it was opened through this file system.
File* mainFile(sqlite3* db)
{
    sqlite3_file* file = nullptr;
    // A connection opened through another file system is recognised by its method table and yields
    // null.
    if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || file->pMethods != &YieldingMethods)
        return nullptr;
    File* f = self(file);
    return f->gate ? f : nullptr;
}

} // namespace

const char* yieldingVfsName()
{
    // Static and registered once under call_once, so concurrent first calls return the same name.
    static sqlite3_vfs vfs{};
    static std::once_flag once;
    std::call_once(
        once, [] { vfs::registerWrapping(vfs, "pinwell-yielding", sizeof(File), yieldingOpen); });
    return vfs.zName;
}

ReaderTurn::ReaderTurn(sqlite3* db, const std::function<bool()>& giveUp)
{
    // Nothing happens for a connection outside this file system, or for one that is itself an
    // announced writer.
    File* f = mainFile(db);
    // A connection that is itself writing reads its own changes: no waiting.
    if (!f || f->announced)
        return;
    Gate& g = **f->gate;
    std::unique_lock lock(g.mutex);
    // The deadline is fixed once. Waking every 5 ms lets giveUp be asked even when no notification
    // comes.
    const auto until = std::chrono::steady_clock::now() + longestWait();
    while (g.writers.load() > 0 && std::chrono::steady_clock::now() < until) {
        g.changed.wait_for(lock, std::chrono::milliseconds(5));
        // Leaving here leaves m_file null, so the destructor does nothing and writerWaiting()
        // returns false.
        if (giveUp && g.writers.load() > 0 && giveUp())
            return; // read without a turn: the caller is about to stop anyway
    }
    // Also reached when the deadline passes while a writer is still announced.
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
    // A turn that was never taken reports no waiting writer.
    return m_file && (**m_file->gate).writers.load(std::memory_order_relaxed) > 0;
}

} // namespace pinwell::store
