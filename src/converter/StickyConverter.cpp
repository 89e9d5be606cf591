#include "converter/StickyConverter.h"

#include "converter/OldSticky.h"
#include "core/Tables.h"
#include "platform/store/Database.h"
#include "platform/store/GatheringVfs.h"
#include "platform/store/SqlText.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace pinwell::converter {

using namespace store;

namespace {

constexpr const char* OutputFileBase = "CONV0001";
constexpr const char* StagingSchema = "cvt";
// The staging file is only ever opened by the converter: its pages are the
// largest the cipher allows, so writing and reading it back costs a few
// thousand page decipherings instead of one per kilobyte.
constexpr int StagingPageSize = 65536;

// The current layout of the notes table, in the staging file.
struct ConvertedSticky : Sticky
{
    static const TableDef& definition()
    {
        static const TableDef def = [] {
            TableDef d = Sticky::definition();
            d.fileBase = QString::fromLatin1(OutputFileBase);
            return d;
        }();
        return def;
    }
};
using OutputTable = Table<ConvertedSticky>;

// For each field of the current layout, the older field it is taken from:
// the field of the same name, and for the change stamp the entry stamp, as
// every converted note counts as last changed when it was made. Empty when
// a field has none; missing then names it.
std::vector<int> olderSources(QString* missing = nullptr)
{
    const TableDef& oldDef = OldSticky::definition();
    std::vector<int> source;
    for (const FieldDef& f : Sticky::definition().fields) {
        QString from = f.label;
        if (from == QLatin1String("CHANGEDATE"))
            from = QStringLiteral("ENTRYDATE");
        else if (from == QLatin1String("CHANGETIME"))
            from = QStringLiteral("ENTRYTIME");
        source.push_back(oldDef.fieldIndex(from));
        if (source.back() < 0) {
            if (missing)
                *missing = f.label;
            return {};
        }
    }
    return source;
}

bool isAscii(const char* data, int n)
{
    for (int i = 0; i < n; ++i)
        if (static_cast<unsigned char>(data[i]) & 0x80)
            return false;
    return true;
}

// A prepared statement that finalizes itself.
struct Statement
{
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const QByteArray& sql)
    {
        sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return stmt != nullptr; }
};

// Whether schema.label holds exactly the declared columns: 0, 47 when they
// differ, 2 when there is no such table. Asks the file itself, never what a
// connection remembers of an earlier check, since both layouts share a label.
int checkLayout(sqlite3* db, const char* schema, const TableDef& def)
{
    Statement info(db,
                   QByteArray("PRAGMA ") + schema + ".table_info(" + sql::quoted(def.label) + ");");
    if (!info)
        return Database::errorFromSqlite(sqlite3_errcode(db));
    const auto expected = sql::columns(def);
    size_t n = 0;
    bool same = true;
    int step;
    while ((step = sqlite3_step(info.stmt)) == SQLITE_ROW) {
        const auto name =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.stmt, 1)));
        const auto type =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.stmt, 2)));
        if (n >= expected.size() || name.compare(expected[n].first, Qt::CaseInsensitive) != 0 ||
            type.compare(expected[n].second, Qt::CaseInsensitive) != 0)
            same = false;
        ++n;
    }
    if (step != SQLITE_DONE)
        return Database::errorFromSqlite(step);
    if (n == 0)
        return FileNotFound;
    return same && n == expected.size() ? NoError : InvalidRecordDecl;
}

// A statement of the connection that has returned a row and was kept for
// reuse still counts as a reader: it holds a read transaction open and makes
// SQLite refuse to drop a table ("database table is locked"). None of them is
// in use while the table is replaced, so they are all finished first.
void finishIdleStatements(sqlite3* db)
{
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        if (sqlite3_stmt_busy(s))
            sqlite3_reset(s);
}

