#include "platform/store/Database.h"

#include "platform/PrivateFiles.h"
#include "platform/store/SqlText.h"
#include "platform/store/TableDef.h"
#include "platform/store/YieldingVfs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <map>
#include <mutex>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pinwell::store {

namespace {

std::atomic<int> lockWait{Database::DefaultLockWaitMs};

std::shared_mutex& replaceMutex()
{
    static std::shared_mutex m;
    return m;
}

// Compares texts without regard to letter case, for every case-insensitive
// key. ASCII takes the fast path; anything else compares case-folded.
int caseBlindCompare(void*, int lenA, const void* a, int lenB, const void* b)
{
    auto* pa = static_cast<const unsigned char*>(a);
    auto* pb = static_cast<const unsigned char*>(b);
    const int n = lenA < lenB ? lenA : lenB;
    for (int i = 0; i < n; ++i) {
        unsigned char ca = pa[i], cb = pb[i];
        if ((ca | cb) & 0x80) {
            const QString sa = QString::fromUtf8(reinterpret_cast<const char*>(pa) + i, lenA - i);
            const QString sb = QString::fromUtf8(reinterpret_cast<const char*>(pb) + i, lenB - i);
            return sa.compare(sb, Qt::CaseInsensitive);
        }
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return lenA == lenB ? 0 : (lenA < lenB ? -1 : 1);
}

// PWCONTAINS(text, needle, ...): 1 when the text, upper-cased as a whole
// Unicode text, holds one of the needles (given upper-cased), else 0.
// SQLite's own upper() knows only ASCII. A memo's bytes count as UTF-8; a
// blank needle matches nothing.
void upperContains(sqlite3_context* context, int count, sqlite3_value** values)
{
    if (count < 2) {
        sqlite3_result_int(context, 0);
        return;
    }
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(values[0]));
    const QString text =
        QString::fromUtf8(bytes, bytes ? sqlite3_value_bytes(values[0]) : 0).toUpper();
    for (int i = 1; i < count; ++i) {
        const auto* needle = reinterpret_cast<const char*>(sqlite3_value_text(values[i]));
        const QString n = QString::fromUtf8(needle, needle ? sqlite3_value_bytes(values[i]) : 0);
        if (!n.trimmed().isEmpty() && text.contains(n)) {
            sqlite3_result_int(context, 1);
            return;
        }
    }
    sqlite3_result_int(context, 0);
}

// The key of a notes file is derived from the owner password and the file's
// salt (its first 16 bytes) with 64,000 rounds of PBKDF2: slow on purpose,
// about 35 ms, and every connection to the file would pay it again. The
// derived key depends on nothing else, so it is kept per salt for the life
// of the process, and a later connection hands SQLCipher the raw key, which
// it uses with the salt it reads from the file itself. These are the
// engine's own defaults for files of this format (SHA-1, a 32-byte key).
constexpr int SaltBytes = 16;
constexpr int KeyRounds = 64000;
constexpr int KeyBytes = 32;

QByteArray passphraseKeySql()
{
    return QByteArray("PRAGMA key = '") + Database::OwnerPassword + "';";
}

// The file's salt, or empty when it has none yet (a new or empty file) or
// cannot be read.
QByteArray saltOf(const QByteArray& fileName)
{
    QByteArray salt(SaltBytes, '\0');
    const int fd = ::open(fileName.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const ssize_t got = ::pread(fd, salt.data(), SaltBytes, 0);
    ::close(fd);
    return got == SaltBytes ? salt : QByteArray();
}

// The raw key for a salt, derived once per process: the first thread to ask
// derives it outside the lock, and any other thread asking meanwhile waits
// for that one rather than deriving it again or holding up other salts.
// Empty when the derivation failed.
QByteArray keyForSalt(const QByteArray& salt)
{
    static std::mutex mutex;
    static std::map<QByteArray, std::shared_future<QByteArray>> derived; // salt -> raw key
    std::promise<QByteArray> promise;
    std::shared_future<QByteArray> key;
    bool mine = false;
    {
        const std::lock_guard lock(mutex);
        auto found = derived.find(salt);
        if (found == derived.end()) {
            found = derived.emplace(salt, promise.get_future().share()).first;
            mine = true;
        }
        key = found->second;
    }
    if (mine) {
        QByteArray raw(KeyBytes, '\0');
        const QByteArray password(Database::OwnerPassword);
        if (PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()),
                                   reinterpret_cast<const unsigned char*>(salt.constData()),
                                   SaltBytes, KeyRounds, KeyBytes,
                                   reinterpret_cast<unsigned char*>(raw.data())) != 1)
            raw.clear();
        promise.set_value(raw);
        if (raw.isEmpty()) {
            // Not kept: the next open tries again.
            const std::lock_guard lock(mutex);
            derived.erase(salt);
        }
    }
    return key.get();
}

