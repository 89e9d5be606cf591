#include "converter/StickyConverter.h"

#include "converter/OldSticky.h"
#include "core/Tables.h"
#include "platform/store/Database.h"
#include "platform/store/SqlText.h"
#include "platform/store/Utf8Cut.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sqlite3.h>

namespace pinwell::converter {

using namespace store;

namespace {

constexpr const char* OutputFileBase = "CONV0001";
constexpr const char* StagingSchema = "cvt";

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

// One older record in the current layout. Every converted note counts as last
// changed when it was made.
void convertRecord(const OldSticky& in, Sticky& out)
{
    out = Sticky{};
    out.ENTRYPER = in.ENTRYPER;
    out.ENTRYDATE = in.ENTRYDATE;
    out.ENTRYTIME = in.ENTRYTIME;
    out.WARNDATE = in.WARNDATE;
    out.WARNTIME = in.WARNTIME;
    out.CHANGEDATE = in.ENTRYDATE;
    out.CHANGETIME = in.ENTRYTIME;
    out.USECOLOR = in.USECOLOR;
    out.SUBJECT = in.SUBJECT;
    out.TITLEBAR = in.TITLEBAR;
    out.FILED = in.FILED;
    out.FILENAME = in.FILENAME;
    out.NAME = in.NAME;
    out.STREET = in.STREET;
    out.PHONE = in.PHONE;
    out.PHONE2 = in.PHONE2;
    out.CELL = in.CELL;
    out.EMAIL = in.EMAIL;
    out.WEB = in.WEB;
    out.STOREDID = in.STOREDID;
    out.STOREDHINT = in.STOREDHINT;
    out.SKIPONOPEN = in.SKIPONOPEN;
    out.NOTETEXT = in.NOTETEXT;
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
    int keepWholeMemo(const QByteArray& memo);
    bool replaceTable();
    bool verifyAgainstOlder(sqlite3* db);
    void closeTables();

    OldStickyTable m_in;
    OutputTable m_out;
    std::shared_ptr<Database> m_inDb;
    std::shared_ptr<Database> m_outDb;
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
    rc = m_outDb->ensureOpen(true);
    if (rc == NoError)
        rc =
            m_outDb->exec(sql::createStatements(ConvertedSticky::definition()).front().constData());
    if (rc != NoError)
        return fail(Step::CreateOutput, rc, m_outDb->handle());
    if (!hook(Step::CreateOutput))
        return false;
    rc = m_out.open();
    if (rc != NoError)
        return fail(Step::OpenOutput, rc, m_outDb->handle());
    return hook(Step::OpenOutput);
}

// The store cuts a memo to its size when it writes one, but hands a longer
// memo (written by something else) back whole, and the note window keeps it
// so until the user edits it. The record just added gets it whole too.
int Conversion::keepWholeMemo(const QByteArray& memo)
{
    const FieldDef& field =
        Sticky::definition()
            .fields[size_t(Sticky::definition().fieldIndex(QStringLiteral("NOTETEXT")))];
    if (cutCharacters(memo, field.size).size() == memo.size())
        return NoError;
    sqlite3_stmt* stmt =
        m_outDb->statement("UPDATE " + sql::quoted(ConvertedSticky::definition().label) +
                           " SET \"NOTETEXT\" = ?1 WHERE \"RECNO\" = ?2;");
    if (!stmt)
        return m_outDb->lastError();
    sqlite3_bind_blob(stmt, 1, memo.constData(), int(memo.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, 2, m_out.handle().currentRecordNumber());
    const int step = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    m_outDb->noteWrite();
    if (step != SQLITE_DONE)
        return Database::errorFromSqlite(step);
    return sqlite3_changes(m_outDb->handle()) == 1 ? NoError : int(FileSystemError);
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
    qint64 count = 0;
    while ((rc = m_in.next()) == NoError) {
        convertRecord(m_in.rec, m_out.rec);
        rc = m_out.add();
        if (rc == NoError)
            rc = keepWholeMemo(m_in.rec.NOTETEXT);
        if (rc != NoError)
            return fail(Step::Copy, rc, m_outDb->handle());
        m_result.records = ++count;
        if (!hook(Step::Copy, count))
            return false;
        if (m_progress)
            m_progress(count);
    }
    if (rc != NoMoreRecords)
        return fail(Step::Copy, rc, m_inDb->handle());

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
    std::vector<int> source; // for each current field, its older field
    for (const FieldDef& f : newDef.fields) {
        QString from = f.label;
        if (from == QLatin1String("CHANGEDATE"))
            from = QStringLiteral("ENTRYDATE");
        else if (from == QLatin1String("CHANGETIME"))
            from = QStringLiteral("ENTRYTIME");
        source.push_back(oldDef.fieldIndex(from));
        if (source.back() < 0)
            return failCheck(QStringLiteral("No older field for %1").arg(f.label));
    }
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
            if (!holds(staged.stmt, int(i), newDef.fields[i],
                       storedForm(older.stmt, source[i], oldDef.fields[size_t(source[i])])))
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
        const int step = sqlite3_step(attach.stmt);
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
        // The keys are made after the rows, once, as a rebuild would.
        const auto create = sql::createStatements(Sticky::definition());
        rc = m_inDb->exec(create.front().constData());
        if (rc == NoError) {
            const QByteArray fields = sql::fieldList(Sticky::definition());
            const QByteArray copy = "INSERT INTO main." + table + " (\"RECNO\", " + fields +
                                    ") SELECT \"RECNO\", " + fields + " FROM " + StagingSchema +
                                    "." + table + " ORDER BY \"RECNO\";";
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