qint64 countRows(sqlite3* db, const QByteArray& table, int& rc)
{
    Statement count(db, "SELECT count(*) FROM " + table + ";");
    if (!count) {
        rc = Database::errorFromSqlite(sqlite3_errcode(db));
        return -1;
    }
    const int step = sqlite3_step(count.stmt);
    if (step != SQLITE_ROW) {
        rc = Database::errorFromSqlite(step);
        return -1;
    }
    rc = NoError;
    return sqlite3_column_int64(count.stmt, 0);
}

// The value of a pragma that reports a number.
std::optional<qint64> pragmaValue(sqlite3* db, const char* pragma)
{
    Statement read(db, QByteArray("PRAGMA ") + pragma + ";");
    if (!read || sqlite3_step(read.stmt) != SQLITE_ROW)
        return std::nullopt;
    return sqlite3_column_int64(read.stmt, 0);
}

void setPragma(sqlite3* db, const char* pragma, qint64 value)
{
    const QByteArray sql = QByteArray("PRAGMA ") + pragma + " = " + QByteArray::number(value) + ";";
    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
}

// A field of the older table as the converted record holds it after the
// store has read and written it: NULL reads as blank or 0, a number is
// narrowed to its field's width, a text loses its trailing blanks (and what
// lies past its size, as every write of the store cuts it), a memo is taken
// whole whatever its stored type.
Value storedForm(sqlite3_stmt* stmt, int col, const FieldDef& field)
{
    switch (field.type) {
    case FieldType::Text: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        return TableHandle::fitted(field, QString::fromUtf8(text, sqlite3_column_bytes(stmt, col)));
    }
    case FieldType::Memo: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, col));
        return QByteArray(data, sqlite3_column_bytes(stmt, col));
    }
    case FieldType::Byte:
        return qint64(quint8(sqlite3_column_int64(stmt, col)));
    case FieldType::Short:
        return qint64(qint16(sqlite3_column_int64(stmt, col)));
    case FieldType::Decimal: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        return QByteArray(text, sqlite3_column_bytes(stmt, col)).trimmed();
    }
    default:
        return qint64(qint32(sqlite3_column_int64(stmt, col)));
    }
}

// Whether the staged column holds exactly the expected value, in the type
// the store writes for the field.
bool holds(sqlite3_stmt* stmt, int col, const FieldDef& field, const Value& expected)
{
    const int type = sqlite3_column_type(stmt, col);
    const auto bytesAre = [&](const QByteArray& want) {
        const void* data = sqlite3_column_blob(stmt, col);
        const int n = sqlite3_column_bytes(stmt, col);
        return n == want.size() && (n == 0 || std::memcmp(data, want.constData(), size_t(n)) == 0);
    };
    switch (field.type) {
    case FieldType::Text:
        return type == SQLITE_TEXT && bytesAre(std::get<QString>(expected).toUtf8());
    case FieldType::Memo:
        return type == SQLITE_BLOB && bytesAre(std::get<QByteArray>(expected));
    case FieldType::Decimal:
        return type == SQLITE_TEXT && bytesAre(std::get<QByteArray>(expected));
    default:
        return type == SQLITE_INTEGER &&
               sqlite3_column_int64(stmt, col) == std::get<qint64>(expected);
    }
}

// Whether the staged column holds exactly what the store makes of the older
// column (storedForm), in the type the store writes. Plain ASCII texts and
// memos are compared where they lie, without copies; any other text goes
// through storedForm.
bool holdsStoredForm(sqlite3_stmt* staged, int col, const FieldDef& field, sqlite3_stmt* older,
                     int oldCol, const FieldDef& oldField)
{
    if (oldField.type == FieldType::Text) {
        const auto* o = reinterpret_cast<const char*>(sqlite3_column_text(older, oldCol));
        const int on = sqlite3_column_bytes(older, oldCol);
        if (isAscii(o, on)) {
            // One byte a character: the staged text is the older one cut to
            // the field's size, without the blanks that end it.
            if (sqlite3_column_type(staged, col) != SQLITE_TEXT)
                return false;
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(staged, col));
            const int tn = sqlite3_column_bytes(staged, col);
            const int cut = std::min(on, oldField.size);
            if (tn > cut || (tn > 0 && t[tn - 1] == ' ') ||
                (tn > 0 && std::memcmp(t, o, size_t(tn)) != 0))
                return false;
            for (int i = tn; i < cut; ++i)
                if (o[i] != ' ')
                    return false;
            return true;
        }
    } else if (oldField.type == FieldType::Memo) {
        // The memo is carried over whole, whatever its stored type.
        if (sqlite3_column_type(staged, col) != SQLITE_BLOB)
            return false;
        const void* o = sqlite3_column_blob(older, oldCol);
        const int on = sqlite3_column_bytes(older, oldCol);
        const void* t = sqlite3_column_blob(staged, col);
        const int tn = sqlite3_column_bytes(staged, col);
        return on == tn && (on == 0 || std::memcmp(o, t, size_t(on)) == 0);
    }
    return holds(staged, col, field, storedForm(older, oldCol, oldField));
}