// The raw key statement for the file, or empty when it has no salt yet (a
// new or empty file) or cannot be read.
QByteArray rawKeySql(const QByteArray& fileName)
{
    const QByteArray salt = saltOf(fileName);
    if (salt.isEmpty())
        return {};
    const QByteArray key = keyForSalt(salt);
    if (key.isEmpty())
        return {};
    return "PRAGMA key = \"x'" + key.toHex() + "'\";";
}

// Opens the file and gives it its key. *db is null when the file could not
// be opened; else the result is that of the key. When the file was replaced
// between reading its salt and opening it, the raw key does not fit: it is
// opened again with the passphrase. vfs and cipherPageSize as
// Database::setVfs and setCipherPageSize say (0: the usual size).
int openWithKey(const QByteArray& name, int flags, sqlite3** db, const char* vfs = nullptr,
                int cipherPageSize = 0)
{
    const QByteArray raw = rawKeySql(name);
    for (const QByteArray& key : {raw, passphraseKeySql()}) {
        if (key.isEmpty())
            continue;
        if (const int rc = sqlite3_open_v2(name.constData(), db, flags, vfs); rc != SQLITE_OK) {
            sqlite3_close_v2(*db);
            *db = nullptr;
            return rc;
        }
        sqlite3_extended_result_codes(*db, 0);
        sqlite3_busy_timeout(*db, Database::lockWaitMs());
        // The keys' collation, also for a check of the file to read the indexes.
        sqlite3_create_collation(*db, "PWNOCASE", SQLITE_UTF8, nullptr, caseBlindCompare);
        sqlite3_create_function_v2(*db, "PWCONTAINS", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, upperContains, nullptr, nullptr, nullptr);
        int rc = sqlite3_exec(*db, key.constData(), nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK && cipherPageSize > 0) {
            const QByteArray size =
                "PRAGMA cipher_page_size = " + QByteArray::number(cipherPageSize) + ";";
            rc = sqlite3_exec(*db, size.constData(), nullptr, nullptr, nullptr);
        }
        if (key != raw)
            return rc;
        if (rc == SQLITE_OK)
            rc =
                sqlite3_exec(*db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
        if (rc != SQLITE_NOTADB)
            return SQLITE_OK; // anything else shows at the caller's own first read
        sqlite3_close_v2(*db);
        *db = nullptr;
    }
    return SQLITE_CANTOPEN; // not reached: the passphrase always ends the loop
}

QString absolutePath(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

int copyFileBytes(const QString& source, const QString& target)
{
    const QByteArray src = QFile::encodeName(source);
    const QByteArray dst = QFile::encodeName(target);
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno == ENOENT ? FileNotFound : FileSystemError;
    const int out = ::open(dst.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return errno == ENOENT ? FileNotFound : FileSystemError;
    }
    ::fchmod(out, platform::PrivateFileMode); // a leftover file of that name keeps no wider mode
    char buf[1 << 16];
    int rc = NoError;
    for (;;) {
        const ssize_t got = ::read(in, buf, sizeof buf);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            rc = FileSystemError;
            break;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buf + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                rc = FileSystemError;
                break;
            }
            done += put;
        }
        if (rc != NoError)
            break;
    }
    if (rc == NoError && ::fsync(out) != 0)
        rc = FileSystemError;
    ::close(in);
    if (::close(out) != 0)
        rc = FileSystemError;
    if (rc != NoError)
        ::unlink(dst.constData());
    return rc;
}

