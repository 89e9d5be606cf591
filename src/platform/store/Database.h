#pragma once

#include "platform/store/StoreError.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <sys/types.h>

struct sqlite3;
struct sqlite3_stmt;

namespace pinwell::store {

struct TableDef;

// One SQLCipher connection to one data file, keyed with the owner password.
//
// Windows on one thread share a connection per file (key derivation costs
// tens of milliseconds per open); other threads get their own. Before every
// operation the connection checks that the path still names the file it has
// open: when the file has been replaced on disk (download, restore, roll
// back) it reopens, so nothing is ever written into the old file.
class Database
{
public:
    static constexpr const char* OwnerPassword = "806pe47(";
    static constexpr int DefaultLockWaitMs = 10000;
    // How long an operation waits for another connection's lock (tests
    // shorten it); connections opened afterwards use the new value.
    static int lockWaitMs();
    static void setLockWaitMs(int ms);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The calling thread's connection to the file at path (absolute or
    // relative to the current directory).
    static std::shared_ptr<Database> forThread(const QString& path);

    const QString& path() const { return m_path; }

    // Derives the key of the file as it is now and keeps it for the
    // connections that open it later; nothing when it has no salt (missing,
    // empty, unreadable). Only saves time: a file replaced meanwhile is
    // opened with its own key all the same.
    static void prepareKey(const QString& path);

    // Opens or reopens as needed. create = make the file when it is missing.
    int ensureOpen(bool create);
    // The size of the enciphered pages of the file, for a file that only
    // its maker ever opens (a staging file): larger pages cost far less to
    // encipher and read in bulk. Set before the first open; 0 = the store's
    // usual size, which every data file has.
    void setCipherPageSize(int bytes) { m_cipherPageSize = bytes; }
    // The SQLite file system the connection opens its files through, for
    // bulk work (see GatheringVfs.h); nullptr = the one that lets scans step
    // aside for writers (see YieldingVfs.h). Set before the
    // first open; files attached to the connection go through it too.
    void setVfs(const char* name) { m_vfs = name; }

    // Makes sure the table exists with the declared layout: 0, 47 when the
    // stored columns differ, 36/90 when the file cannot be read.
    int ensureTable(const TableDef& def, bool create);
    int dropTable(const QString& label);
    int createTable(const TableDef& def);

    // A cached prepared statement, reset and with bindings cleared. nullptr on
    // failure; lastError() tells why.
    sqlite3_stmt* statement(const QByteArray& sql);
    int lastError() const { return m_lastError; }
    int mapError(int sqliteCode) const;
    // The store's code for an SQLite result code (a failed open of a missing
    // file needs the path and is told apart by mapError).
    static int errorFromSqlite(int sqliteCode);
    sqlite3* handle() const { return m_db; }
    // Stops the statement running on this connection, from any thread: it
    // ends with an error on the connection's own thread. Nothing happens when
    // none runs.
    void interrupt();
    // How often interrupt() has been called: a wait that sees it change
    // gives up.
    quint64 interruptCount() const { return m_interrupts.load(); }

    // Changes whenever anything in the file may have changed since the last
    // call: a write on this connection, a commit by another one, or a reopen.
    // Read-ahead buffers of table handles are only valid for one stamp.
    quint64 changeStamp();
    quint64 openCount() const { return m_openCount; }
    // Writes made through this connection.
    quint64 writeCount() const { return m_writes; }
    void noteWrite() { ++m_writes; }

    // Batched writes: everything between beginBatch and flush is one
    // transaction. Nested batches flush with the outermost.
    int beginBatch();
    int flush();
    // Ends a batch dropping its writes (the whole transaction: inside a
    // nested batch the outer flush then fails rather than commit a part).
    int discardBatch();
    bool inBatch() const { return m_batchDepth > 0; }
    int exec(const char* sql);
    // Full check of the file's pages and keys: 0 or InvalidDataFile.
    int checkIntegrity();

    // Consistent whole-file copy: holds a read lock while the bytes are
    // copied, so no commit lands half way. The copy opens with the same key.
    static int copySnapshot(const QString& source, const QString& target);
    // As copySnapshot, but only from a file that passes quickCheck: the check
    // and the copy run under one read lock, so the bytes copied are the ones
    // checked. InvalidDataFile, and no copy, when the check fails.
    static int copyCheckedSnapshot(const QString& source, const QString& target,
                                   QString* problems = nullptr);
    // Puts source in place of target atomically, once no other connection is
    // writing to target. Every open connection to target sees the new file at
    // its next operation.
    static int replaceFile(const QString& source, const QString& target);
    // As replaceFile, but the bytes come from a consistent snapshot of the
    // data file source (as copySnapshot), never from a plain copy of a file
    // another program may be writing or left half written. On failure target
    // and source are as they were.
    static int replaceWithSnapshot(const QString& source, const QString& target);
    // SQLite's quick check of every page of the file, on a connection of its
    // own (any thread may call it). NoError when the file passes,
    // InvalidDataFile when it is damaged (problems gets the check's first
    // findings), else why it could not be checked (FileNotFound, FileLocked,
    // FileSystemError). Setting *cancel ends a running check early with
    // FileSystemError.
    static int quickCheck(const QString& path, QString* problems = nullptr,
                          const std::atomic<bool>* cancel = nullptr);
    static int removeFile(const QString& path);
    // Packs the data file: reclaims its free pages and rebuilds every key,
    // on a connection of its own that holds the file exclusively meanwhile
    // (it waits for other connections' transactions as any writer does).
    // Record numbers stay as they are. One transaction: on failure the file
    // is as it was. *message gets SQLite's own text of a failure.
    static int rebuild(const QString& path, QString* message = nullptr);

    // Held for the length of one table operation. replaceFile takes it
    // exclusively, so no operation checks the file, then writes after the swap.
    static std::shared_lock<std::shared_mutex> operationLock();

private:
    explicit Database(QString path);
    int open(bool create);
    void close();
    bool sameFileOnDisk() const;

    QString m_path;
    sqlite3* m_db = nullptr;
    std::mutex m_handleMutex; // m_db as other threads see it (interrupt)
    std::atomic<quint64> m_interrupts{0};
    QHash<QByteArray, sqlite3_stmt*> m_statements;
    std::set<QString> m_checkedTables;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    quint64 m_openCount = 0;
    quint64 m_writes = 0;
    int m_batchDepth = 0;
    int m_lastError = 0;
    int m_cipherPageSize = 0;
    const char* m_vfs = nullptr;
    sqlite3_stmt* m_dataVersion = nullptr;
};

} // namespace pinwell::store