// Binds to parameter `index` of insert what the store makes of the older
// column (storedForm), in the type the store writes for the field. Plain
// ASCII texts and memos are bound where they lie: they must stay there, the
// older row current, until insert has run. Other texts are fitted into
// scratch.
void bindStoredForm(sqlite3_stmt* insert, int index, sqlite3_stmt* older, int oldCol,
                    const FieldDef& oldField, QByteArray& scratch)
{
    switch (oldField.type) {
    case FieldType::Text: {
        const auto* o = reinterpret_cast<const char*>(sqlite3_column_text(older, oldCol));
        int n = sqlite3_column_bytes(older, oldCol);
        if (isAscii(o, n)) {
            n = std::min(n, oldField.size);
            while (n > 0 && o[n - 1] == ' ')
                --n;
        } else {
            scratch =
                std::get<QString>(TableHandle::fitted(oldField, QString::fromUtf8(o, n))).toUtf8();
            o = scratch.constData();
            n = int(scratch.size());
        }
        sqlite3_bind_text(insert, index, n > 0 ? o : "", n, SQLITE_STATIC);
        return;
    }
    case FieldType::Memo: {
        const void* o = sqlite3_column_blob(older, oldCol);
        const int n = sqlite3_column_bytes(older, oldCol);
        sqlite3_bind_blob(insert, index, n > 0 ? o : "", n, SQLITE_STATIC);
        return;
    }
    case FieldType::Decimal: {
        scratch = std::get<QByteArray>(storedForm(older, oldCol, oldField));
        sqlite3_bind_text(insert, index, scratch.constData(), int(scratch.size()), SQLITE_STATIC);
        return;
    }
    default:
        sqlite3_bind_int64(insert, index, std::get<qint64>(storedForm(older, oldCol, oldField)));
    }
}

} // namespace

// One run: the state that the steps share and that a failure unwinds.
class Conversion
{
public:
    Conversion(const QString& directory, const std::function<void()>& started,
               const std::function<void(qint64)>& progress,
               const std::function<int(Step, qint64)>& checkpoint)
        : m_in(directory), m_out(directory), m_started(started), m_progress(progress),
          m_checkpoint(checkpoint)
    {
    }

    ConversionResult run();

private:
    bool fail(Step step, int code, sqlite3* db = nullptr, int sysErrno = 0);
    bool failCheck(const QString& text);
    bool nothing(const QString& why);
    bool hook(Step step, qint64 count = 0);
    bool openInput();
    bool createOutput();
    bool copyRecords();
    bool replaceTable();
    bool verifyAgainstOlder(sqlite3* db);
    void closeTables();

    OldStickyTable m_in;
    OutputTable m_out;
    std::shared_ptr<Database> m_inDb;
    std::shared_ptr<Database> m_outDb;
    std::optional<qint64> m_cacheSize; // of the input's connection before the run
    const std::function<void()>& m_started;
    const std::function<void(qint64)>& m_progress;
    const std::function<int(Step, qint64)>& m_checkpoint;
    ConversionResult m_result;
};