void syncDirectory(const QString& file)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(file).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A connection of its own, not shared, for whole-file work.
struct PrivateConnection
{
    sqlite3* db = nullptr;
    ~PrivateConnection()
    {
        if (db)
            sqlite3_close_v2(db);
    }
    int open(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        (void)openWithKey(name, SQLITE_OPEN_READWRITE, &db);
        if (db == nullptr)
            return QFileInfo::exists(path) ? FileSystemError : FileNotFound;
        return NoError;
    }
    int exec(const char* sql)
    {
        return Database::errorFromSqlite(sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
    }
};

int cancelRequested(void* flag)
{
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

// PRAGMA quick_check on an open connection. Most damage comes back as
// findings, one per row; a page that cannot be read at all ends the
// statement with an error instead, and that is damage too. (SQLCipher 3
// reports a page it cannot decipher as SQLITE_NOMEM.)
int runQuickCheck(sqlite3* db, QString* problems, const std::atomic<bool>* cancel)
{
    constexpr int MostFindings = 20;
    if (cancel)
        sqlite3_progress_handler(db, 1000, cancelRequested, const_cast<std::atomic<bool>*>(cancel));
    QStringList found;
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = "PRAGMA quick_check(" + QByteArray::number(MostFindings) + ");";
    int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const QString row =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            if (row != QLatin1String("ok"))
                found << row;
        }
    }
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    if (cancel)
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        switch (rc & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_NOMEM:
            found << message;
            break;
        default: // locked, interrupted, an I/O error: not a finding about the file
            return Database::errorFromSqlite(rc);
        }
    }
    if (found.isEmpty())
        return NoError;
    if (problems)
        *problems = found.join(QLatin1Char('\n'));
    return InvalidDataFile;
}

// Copies the data file source to staged under a read lock, so no commit lands
// half way, after the check when asked for. Callers hold the operation lock.
int takeSnapshot(const QString& source, const QString& staged, bool check, QString* problems)
{
    PrivateConnection conn;
    int rc = conn.open(absolutePath(source));
    if (rc != NoError)
        return rc;
    // A read transaction holds the shared lock until COMMIT: writers wait,
    // and a hot journal left by a crash is rolled back before the copy.
    rc = conn.exec("BEGIN; SELECT count(*) FROM sqlite_master;");
    if (rc != NoError)
        return rc;
    if (check)
        rc = runQuickCheck(conn.db, problems, nullptr);
    if (rc == NoError)
        rc = copyFileBytes(absolutePath(source), staged);
    conn.exec("COMMIT;");
    return rc;
}

// Renames staged over target once no other connection is writing to target.
int swapIn(const QString& staged, const QString& dst)
{
    std::unique_lock<std::shared_mutex> exclusive(replaceMutex());
    PrivateConnection conn;
    const bool targetExists = QFileInfo::exists(dst);
    if (targetExists) {
        const int rc = conn.open(dst);
        // Waits for every other writer to finish; a damaged target cannot be
        // locked through SQLite, and is replaced all the same.
        const int locked = rc == NoError ? conn.exec("BEGIN EXCLUSIVE;") : rc;
        if (locked == FileLocked || locked == FileSystemError) {
            ::unlink(QFile::encodeName(staged).constData());
            return locked;
        }
    }
    if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(dst).constData()) != 0) {
        ::unlink(QFile::encodeName(staged).constData());
        return FileSystemError;
    }
    syncDirectory(dst);
    if (targetExists && conn.db)
        conn.exec("ROLLBACK;");
    return NoError;
}

} // namespace

int Database::lockWaitMs()
{
    return lockWait.load();
}

void Database::setLockWaitMs(int ms)
{
    lockWait.store(ms);
}

Database::Database(QString path) : m_path(std::move(path)) {}

Database::~Database()
{
    close();
}

void Database::prepareKey(const QString& path)
{
    if (const QByteArray salt = saltOf(QFile::encodeName(path)); !salt.isEmpty())
        keyForSalt(salt);
}

std::shared_ptr<Database> Database::forThread(const QString& path)
{
    thread_local std::map<QString, std::weak_ptr<Database>> connections;
    const QString abs = absolutePath(path);
    auto& slot = connections[abs];
    if (auto existing = slot.lock())
        return existing;
    std::shared_ptr<Database> db(new Database(abs));
    slot = db;
    return db;
}

std::shared_lock<std::shared_mutex> Database::operationLock()
{
    return std::shared_lock<std::shared_mutex>(replaceMutex());
}

bool Database::sameFileOnDisk() const
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return false;
    return st.st_dev == m_dev && st.st_ino == m_ino;
}

int Database::ensureOpen(bool create)
{
    if (m_db && sameFileOnDisk())
        return NoError;
    close();
    return open(create);
}

int Database::open(bool create)
{
    const QByteArray name = QFile::encodeName(m_path);
    struct stat st
    {
    };
    if (::stat(name.constData(), &st) != 0) {
        if (!create || !QFileInfo(m_path).absoluteDir().exists())
            return m_lastError = FileNotFound;
    } else if (S_ISDIR(st.st_mode)) {
        return m_lastError = FileSystemError;
    }

    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (create) {
        flags |= SQLITE_OPEN_CREATE;
        // SQLite would make the file with the umask's mode; made here first,
        // it is the owner's alone, and its journals take that mode from it.
        platform::precreatePrivateFile(m_path);
    }
    // Long scans on other threads step aside for this connection's writes.
    sqlite3* opened = nullptr;
    int rc = openWithKey(name, flags, &opened, m_vfs ? m_vfs : yieldingVfsName(), m_cipherPageSize);
    {
        const std::lock_guard lock(m_handleMutex);
        m_db = opened;
    }
    if (m_db == nullptr) {
        close();
        return m_lastError = FileSystemError;
    }
    // The first read of the schema proves the key opens the file; on a new
    // file it also makes it, so its identity can be taken below. Rollback
    // journal, never WAL: the file must be whole on its own between writes.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(m_db, "PRAGMA journal_mode = DELETE;", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    // Deciphering a page costs more than reading it: keep plenty of them on
    // workers, whose connections end with their work. The windows' shared
    // connection lives as long as the program and its cache's memory stays
    // with the process once filled: 2 MiB holds the pages a walk of a
    // thousand or so notes reads, and bounds what a walk of many thousands
    // leaves behind.
    if (rc == SQLITE_OK) {
        const QCoreApplication* app = QCoreApplication::instance();
        const bool windowsThread = app && QThread::currentThread() == app->thread();
        rc = sqlite3_exec(m_db,
                          windowsThread ? "PRAGMA cache_size = -2048; PRAGMA temp_store = MEMORY;"
                                        : "PRAGMA cache_size = -32768; PRAGMA temp_store = MEMORY;",
                          nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK && create && (::stat(name.constData(), &st) != 0 || st.st_size == 0)) {
        // SQLite makes the file lazily; write its header now.
        rc = sqlite3_exec(m_db, "PRAGMA user_version = 0;", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        const int mapped = mapError(rc);
        close();
        return m_lastError = mapped;
    }
    if (::stat(name.constData(), &st) != 0) {
        // An empty new database has no pages yet; force one so it exists.
        sqlite3_exec(m_db, "CREATE TABLE IF NOT EXISTS _pw(x); DROP TABLE _pw;", nullptr, nullptr,
                     nullptr);
        if (::stat(name.constData(), &st) != 0) {
            close();
            return m_lastError = FileSystemError;
        }
    }
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    ++m_openCount;
    m_statements.reserve(32);
    return m_lastError = NoError;
}

void Database::close()
{
    for (sqlite3_stmt* s : std::as_const(m_statements))
        sqlite3_finalize(s);
    m_statements.clear();
    if (m_dataVersion) {
        sqlite3_finalize(m_dataVersion);
        m_dataVersion = nullptr;
    }
    m_checkedTables.clear();
    if (m_db) {
        const std::lock_guard lock(m_handleMutex);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_batchDepth = 0;
}

void Database::interrupt()
{
    m_interrupts.fetch_add(1);
    const std::lock_guard lock(m_handleMutex);
    if (m_db)
        sqlite3_interrupt(m_db);
}

int Database::errorFromSqlite(int sqliteCode)
{
    switch (sqliteCode & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return NoError;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return InvalidDataFile;
    case SQLITE_CONSTRAINT:
        return DuplicateKey;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return FileLocked;
    default:
        return FileSystemError;
    }
}

int Database::mapError(int sqliteCode) const
{
    if ((sqliteCode & 0xff) == SQLITE_CANTOPEN && !QFileInfo::exists(m_path))
        return FileNotFound;
    return errorFromSqlite(sqliteCode);
}

sqlite3_stmt* Database::statement(const QByteArray& sql)
{
    if (!m_db) {
        m_lastError = FileNotFound;
        return nullptr;
    }
    auto it = m_statements.constFind(sql);
    if (it != m_statements.constEnd()) {
        sqlite3_reset(*it);
        sqlite3_clear_bindings(*it);
        return *it;
    }
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        m_lastError = mapError(rc);
        if (m_lastError == NoError)
            m_lastError = FileSystemError;
        return nullptr;
    }
    m_statements.insert(sql, stmt);
    return stmt;
}

quint64 Database::changeStamp()
{
    if (!m_db)
        return 0;
    if (!m_dataVersion)
        sqlite3_prepare_v2(m_db, "PRAGMA data_version;", -1, &m_dataVersion, nullptr);
    qint64 version = 0;
    if (m_dataVersion) {
        sqlite3_reset(m_dataVersion);
        if (sqlite3_step(m_dataVersion) == SQLITE_ROW)
            version = sqlite3_column_int64(m_dataVersion, 0);
        // A statement left mid-run keeps a read transaction open, and that
        // would hold off every other connection's commit.
        sqlite3_reset(m_dataVersion);
    }
    return (m_openCount << 48) ^ (quint64(version) << 24) ^ m_writes;
}

int Database::exec(const char* sql)
{
    if (!m_db)
        return m_lastError = FileNotFound;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    return m_lastError = mapError(rc);
}

int Database::checkIntegrity()
{
    int rc = ensureOpen(false);
    if (rc != NoError)
        return rc;
    sqlite3_stmt* stmt = statement("PRAGMA integrity_check;");
    if (!stmt)
        return m_lastError == FileSystemError ? InvalidDataFile : m_lastError;
    const int step = sqlite3_step(stmt);
    const bool ok = step == SQLITE_ROW &&
                    qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok") == 0;
    sqlite3_reset(stmt);
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        return mapError(step);
    return ok ? NoError : InvalidDataFile;
}

int Database::beginBatch()
{
    if (m_batchDepth++ > 0)
        return NoError;
    const int rc = exec("BEGIN IMMEDIATE;");
    if (rc != NoError)
        m_batchDepth = 0;
    return rc;
}

int Database::flush()
{
    if (m_batchDepth == 0)
        return NoError;
    if (--m_batchDepth > 0)
        return NoError;
    const int rc = exec("COMMIT;");
    if (rc != NoError)
        exec("ROLLBACK;");
    ++m_writes;
    return rc;
}

int Database::discardBatch()
{
    if (m_batchDepth == 0)
        return NoError;
    --m_batchDepth;
    const int rc = exec("ROLLBACK;");
    ++m_writes;
    return rc;
}

int Database::ensureTable(const TableDef& def, bool create)
{
    if (m_checkedTables.count(def.label))
        return NoError;
    sqlite3_stmt* info = statement("SELECT name, type FROM pragma_table_info(?1);");
    if (!info) {
        // pragma_table_info() as a table needs SQLite 3.16; fall back.
        const QByteArray sql = "PRAGMA table_info(" + sql::quoted(def.label) + ");";
        info = statement(sql);
        if (!info)
            return m_lastError;
    } else {
        const QByteArray label = def.label.toUtf8();
        sqlite3_bind_text(info, 1, label.constData(), int(label.size()), SQLITE_TRANSIENT);
    }
    QStringList names, types;
    const bool pragmaForm = sqlite3_column_count(info) > 2;
    int rc;
    while ((rc = sqlite3_step(info)) == SQLITE_ROW) {
        const int nameCol = pragmaForm ? 1 : 0;
        names << QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(info, nameCol)));
        types << QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(info, nameCol + 1)));
    }
    sqlite3_reset(info);
    if (rc != SQLITE_DONE)
        return m_lastError = mapError(rc);
    if (names.isEmpty()) {
        if (!create)
            return m_lastError = FileNotFound;
        const int made = createTable(def);
        if (made != NoError)
            return made;
    } else {
        const auto expected = sql::columns(def);
        if (names.size() != int(expected.size()))
            return m_lastError = InvalidRecordDecl;
        for (int i = 0; i < names.size(); ++i) {
            if (names[i].compare(expected[size_t(i)].first, Qt::CaseInsensitive) != 0 ||
                types[i].compare(expected[size_t(i)].second, Qt::CaseInsensitive) != 0)
                return m_lastError = InvalidRecordDecl;
        }
    }
    m_checkedTables.insert(def.label);
    return NoError;
}