bool Conversion::fail(Step step, int code, sqlite3* db, int sysErrno)
{
    m_result.ok = false;
    m_result.failedAt = step;
    m_result.error = code;
    m_result.errorText = storeErrorText(code);
    if (code == FileSystemError) {
        // The driver's or the file system's own words say more than the code.
        if (db && Database::errorFromSqlite(sqlite3_errcode(db)) != NoError)
            m_result.errorText = QString::fromUtf8(sqlite3_errmsg(db));
        else if (sysErrno != 0)
            m_result.errorText = QString::fromLocal8Bit(std::strerror(sysErrno));
    }
    return false;
}

bool Conversion::failCheck(const QString& text)
{
    m_result.ok = false;
    m_result.failedAt = Step::Verify;
    m_result.error = NoError;
    m_result.errorText = text;
    return false;
}

bool Conversion::nothing(const QString& why)
{
    m_result.ok = false;
    m_result.nothingToConvert = true;
    m_result.failedAt = Step::OpenInput;
    m_result.error = NoError;
    m_result.errorText = QStringLiteral("Nothing to convert: ") + why;
    return false;
}

bool Conversion::hook(Step step, qint64 count)
{
    const int rc = m_checkpoint ? m_checkpoint(step, count) : NoError;
    return rc == NoError || fail(step, rc);
}

bool Conversion::openInput()
{
    // The older table is read where it is and never made: a missing file or
    // table is an error, not an empty table to convert.
    m_inDb = Database::forThread(m_in.filePath());
    // The replacing transaction journals the whole older table and then
    // writes the whole new one: in kilobyte pages, every one of them a
    // system call or three unless they are gathered.
    m_inDb->setVfs(gatheringVfsName());
    int rc = m_inDb->ensureOpen(false);
    if (rc != NoError)
        return fail(Step::OpenInput, rc, m_inDb->handle());
    rc = checkLayout(m_inDb->handle(), "main", OldSticky::definition());
    if (rc == InvalidRecordDecl &&
        checkLayout(m_inDb->handle(), "main", Sticky::definition()) == NoError)
        return nothing(QStringLiteral("the notes table of %1 already has the current layout.")
                           .arg(QFileInfo(m_in.filePath()).fileName()));
    if (rc == FileNotFound)
        return nothing(
            QStringLiteral("%1 holds no notes table.").arg(QFileInfo(m_in.filePath()).fileName()));
    if (rc == NoError)
        rc = m_in.open();
    if (rc != NoError)
        return fail(Step::OpenInput, rc, m_inDb->handle());
    rc = m_in.setPhysical();
    if (rc != NoError)
        return fail(Step::OpenInput, rc, m_inDb->handle());
    // The older table is read three times: copied, checked, then dropped in
    // the replacing transaction, which holds every page it changes in memory
    // anyway. Deciphering a page costs more than keeping it: the whole file
    // stays in the connection's cache until the conversion ends.
    m_cacheSize = pragmaValue(m_inDb->handle(), "main.cache_size");
    if (const auto pages = pragmaValue(m_inDb->handle(), "main.page_count");
        m_cacheSize && pages && *pages > 0)
        setPragma(m_inDb->handle(), "main.cache_size", *pages + 64);
    return hook(Step::OpenInput);
}

bool Conversion::createOutput()
{
    // A file left by an earlier run goes, with any journal of its own, so
    // nothing of it can be rolled into the new one.
    int rc = Database::removeFile(m_out.filePath());
    const int removeErrno = errno;
    if (rc == FileNotFound)
        rc = NoError;
    if (rc != NoError)
        return fail(Step::CreateOutput, rc, nullptr, removeErrno);
    // The table is made without its keys: they are built once after the
    // copy (step 10) instead of being kept up record by record.
    m_outDb = Database::forThread(m_out.filePath());
    m_outDb->setCipherPageSize(StagingPageSize);
    m_outDb->setVfs(gatheringVfsName());
    rc = m_outDb->ensureOpen(true);
    if (rc == NoError)
        rc =
            m_outDb->exec(sql::createStatements(ConvertedSticky::definition()).front().constData());
    if (rc != NoError)
        return fail(Step::CreateOutput, rc, m_outDb->handle());
    // The copy is written once and read four times to make its keys: it
    // stays in memory too, as large as the older file. It is never synced:
    // nothing relies on it before the check has read it back, and a crash
    // leaves at most a damaged file that the next run replaces.
    const auto inPages = pragmaValue(m_inDb->handle(), "main.page_count");
    const auto inPageSize = pragmaValue(m_inDb->handle(), "main.page_size");
    if (inPages && inPageSize)
        setPragma(m_outDb->handle(), "main.cache_size", -(*inPages * *inPageSize / 1024 + 4096));
    setPragma(m_outDb->handle(), "main.synchronous", 0);
    if (!hook(Step::CreateOutput))
        return false;
    rc = m_out.open();
    if (rc != NoError)
        return fail(Step::OpenOutput, rc, m_outDb->handle());
    return hook(Step::OpenOutput);
}

bool Conversion::copyRecords()
{
    int rc = m_in.beginBatch();
    if (rc != NoError)
        return fail(Step::BatchMode, rc, m_inDb->handle());
    rc = m_out.beginBatch();
    if (rc != NoError)
        return fail(Step::BatchMode, rc, m_outDb->handle());
    if (!hook(Step::BatchMode))
        return false;

    if (m_started)
        m_started();
    // Each older row is read and its converted form written with one
    // statement apiece, prepared once, the values bound where they lie. The
    // rows go in physical order; the output numbers them anew from 1.
    const TableDef& oldDef = OldSticky::definition();
    const TableDef& newDef = ConvertedSticky::definition();
    const std::vector<int> source = olderSources();
    if (source.empty())
        return fail(Step::Copy, InvalidRecordDecl);
    QByteArray values;
    for (size_t i = 0; i < newDef.fields.size(); ++i)
        values += (i ? ", ?" : "?") + QByteArray::number(i + 1);
    qint64 count = 0;
    {
        Statement read(m_inDb->handle(), "SELECT " + sql::fieldList(oldDef) + " FROM main." +
                                             sql::quoted(oldDef.label) + " ORDER BY \"RECNO\";");
        if (!read)
            return fail(Step::Copy, m_inDb->mapError(sqlite3_errcode(m_inDb->handle())),
                        m_inDb->handle());
        Statement write(m_outDb->handle(), "INSERT INTO " + sql::quoted(newDef.label) + " (" +
                                               sql::fieldList(newDef) + ") VALUES (" + values +
                                               ");");
        if (!write)
            return fail(Step::Copy, m_outDb->mapError(sqlite3_errcode(m_outDb->handle())),
                        m_outDb->handle());
        std::vector<QByteArray> scratch(source.size());
        for (;;) {
            int step;
            {
                auto lock = Database::operationLock();
                step = sqlite3_step(read.stmt);
                if (step == SQLITE_ROW) {
                    for (size_t i = 0; i < source.size(); ++i)
                        bindStoredForm(write.stmt, int(i) + 1, read.stmt, source[i],
                                       oldDef.fields[size_t(source[i])], scratch[i]);
                    const int put = sqlite3_step(write.stmt);
                    sqlite3_reset(write.stmt);
                    m_outDb->noteWrite();
                    if (put != SQLITE_DONE)
                        return fail(Step::Copy, m_outDb->mapError(put), m_outDb->handle());
                }
            }
            if (step == SQLITE_DONE)
                break;
            if (step != SQLITE_ROW)
                return fail(Step::Copy, m_inDb->mapError(step), m_inDb->handle());
            m_result.records = ++count;
            if (!hook(Step::Copy, count))
                return false;
            if (m_progress)
                m_progress(count);
        }
    }

    rc = m_out.flush();
    if (rc != NoError)
        return fail(Step::Flush, rc, m_outDb->handle());
    rc = m_in.flush();
    if (rc != NoError)
        return fail(Step::Flush, rc, m_inDb->handle());
    if (!hook(Step::Flush, count))
        return false;

    const auto statements = sql::createStatements(ConvertedSticky::definition());
    for (size_t i = 1; rc == NoError && i < statements.size(); ++i)
        rc = m_outDb->exec(statements[i].constData());
    if (rc != NoError)
        return fail(Step::RebuildKeys, rc, m_outDb->handle());
    return hook(Step::RebuildKeys, count);
}