int Database::dropTable(const QString& label)
{
    m_checkedTables.erase(label);
    const QByteArray sql = "DROP TABLE IF EXISTS " + sql::quoted(label) + ";";
    for (auto it = m_statements.begin(); it != m_statements.end(); ++it)
        sqlite3_finalize(it.value());
    m_statements.clear();
    noteWrite();
    return exec(sql.constData());
}

int Database::createTable(const TableDef& def)
{
    const bool ownTransaction = !inBatch();
    if (ownTransaction && exec("BEGIN IMMEDIATE;") != NoError)
        return m_lastError;
    int rc = NoError;
    for (const QByteArray& stmt : sql::createStatements(def)) {
        rc = exec(stmt.constData());
        if (rc != NoError)
            break;
    }
    if (ownTransaction) {
        if (rc == NoError)
            rc = exec("COMMIT;");
        if (rc != NoError)
            exec("ROLLBACK;");
    }
    noteWrite();
    m_checkedTables.erase(def.label);
    return m_lastError = rc;
}

namespace {
int snapshotToFile(const QString& source, const QString& target, bool check, QString* problems)
{
    auto guard = Database::operationLock();
    const QString part = absolutePath(target) + QStringLiteral(".part");
    const int rc = takeSnapshot(source, part, check, problems);
    if (rc != NoError)
        return rc;
    if (::rename(QFile::encodeName(part).constData(),
                 QFile::encodeName(absolutePath(target)).constData()) != 0) {
        ::unlink(QFile::encodeName(part).constData());
        return FileSystemError;
    }
    syncDirectory(target);
    return NoError;
}
} // namespace