// Reads the older table and the staged copy side by side in physical order:
// the same number of records, every field and memo byte for byte what the
// store makes of the older one (see storedForm), and the change stamp equal
// to the entry stamp.
bool Conversion::verifyAgainstOlder(sqlite3* db)
{
    const TableDef& oldDef = OldSticky::definition();
    const TableDef& newDef = Sticky::definition();
    QString missing;
    const std::vector<int> source = olderSources(&missing); // for each current field
    if (source.empty())
        return failCheck(QStringLiteral("No older field for %1").arg(missing));
    Statement older(db, "SELECT " + sql::fieldList(oldDef) + " FROM main." +
                            sql::quoted(oldDef.label) + " ORDER BY \"RECNO\";");
    Statement staged(db, "SELECT " + sql::fieldList(newDef) + " FROM " + StagingSchema + "." +
                             sql::quoted(newDef.label) + " ORDER BY \"RECNO\";");
    if (!older || !staged)
        return fail(Step::Verify, Database::errorFromSqlite(sqlite3_errcode(db)), db);
    qint64 record = 0;
    for (;;) {
        const int a = sqlite3_step(older.stmt);
        if (a != SQLITE_ROW && a != SQLITE_DONE)
            return fail(Step::Verify, Database::errorFromSqlite(a), db);
        const int b = sqlite3_step(staged.stmt);
        if (b != SQLITE_ROW && b != SQLITE_DONE)
            return fail(Step::Verify, Database::errorFromSqlite(b), db);
        if (a == SQLITE_DONE || b == SQLITE_DONE) {
            if (a != b || record != m_result.records)
                return failCheck(QStringLiteral("The converted table holds another number of "
                                                "records than the original (%1 copied)")
                                     .arg(m_result.records));
            return true;
        }
        ++record;
        for (size_t i = 0; i < source.size(); ++i)
            if (!holdsStoredForm(staged.stmt, int(i), newDef.fields[i], older.stmt, source[i],
                                 oldDef.fields[size_t(source[i])]))
                return failCheck(QStringLiteral("Converted record %1 differs from the original "
                                                "in %2")
                                     .arg(record)
                                     .arg(newDef.fields[i].label));
    }
}

// Puts the staged copy in place of the older table: drop, create, copy and
// index in one transaction of JOTBOX.TPS, so a failure, crash or kill at any
// point before the commit leaves the older table as it was.
bool Conversion::replaceTable()
{
    auto lock = Database::operationLock();
    int rc = m_inDb->ensureOpen(false);
    sqlite3* db = m_inDb->handle();
    if (rc != NoError)
        return fail(Step::Replace, rc, db);
    finishIdleStatements(db);

    const QByteArray outPath = QFileInfo(m_out.filePath()).absoluteFilePath().toUtf8();
    {
        Statement attach(db, QByteArray("ATTACH DATABASE ?1 AS ") + StagingSchema + " KEY ?2;");
        if (!attach)
            return fail(Step::Replace, Database::errorFromSqlite(sqlite3_errcode(db)), db);
        sqlite3_bind_text(attach.stmt, 1, outPath.constData(), int(outPath.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(attach.stmt, 2, Database::OwnerPassword, -1, SQLITE_STATIC);
        // The cipher reads an attached file with its default page size, which
        // ATTACH cannot name: the staging file's size is the default for this
        // one statement. The converter's thread is the only one that opens
        // files meanwhile.
        const auto defaultPageSize = pragmaValue(db, "cipher_default_page_size");
        if (defaultPageSize)
            setPragma(db, "cipher_default_page_size", StagingPageSize);
        const int step = sqlite3_step(attach.stmt);
        if (defaultPageSize)
            setPragma(db, "cipher_default_page_size", *defaultPageSize);
        if (step != SQLITE_DONE)
            return fail(Step::Replace, Database::errorFromSqlite(step), db);
    }

    const QByteArray table = sql::quoted(Sticky::definition().label);
    bool ok = false;
    bool inTransaction = false;
    // Keep every changed page in memory until the commit: a failure before
    // it then leaves the file's bytes as they were. A page spilled to the
    // file and rolled back would come back with the same content but
    // enciphered anew, so other bytes.
    m_inDb->exec("PRAGMA cache_spill = OFF;");
    [&] {
        rc = m_inDb->beginBatch();
        if (rc != NoError)
            return fail(Step::Replace, rc, db);
        inTransaction = true;
        // Inside the transaction nobody can write the older table any more:
        // check it is still the older layout, then check the copy against it.
        rc = checkLayout(db, "main", OldSticky::definition());
        if (rc != NoError)
            return fail(Step::Verify, rc, db);
        if (!verifyAgainstOlder(db) || !hook(Step::Verify, m_result.records))
            return false;

        // dropTable also forgets the connection's statements and layout check
        // of the older table.
        rc = m_inDb->dropTable(Sticky::definition().label);
        if (rc != NoError)
            return fail(Step::Replace, rc, db);
        // The table is made as the staged one was, so SQLite copies its rows
        // whole, record numbers and all, without taking them apart; the keys
        // are made after the rows, once, as a rebuild would.
        const auto create = sql::createStatements(Sticky::definition());
        rc = m_inDb->exec(create.front().constData());
        if (rc == NoError) {
            const QByteArray copy =
                "INSERT INTO main." + table + " SELECT * FROM " + StagingSchema + "." + table + ";";
            rc = m_inDb->exec(copy.constData());
        }
        for (size_t i = 1; rc == NoError && i < create.size(); ++i)
            rc = m_inDb->exec(create[i].constData());
        if (rc != NoError)
            return fail(Step::Replace, rc, db);
        const qint64 copied = countRows(db, "main." + table, rc);
        if (rc != NoError)
            return fail(Step::Replace, rc, db);
        if (copied != m_result.records)
            return fail(Step::Replace, FileSystemError);
        if (!hook(Step::Replace, copied))
            return false;
        inTransaction = false;
        rc = m_inDb->flush(); // commit; rolls back itself when that fails
        if (rc != NoError)
            return fail(Step::Replace, rc, db);
        return ok = true;
    }();
    if (inTransaction) {
        m_inDb->exec("ROLLBACK;");
        m_inDb->flush(); // only leaves the batch: there is nothing left to commit
    }
    m_inDb->exec("PRAGMA cache_spill = ON;");
    m_inDb->exec((QByteArray("DETACH DATABASE ") + StagingSchema + ";").constData());
    return ok;
}

void Conversion::closeTables()
{
    // The older table was only read: leaving batch mode writes nothing. An
    // unfinished output batch dies with its connection.
    (void)m_in.flush();
    m_in.close();
    m_out.close();
    m_outDb.reset();
}

ConversionResult Conversion::run()
{
    const bool copied = openInput() && createOutput() && copyRecords();
    closeTables();
    if (copied && replaceTable()) {
        m_result.ok = true;
        m_result.failedAt = Step::Done;
        m_result.error = NoError;
        m_result.errorText.clear();
    }
    if (m_cacheSize && m_inDb->handle())
        setPragma(m_inDb->handle(), "main.cache_size", *m_cacheSize);
    m_inDb.reset();
    // The staged copy is of no use once the notes table is current, and a
    // partial one never is. A failed removal costs a stale file at most: the
    // next run replaces it.
    const int rc = Database::removeFile(m_out.filePath());
    m_result.outputRemoved = rc == NoError || rc == FileNotFound;
    return m_result;
}

StickyConverter::StickyConverter(QString directory) : m_directory(std::move(directory)) {}

QString StickyConverter::outputFileName()
{
    return QString::fromLatin1(OutputFileBase) + QStringLiteral(".TPS");
}

ConversionResult StickyConverter::run()
{
    Conversion conversion(m_directory, m_started, m_progress, m_checkpoint);
    return conversion.run();
}

} // namespace pinwell::converter