int Database::copySnapshot(const QString& source, const QString& target)
{
    return snapshotToFile(source, target, false, nullptr);
}

int Database::copyCheckedSnapshot(const QString& source, const QString& target, QString* problems)
{
    return snapshotToFile(source, target, true, problems);
}

int Database::replaceFile(const QString& source, const QString& target)
{
    const QString dst = absolutePath(target);
    const QString staged = dst + QStringLiteral(".new");
    // Stage the bytes next to the target first, so the swap itself is one
    // rename on one file system.
    const int rc = copyFileBytes(absolutePath(source), staged);
    if (rc != NoError)
        return rc;
    return swapIn(staged, dst);
}

int Database::replaceWithSnapshot(const QString& source, const QString& target)
{
    const QString dst = absolutePath(target);
    const QString staged = dst + QStringLiteral(".new");
    {
        auto guard = operationLock();
        const int rc = takeSnapshot(source, staged, false, nullptr);
        if (rc != NoError) {
            ::unlink(QFile::encodeName(staged).constData());
            return rc;
        }
    }
    return swapIn(staged, dst);
}

int Database::rebuild(const QString& path, QString* message)
{
    const QString abs = absolutePath(path);
    if (!QFileInfo::exists(abs))
        return FileNotFound;
    auto guard = operationLock();
    PrivateConnection conn;
    int rc = conn.open(abs);
    if (rc != NoError)
        return rc;
    // VACUUM rewrites the file in one transaction; RECNO is the rowid alias
    // of every table, so it keeps its values.
    const auto step = [&](const char* sql) {
        char* error = nullptr;
        const int code = sqlite3_exec(conn.db, sql, nullptr, nullptr, &error);
        if (code != SQLITE_OK && message)
            *message = QString::fromUtf8(error ? error : sqlite3_errstr(code));
        sqlite3_free(error);
        return errorFromSqlite(code);
    };
    rc = step("VACUUM;");
    if (rc == NoError)
        rc = step("REINDEX;");
    return rc;
}

int Database::quickCheck(const QString& path, QString* problems, const std::atomic<bool>* cancel)
{
    const QString abs = absolutePath(path);
    if (!QFileInfo::exists(abs))
        return FileNotFound;
    PrivateConnection conn;
    const int rc = conn.open(abs);
    if (rc != NoError)
        return rc;
    return runQuickCheck(conn.db, problems, cancel);
}

int Database::removeFile(const QString& path)
{
    std::unique_lock<std::shared_mutex> exclusive(replaceMutex());
    const QByteArray name = QFile::encodeName(absolutePath(path));
    if (::unlink(name.constData()) != 0)
        return errno == ENOENT ? FileNotFound : FileSystemError;
    ::unlink((name + "-journal").constData());
    return NoError;
}

} // namespace pinwell::store
