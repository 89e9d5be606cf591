/*
 * Runs one table's reads and writes against an SQLite file that is shared per thread through
 * Database. The typed Table drives it with rows of Values. open() must succeed first; every other
 * operation then goes through begin() under Database's operation lock. get, read and add set the
 * current record that put, putRelated and remove act on, and that record is tied to the file's
 * open count. set, setToStart and setPhysical only record a starting point; next and previous then
 * walk from it, fetching growing batches into a read-ahead queue. Statements whose text depends
 * only on a small shape are cached per handle.
 */
#include "platform/store/TableHandle.h"

#include "platform/store/Blanks.h"
#include "platform/store/SqlText.h"
#include "platform/store/StoredText.h"
#include "platform/store/Utf8Cut.h"

#include <QDir>
#include <chrono>
#include <sqlite3.h>

namespace pinwell::store {

namespace {

// Multiplies out 10 to the n, so pow10(3) gives 1000; an n of zero or less gives 1.
qint64 pow10(int n)
{
    qint64 v = 1;
    while (n-- > 0)
        v *= 10;
    return v;
}

// Renders fixed-point units as SQL text. For units -12345 with 2 places: magnitude 12345, scale
// 100, fraction "45", whole 123, giving "-123.45". For units 5 with 3 places the fraction is
// padded to "005", giving "0.005".
QByteArray decimalText(qint64 units, int places)
{
    if (places == 0)
        return QByteArray::number(units);
    const bool negative = units < 0;
    // Negating units+1 and adding 1 in unsigned form keeps the most negative qint64 from
    // overflowing on negation.
    const quint64 mag = negative ? quint64(-(units + 1)) + 1 : quint64(units);
    const quint64 scale = quint64(pow10(places));
    QByteArray frac = QByteArray::number(mag % scale).rightJustified(places, '0');
    return (negative ? "-" : "") + QByteArray::number(mag / scale) + "." + frac;
}

// Reverses decimalText. "-1.5" with 2 places gives body "1.5", whole 1, fraction "50", v = 150,
// and so -150.
qint64 decimalUnits(const QByteArray& text, int places)
{
    const QByteArray t = text.trimmed();
    const bool negative = t.startsWith('-');
    const QByteArray body = negative ? t.mid(1) : t;
    const qsizetype dot = body.indexOf('.');
    const qint64 whole = (dot < 0 ? body : body.left(dot)).toLongLong();
    QByteArray frac = dot < 0 ? QByteArray() : body.mid(dot + 1);
    // Extra digits are cut off rather than rounded, so "1.239" with 2 places gives 123. Short
    // fractions are padded on the right: "5" becomes "50".
    frac = frac.left(places).leftJustified(places, '0');
    const qint64 v = whole * pow10(places) + (places ? frac.toLongLong() : 0);
    return negative ? -v : v;
}

} // namespace

TableHandle::TableHandle(const TableDef& def, QString directory)
    : m_def(def), m_directory(std::move(directory))
{
}

TableHandle::~TableHandle() = default;

// The file name is fileBase plus ".TPS". With an empty directory the name stays relative to the
// working directory.
QString TableHandle::filePath() const
{
    const QString name = m_def.fileBase + QStringLiteral(".TPS");
    return m_directory.isEmpty() ? name : QDir(m_directory).filePath(name);
}

// The Database for the file is fetched once and then kept. If opening or preparing the table fails
// it is dropped, so later calls get FileNotFound from begin().
int TableHandle::open()
{
    auto lock = Database::operationLock();
    if (!m_db)
        m_db = Database::forThread(filePath());
    int rc = m_db->ensureOpen(true);
    if (rc == NoError)
        rc = m_db->ensureTable(m_def, true);
    if (rc != NoError)
        m_db.reset();
    return rc;
}

// The walk state and the current record are forgotten along with the connection. After this, every
// operation that calls begin() fails with FileNotFound until open() is called again.
void TableHandle::close()
{
    m_ahead.clear();
    m_position = Position::None;
    m_currentRecno = 0;
    m_db.reset();
}

namespace {
qint64 steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// This is the precondition of each operation: open() must have succeeded. The callers already hold
// the operation lock.
int TableHandle::begin()
{
    if (!m_db)
        return FileNotFound;
    int rc = m_db->ensureOpen(false);
    if (rc == NoError)
        rc = m_db->ensureTable(m_def, true);
    return rc;
}

// Clears the read-ahead rows, the position and the current record, so nothing fetched from the
// dropped table can be returned or rewritten afterwards.
int TableHandle::dropAndMaybeCreate(bool makeAnew)
{
    auto lock = Database::operationLock();
    if (!m_db)
        m_db = Database::forThread(filePath());
    int rc = m_db->ensureOpen(makeAnew);
    if (rc == NoError)
        rc = m_db->dropTable(m_def.label);
    if (rc == NoError && makeAnew)
        rc = m_db->createTable(m_def);
    m_ahead.clear();
    m_position = Position::None;
    m_currentRecno = 0;
    return rc;
}

int TableHandle::create()
{
    return dropAndMaybeCreate(true);
}

int TableHandle::removeTable()
{
    return dropAndMaybeCreate(false);
}

// Brings a value into the field's form. Text is cut to the field's size and stripped of trailing
// blanks, so "ab   " becomes "ab". Memo bytes are cut. Numbers pass through unchanged. A value of
// the wrong kind becomes empty text, empty bytes or 0.
Value TableHandle::fitted(const FieldDef& field, const Value& value)
{
    switch (field.type) {
    case FieldType::Text:
        if (auto* s = std::get_if<QString>(&value))
            return rightTrimmed(cutToCharacters(*s, field.size));
        return QString();
    case FieldType::Memo:
        if (auto* b = std::get_if<QByteArray>(&value))
            return cutCharacters(*b, field.size);
        return QByteArray();
    default:
        if (auto* n = std::get_if<qint64>(&value))
            return *n;
        return qint64(0);
    }
}

// Binds the fitted value, so stored data never exceeds the declared size. SQLITE_TRANSIENT makes
// SQLite copy the bytes, because each local QByteArray dies at the end of its case.
void TableHandle::bindValue(sqlite3_stmt* stmt, int index, const FieldDef& field,
                            const Value& v) const
{
    const Value fit = fitted(field, v);
    switch (field.type) {
    case FieldType::Text: {
        const QByteArray utf8 = toStoredText(std::get<QString>(fit));
        sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    case FieldType::Memo: {
        const QByteArray& b = std::get<QByteArray>(fit);
        sqlite3_bind_blob(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    case FieldType::Decimal: {
        const QByteArray t = decimalText(std::get<qint64>(fit), field.places);
        sqlite3_bind_text(stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        sqlite3_bind_int64(stmt, index, std::get<qint64>(fit));
    }
}

// Mirrors bindValue type for type. Text is decoded back from its stored bytes, and Decimal text is
// parsed back into units.
Value TableHandle::readValue(sqlite3_stmt* stmt, int col, const FieldDef& f) const
{
    switch (f.type) {
    case FieldType::Text:
        return fromStoredText(
            QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                           sqlite3_column_bytes(stmt, col)));
    case FieldType::Memo: {
        const void* data = sqlite3_column_blob(stmt, col);
        return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(stmt, col));
    }
    case FieldType::Decimal:
        return decimalUnits(
            QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                       sqlite3_column_bytes(stmt, col)),
            f.places);
    default:
        return qint64(sqlite3_column_int64(stmt, col));
    }
}

// Fields come from consecutive columns starting at `first`. Callers pass 1 because column 0 holds
// RECNO.
Row TableHandle::readRow(sqlite3_stmt* stmt, int first) const
{
    Row row;
    row.reserve(m_def.fields.size());
    for (size_t i = 0; i < m_def.fields.size(); ++i)
        row.push_back(readValue(stmt, first + int(i), m_def.fields[i]));
    return row;
}

// The shape must encode everything that changes the built text; otherwise a statement of a
// different shape would be reused. build runs only on the first use of a shape.
const QByteArray& TableHandle::cachedSql(const QByteArray& shape,
                                         const std::function<QByteArray()>& build)
{
    auto it = m_sql.find(shape);
    if (it == m_sql.end())
        it = m_sql.insert(shape, build());
    return *it;
}

// Finds the first record in key order that equals the probe on every part of the key. It sets the
// current record for put and remove but leaves the walk position and the read-ahead queue
// untouched.
int TableHandle::get(int key, const Row& probe, Row& out)
{
    auto lock = Database::operationLock();
    int rc = begin();
    if (rc != NoError)
        return rc;
    const KeyDef& k = m_def.keys[size_t(key)];
    // The text depends only on the key, so the key number alone is the shape.
    const QByteArray& sql = cachedSql("get" + QByteArray::number(key), [&] {
        QByteArray text = "SELECT RECNO, " + sql::fieldList(m_def) + " FROM " +
                          sql::quoted(m_def.label) + " WHERE ";
        for (size_t i = 0; i < k.parts.size(); ++i)
            text += (i ? " AND " : "") + sql::quoted(m_def.fields[size_t(k.parts[i].field)].label) +
                    " = ?" + QByteArray::number(i + 1);
        const QByteArray filter = sql::keyFilter(m_def, k);
        if (!filter.isEmpty())
            text += " AND " + filter;
        return text + sql::orderBy(sql::keyOrder(m_def, k), false) + " LIMIT 1;";
    });
    sqlite3_stmt* stmt = m_db->statement(sql);
    if (!stmt)
        return m_db->lastError();
    for (size_t i = 0; i < k.parts.size(); ++i) {
        const int field = k.parts[i].field;
        bindValue(stmt, int(i) + 1, m_def.fields[size_t(field)], probe[size_t(field)]);
    }
    // The statement is reset on every path so the cached statement can run again.
    const int step = sqlite3_step(stmt);
    if (step == SQLITE_ROW) {
        m_currentRecno = sqlite3_column_int64(stmt, 0);
        m_currentOpen = m_db->openCount();
        out = readRow(stmt, 1);
        sqlite3_reset(stmt);
        return NoError;
    }
    sqlite3_reset(stmt);
    return step == SQLITE_DONE ? RecordNotFound : m_db->mapError(step);
}

// Nothing is read here. An out-of-range `leading` means the whole key: with 3 parts, -1 becomes 3.
// A leading of 0 walks from the key's start. The batch drops back to 4 so a short lookup reads
// little.
int TableHandle::set(int key, const Row& probe, int leading)
{
    const KeyDef& k = m_def.keys[size_t(key)];
    m_key = key;
    m_leading = leading < 0 || leading > int(k.parts.size()) ? int(k.parts.size()) : leading;
    m_probe = probe;
    m_position = m_leading == 0 ? Position::None : Position::KeyStart;
    m_ahead.clear();
    m_batch = 4;
    return NoError;
}

// Key -1 stands for record-number order; setPhysical uses it.
int TableHandle::setToStart(int key)
{
    m_key = key;
    m_leading = 0;
    m_position = Position::None;
    m_ahead.clear();
    m_batch = 4;
    return NoError;
}

int TableHandle::setPhysical()
{
    return setToStart(-1);
}

// Reads the next batch in key order by seeking: with the position at key
// values v1..vk and record number r, the rows after it are those equal on
// v1..vk with a greater record number, then those equal on v1..v(k-1) with a
// greater k-th component, and so on up to those with a greater first one.
// Each step is an equality prefix plus one range, which SQLite answers from
// the index without sorting; row-value ranges on a collated text column are
// not (SQLite 3.15 scans the whole index for them).
int TableHandle::fetch(bool forward)
{
    const bool physical = m_key < 0;
    const KeyDef* k = physical ? nullptr : &m_def.keys[size_t(m_key)];
    const auto parts =
        physical ? std::vector<sql::OrderPart>{{"RECNO", false}} : sql::keyOrder(m_def, *k);
    const int partCount = int(parts.size());
    const QByteArray filter = physical ? QByteArray() : sql::keyFilter(m_def, *k);

    // Bound values for the parts, and the deepest level with its strictness.
    std::vector<std::pair<int, Value>> bounds; // (field or -1 for the record number, value)
    int deepest = -1;
    bool inclusive = false;
    // From a set() start, the bounds are the probe's leading parts. The deepest level is
    // inclusive, so equal records come first. The upper levels then continue beyond the prefix
    // rather than stopping at it.
    if (m_position == Position::KeyStart) {
        for (int i = 0; i < m_leading; ++i) {
            const int field = k->parts[size_t(i)].field;
            bounds.emplace_back(field, m_probe[size_t(field)]);
        }
        deepest = m_leading - 1;
        inclusive = true;
    } else if (m_position == Position::After) {
        if (!physical)
            for (const KeyPart& p : k->parts)
                bounds.emplace_back(p.field, m_lastRow[size_t(p.field)]);
        bounds.emplace_back(-1, Value(m_lastRecno));
        deepest = partCount - 1;
    }

    // These snapshots are what readAheadStillValid later compares against.
    m_aheadStamp = m_db->changeStamp();
    m_aheadLocal = {m_db->openCount(), m_db->writeCount()};
    m_aheadCheckedAt = steadyNanoseconds();
    m_aheadForward = forward;
    for (int level = deepest; level >= -1 && int(m_ahead.size()) < m_batch; --level) {
        // Level -1 would reread from the key's beginning, which lies before the start.
        if (level == -1 && deepest >= 0)
            break; // every level above the start has been read
        const bool orEqual = inclusive && level == deepest;
        // The limit parameter follows the level+1 bound parameters; level -1 binds none, so the
        // limit is ?1.
        const int limitParam = level < 0 ? 1 : level + 2;
        const QByteArray shape = "f" + QByteArray::number(m_key) + "/" + QByteArray::number(level) +
                                 (forward ? "+" : "-") + (orEqual ? "=" : "");
        const QByteArray& sql = cachedSql(shape, [&] {
            QByteArray where;
            if (level >= 0) {
                for (int i = 0; i < level; ++i)
                    where += parts[size_t(i)].column + " = ?" + QByteArray::number(i + 1) + " AND ";
                // A descending part walked forward, or an ascending part walked backward, needs
                // "<" instead of ">".
                const bool up = forward != parts[size_t(level)].descending;
                where += parts[size_t(level)].column + (up ? " >" : " <") + (orEqual ? "=" : "") +
                         " ?" + QByteArray::number(level + 1);
            }
            if (!filter.isEmpty())
                where = where.isEmpty() ? filter : where + " AND " + filter;
            const int first = level < 0 ? 0 : level;
            // Parts before the level are bound equal, so ordering starts at the level's own part;
            // !forward reverses the order for previous().
            const std::vector<sql::OrderPart> rest(parts.begin() + first, parts.end());
            QByteArray text =
                "SELECT RECNO, " + sql::fieldList(m_def) + " FROM " + sql::quoted(m_def.label);
            if (!where.isEmpty())
                text += " WHERE " + where;
            return text + sql::orderBy(rest, !forward) + " LIMIT ?" +
                   QByteArray::number(limitParam) + ";";
        });

        sqlite3_stmt* stmt = m_db->statement(sql);
        if (!stmt) {
            m_ahead.clear();
            return m_db->lastError();
        }
        for (int i = 0; i <= level; ++i) {
            const auto& [field, value] = bounds[size_t(i)];
            if (field < 0)
                sqlite3_bind_int64(stmt, i + 1, std::get<qint64>(value));
            else
                bindValue(stmt, i + 1, m_def.fields[size_t(field)], value);
        }
        // Each level asks only for what is still missing from the batch, and its rows follow the
        // earlier levels' rows in walk order.
        sqlite3_bind_int(stmt, limitParam, m_batch - int(m_ahead.size()));
        int step;
        while ((step = sqlite3_step(stmt)) == SQLITE_ROW)
            m_ahead.push_back({sqlite3_column_int64(stmt, 0), readRow(stmt, 1)});
        sqlite3_reset(stmt);
        if (step != SQLITE_DONE) {
            m_ahead.clear();
            return m_db->mapError(step);
        }
        if (level < 0)
            break;
    }
    // Sequential reads fetch more at a time; a changed file throws it away.
    m_batch = m_batch < 256 ? m_batch * 2 : 256;
    return NoError;
}

// Read-ahead rows are what the file held when they were fetched. This
// thread's own writes and a reopened file are seen at once. Another
// connection's commit is looked for at most every ReadAheadTrustNs: that look
// (a lock, a stat and a deciphered first page) would otherwise cost more
// than reading the row, so a walk may return a row as it was up to that long
// before, as if it had run that much earlier.
bool TableHandle::readAheadStillValid(bool forward)
{
    // A change of direction, a reopen or a write on this thread discards the queue at once.
    // Otherwise the stamp is compared at most once per trust period, and the check time advances
    // only when the stamp is compared.
    if (m_aheadForward != forward ||
        m_aheadLocal != std::pair{m_db->openCount(), m_db->writeCount()})
        return false;
    const qint64 now = steadyNanoseconds();
    if (now - m_aheadCheckedAt < ReadAheadTrustNs)
        return true;
    m_aheadCheckedAt = now;
    return m_aheadStamp == m_db->changeStamp();
}

// Rows are served from the queue and fetched when it is empty. Each row moves the position to just
// after itself, so the next fetch seeks on from the last row returned, not from the last row
// fetched. An empty fetch gives NoMoreRecords.
int TableHandle::read(bool forward, Row& out)
{
    auto lock = Database::operationLock();
    int rc = begin();
    if (rc != NoError)
        return rc;
    // For example, previous() after next() changes direction, so the queued rows are dropped and
    // the fetch seeks backward from the last row returned.
    if (!m_ahead.empty() && !readAheadStillValid(forward))
        m_ahead.clear();
    if (m_ahead.empty()) {
        rc = fetch(forward);
        if (rc != NoError)
            return rc;
        if (m_ahead.empty())
            return NoMoreRecords;
    }
    Fetched f = std::move(m_ahead.front());
    m_ahead.pop_front();
    m_lastRecno = f.recno;
    m_lastRow = f.row;
    m_position = Position::After;
    m_currentRecno = f.recno;
    m_currentOpen = m_db->openCount();
    out = std::move(f.row);
    return NoError;
}

int TableHandle::next(Row& out)
{
    return read(true, out);
}

int TableHandle::previous(Row& out)
{
    return read(false, out);
}

// Parameters follow the compared fields: the leading key parts first, then `matching`. Fields not
// in `wanted` keep their blank fitted values. With nothing wanted, only RECNO is selected and
// `each` gets a blank row for every record. The position and the current record are untouched.
int TableHandle::select(int key, const Row& probe, int leading, const std::vector<int>& matching,
                        const std::vector<int>& wanted, const std::function<void(Row&&)>& each)
{
    auto lock = Database::operationLock();
    int rc = begin();
    if (rc != NoError)
        return rc;
    const KeyDef& k = m_def.keys[size_t(key)];
    if (leading < 0 || leading > int(k.parts.size()))
        leading = int(k.parts.size());
    // The probe's fields that are compared, in parameter order.
    std::vector<int> compared;
    for (int i = 0; i < leading; ++i)
        compared.push_back(k.parts[size_t(i)].field);
    compared.insert(compared.end(), matching.begin(), matching.end());

    // The shape lists the key, the leading count, the matched fields and the wanted fields, since
    // the text depends on all of them.
    QByteArray shape = "s" + QByteArray::number(key) + "/" + QByteArray::number(leading);
    for (const int f : matching)
        shape += "=" + QByteArray::number(f);
    for (const int f : wanted)
        shape += "," + QByteArray::number(f);
    const QByteArray& sql = cachedSql(shape, [&] {
        QByteArray text = "SELECT ";
        for (size_t i = 0; i < wanted.size(); ++i)
            text += (i ? ", " : "") + sql::quoted(m_def.fields[size_t(wanted[i])].label);
        if (wanted.empty())
            text += "RECNO";
        text += " FROM " + sql::quoted(m_def.label);
        // The key's own condition as well: the index answers the read, and a
        // record the key leaves out is left out here too.
        QByteArray where = sql::keyFilter(m_def, k);
        for (size_t i = 0; i < compared.size(); ++i)
            where += (where.isEmpty() ? "" : " AND ") +
                     sql::quoted(m_def.fields[size_t(compared[i])].label) + " = ?" +
                     QByteArray::number(i + 1);
        if (!where.isEmpty())
            text += " WHERE " + where;
        return text + sql::orderBy(sql::keyOrder(m_def, k), false) + ";";
    });
    sqlite3_stmt* stmt = m_db->statement(sql);
    if (!stmt)
        return m_db->lastError();
    for (size_t i = 0; i < compared.size(); ++i) {
        const auto field = size_t(compared[i]);
        bindValue(stmt, int(i) + 1, m_def.fields[field], probe[field]);
    }
    // Fitting an empty Value gives empty text, empty bytes or 0, whichever matches each field's
    // type.
    Row blank;
    blank.reserve(m_def.fields.size());
    for (const FieldDef& f : m_def.fields)
        blank.push_back(fitted(f, Value()));
    int step;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
        Row row = blank;
        for (size_t i = 0; i < wanted.size(); ++i)
            row[size_t(wanted[i])] = readValue(stmt, int(i), m_def.fields[size_t(wanted[i])]);
        each(std::move(row));
    }
    sqlite3_reset(stmt);
    return step == SQLITE_DONE ? int(NoError) : m_db->mapError(step);
}

// Turns on SQLite's secure_delete for this connection, so content deleted from then on is
// overwritten with zeros. The handle only needs a connection; it does not call begin().
int TableHandle::overwriteDeleted()
{
    auto lock = Database::operationLock();
    if (!m_db || !m_db->handle())
        return FileNotFound;
    const int rc =
        sqlite3_exec(m_db->handle(), "PRAGMA secure_delete = ON;", nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? int(NoError) : m_db->mapError(rc);
}

// The text depends on the query's lists and values, so the statement is built every time rather
// than cached. parameter() numbers the placeholders in the order they appear.
int TableHandle::page(const PageQuery& q, const std::function<void(Row&&, qint64)>& each)
{
    auto lock = Database::operationLock();
    int rc = begin();
    if (rc != NoError)
        return rc;
    // A key number outside the definition is refused before any SQL is built.
    if (q.key < 0 || q.key >= int(m_def.keys.size()))
        return InvalidRecordDecl;
    const KeyDef& k = m_def.keys[size_t(q.key)];
    const auto column = [&](int field) { return sql::quoted(m_def.fields[size_t(field)].label); };

    // The text and the values bound to it, in order.
    struct Bound
    {
        int field; // -1: the record number, -2: a needle
        Value value;
    };
    std::vector<Bound> bound;
    const auto parameter = [&](int field, Value value) {
        bound.push_back({field, std::move(value)});
        return "?" + QByteArray::number(qsizetype(bound.size()));
    };
    QByteArrayList where;
    if (const QByteArray filter = sql::keyFilter(m_def, k); !filter.isEmpty())
        where << filter;
    for (const auto& [field, value] : q.equal)
        where << column(field) + " = " + parameter(field, value);
    for (const auto& [field, value] : q.notEqual)
        where << column(field) + " <> " + parameter(field, value);
    for (const auto& [field, needles] : q.containsAny) {
        // An empty needle list adds no condition rather than matching nothing.
        if (needles.isEmpty())
            continue;
        QByteArray call = "PWCONTAINS(" + column(field);
        for (const QString& needle : needles)
            call += ", " + parameter(-2, needle);
        where << call + ") = 1";
    }
    const std::vector<sql::OrderPart> order = sql::keyOrder(m_def, k);
    // The conditions are ORed, one per position in the order. For order A, B, RECNO and the point
    // (a, b, r): (A>a) OR (A=a AND B>b) OR (A=a AND B=b AND RECNO>r). A descending part uses "<".
    if (q.hasAfter) {
        // After the record in key order: equal on the parts before one
        // part, beyond it on that one.
        QByteArrayList either;
        for (size_t i = 0; i < order.size(); ++i) {
            QByteArrayList all;
            for (size_t j = 0; j <= i; ++j) {
                // The position just past the key's parts is the record number, the order's last
                // part.
                const bool recno = j == k.parts.size();
                const int field = recno ? -1 : k.parts[j].field;
                const Value value = recno ? Value(q.afterRecno) : q.after[size_t(field)];
                const QByteArray op = j < i ? " = " : (order[j].descending ? " < " : " > ");
                all << order[j].column + op + parameter(field, value);
            }
            either << "(" + all.join(" AND ") + ")";
        }
        where << "(" + either.join(" OR ") + ")";
    }
    QByteArray text = "SELECT RECNO";
    for (const int f : q.wanted)
        text += ", " + column(f);
    text += " FROM " + sql::quoted(m_def.label);
    if (!where.isEmpty())
        text += " WHERE " + where.join(" AND ");
    text += sql::orderBy(order, false);
    // A limit of zero or less leaves the page unbounded.
    if (q.limit > 0)
        text += " LIMIT " + QByteArray::number(q.limit);
    text += ";";

    sqlite3_stmt* stmt = m_db->statement(text);
    if (!stmt)
        return m_db->lastError();
    for (size_t i = 0; i < bound.size(); ++i) {
        const Bound& b = bound[i];
        // Field values are fitted like stored data. The record number is bound as an integer.
        // Needles are bound as plain UTF-8 and are not cut to the field's size.
        if (b.field >= 0) {
            bindValue(stmt, int(i) + 1, m_def.fields[size_t(b.field)], b.value);
        } else if (b.field == -1) {
            sqlite3_bind_int64(stmt, int(i) + 1, std::get<qint64>(b.value));
        } else {
            const QByteArray utf8 = std::get<QString>(b.value).toUtf8();
            sqlite3_bind_text(stmt, int(i) + 1, utf8.constData(), int(utf8.size()),
                              SQLITE_TRANSIENT);
        }
    }
    Row blank;
    blank.reserve(m_def.fields.size());
    for (const FieldDef& f : m_def.fields)
        blank.push_back(fitted(f, Value()));
    int step;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
        Row row = blank;
        // Wanted columns start at 1 because column 0 is RECNO.
        for (size_t i = 0; i < q.wanted.size(); ++i)
            row[size_t(q.wanted[i])] =
                readValue(stmt, int(i) + 1, m_def.fields[size_t(q.wanted[i])]);
        each(std::move(row), sqlite3_column_int64(stmt, 0));
    }
    sqlite3_reset(stmt);
    return step == SQLITE_DONE ? int(NoError) : m_db->mapError(step);
}

// Fields bind to ?1..?n; a positive recno binds to ?n+1 for put's WHERE clause. The write is noted
// whether or not the step succeeded.
int TableHandle::writeRow(const QByteArray& sql, const Row& row, qint64 recno)
{
    sqlite3_stmt* stmt = m_db->statement(sql);
    if (!stmt)
        return m_db->lastError();
    for (size_t i = 0; i < m_def.fields.size(); ++i)
        bindValue(stmt, int(i) + 1, m_def.fields[i], row[i]);
    if (recno > 0)
        sqlite3_bind_int64(stmt, int(m_def.fields.size()) + 1, recno);
    const int step = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    m_db->noteWrite();
    return step == SQLITE_DONE ? NoError : m_db->mapError(step);
}

// After a successful insert the caller's row is replaced by its fitted values, so Table::add
// copies back exactly what was stored; "abc  " comes back as "abc". The new rowid becomes the
// current record.
int TableHandle::add(Row& row)
{
    auto lock = Database::operationLock();
    int rc = begin();
    if (rc != NoError)
        return rc;
    const QByteArray& sql = cachedSql("add", [&] {
        QByteArray text =
            "INSERT INTO " + sql::quoted(m_def.label) + " (" + sql::fieldList(m_def) + ") VALUES (";
        for (size_t i = 0; i < m_def.fields.size(); ++i)
            text += i ? ", ?" : "?";
        return text + ");";
    });
    rc = writeRow(sql, row, 0);
    if (rc != NoError)
        return rc;
    for (size_t i = 0; i < m_def.fields.size(); ++i)
        row[i] = fitted(m_def.fields[i], row[i]);
    m_currentRecno = sqlite3_last_insert_rowid(m_db->handle());
    m_currentOpen = m_db->openCount();
    return NoError;
}

// Rewrites the current record by RECNO. If the record was deleted in the meantime, no row changes
// and the result is NoMoreRecords.
int TableHandle::put(const Row& row)
{
    auto lock = Database::operationLock();
    int rc = begin();
    if (rc != NoError)
        return rc;
    // A record read before the file was replaced is not in the new file.
    if (m_currentRecno <= 0 || m_currentOpen != m_db->openCount())
        return NoMoreRecords;
    const QByteArray& sql = cachedSql("put", [&] {
        QByteArray text = "UPDATE " + sql::quoted(m_def.label) + " SET ";
        for (size_t i = 0; i < m_def.fields.size(); ++i)
            text += (i ? ", " : "") + sql::quoted(m_def.fields[i].label) + " = ?" +
                    QByteArray::number(i + 1);
        return text + " WHERE RECNO = ?" + QByteArray::number(m_def.fields.size() + 1) + ";";
    });
    rc = writeRow(sql, row, m_currentRecno);
    if (rc == NoError && sqlite3_changes(m_db->handle()) == 0)
        return NoMoreRecords;
    return rc;
}

// Everything runs in one batch: the old stored values are read, the record is rewritten, and then
// every cascading relation's children that hold the old link values get the new ones. The batch is
// flushed on success and discarded on any failure. For a pair (0, 3) where field 0 changes from
// "A" to "B", the child gets SET field3 = "B" WHERE field3 = "A".
int TableHandle::putRelated(const Row& row)
{
    if (m_def.relations.empty())
        return put(row);
    int rc;
    {
        // put takes the operation lock itself, so here the lock is held only inside short scopes
        // and put is called outside them.
        auto lock = Database::operationLock();
        rc = begin();
    }
    if (rc != NoError)
        return rc;
    if (m_currentRecno <= 0 || m_currentOpen != m_db->openCount())
        return NoMoreRecords;
    rc = m_db->beginBatch();
    if (rc != NoError)
        return rc;

    // The link values as stored before this rewrite.
    Row old;
    {
        auto lock = Database::operationLock();
        const QByteArray sql = "SELECT RECNO, " + sql::fieldList(m_def) + " FROM " +
                               sql::quoted(m_def.label) + " WHERE RECNO = ?1;";
        sqlite3_stmt* stmt = m_db->statement(sql);
        if (!stmt) {
            rc = m_db->lastError();
        } else {
            sqlite3_bind_int64(stmt, 1, m_currentRecno);
            const int step = sqlite3_step(stmt);
            if (step == SQLITE_ROW)
                old = readRow(stmt, 1);
            else
                rc = step == SQLITE_DONE ? NoMoreRecords : m_db->mapError(step);
            sqlite3_reset(stmt);
        }
    }
    if (rc == NoError)
        rc = put(row);
    if (rc == NoError) {
        auto lock = Database::operationLock();
        for (const RelationDef& rel : m_def.relations) {
            if (!rel.cascadeOnUpdate || !rel.childDef)
                continue;
            const TableDef& child = rel.childDef();
            rc = m_db->ensureTable(child, true);
            if (rc != NoError)
                break;
            QByteArray sql = "UPDATE " + sql::quoted(child.label) + " SET ";
            const size_t n = rel.fieldPairs.size();
            for (size_t i = 0; i < n; ++i)
                sql += (i ? ", " : "") +
                       sql::quoted(child.fields[size_t(rel.fieldPairs[i].second)].label) + " = ?" +
                       QByteArray::number(i + 1);
            sql += " WHERE ";
            for (size_t i = 0; i < n; ++i)
                sql += (i ? " AND " : "") +
                       sql::quoted(child.fields[size_t(rel.fieldPairs[i].second)].label) + " = ?" +
                       QByteArray::number(n + i + 1);
            sql += ";";
            sqlite3_stmt* stmt = m_db->statement(sql);
            if (!stmt) {
                rc = m_db->lastError();
                break;
            }
            for (size_t i = 0; i < n; ++i) {
                const auto [parentField, childField] = rel.fieldPairs[i];
                const FieldDef& cf = child.fields[size_t(childField)];
                // Both the new and the old value are bound with the child's field definition, so
                // they are fitted to the child's type and size.
                bindValue(stmt, int(i) + 1, cf, row[size_t(parentField)]);
                bindValue(stmt, int(n + i) + 1, cf, old[size_t(parentField)]);
            }
            const int step = sqlite3_step(stmt);
            sqlite3_reset(stmt);
            m_db->noteWrite();
            if (step != SQLITE_DONE) {
                rc = m_db->mapError(step);
                break;
            }
        }
    }
    if (rc == NoError)
        return m_db->flush();
    m_db->discardBatch();
    return rc;
}

// The current record is cleared, so a second remove gives NoMoreRecords. The walk position is
// kept, so next() continues after the removed record's key values.
int TableHandle::remove()
{
    auto lock = Database::operationLock();
    int rc = begin();
    if (rc != NoError)
        return rc;
    if (m_currentRecno <= 0 || m_currentOpen != m_db->openCount())
        return NoMoreRecords;
    sqlite3_stmt* stmt =
        m_db->statement("DELETE FROM " + sql::quoted(m_def.label) + " WHERE RECNO = ?1;");
    if (!stmt)
        return m_db->lastError();
    sqlite3_bind_int64(stmt, 1, m_currentRecno);
    const int step = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    m_db->noteWrite();
    if (step != SQLITE_DONE)
        return m_db->mapError(step);
    const bool gone = sqlite3_changes(m_db->handle()) > 0;
    m_currentRecno = 0;
    return gone ? NoError : NoMoreRecords;
}

// Gives 0 when the table cannot be used.
quint64 TableHandle::changeStamp()
{
    auto lock = Database::operationLock();
    if (begin() != NoError)
        return 0;
    return m_db->changeStamp();
}

// out is zeroed first so it reads 0 on any failure. The count covers the whole table, not just the
// records a key lets through.
int TableHandle::count(qint64& out)
{
    auto lock = Database::operationLock();
    out = 0;
    int rc = begin();
    if (rc != NoError)
        return rc;
    sqlite3_stmt* stmt = m_db->statement("SELECT count(*) FROM " + sql::quoted(m_def.label) + ";");
    if (!stmt)
        return m_db->lastError();
    const int step = sqlite3_step(stmt);
    if (step == SQLITE_ROW)
        out = sqlite3_column_int64(stmt, 0);
    sqlite3_reset(stmt);
    return step == SQLITE_ROW ? NoError : m_db->mapError(step);
}

int TableHandle::beginBatch()
{
    auto lock = Database::operationLock();
    int rc = begin();
    return rc == NoError ? m_db->beginBatch() : rc;
}

// flush and discardBatch need only a connection, not a prepared table.
int TableHandle::flush()
{
    auto lock = Database::operationLock();
    return m_db ? m_db->flush() : int(FileNotFound);
}

int TableHandle::discardBatch()
{
    auto lock = Database::operationLock();
    return m_db ? m_db->discardBatch() : int(FileNotFound);
}

// The write is noted before the REINDEX runs, so queued read-ahead rows are dropped on the next
// read.
int TableHandle::rebuildKeys()
{
    auto lock = Database::operationLock();
    int rc = begin();
    if (rc != NoError)
        return rc;
    const QByteArray sql = "REINDEX " + sql::quoted(m_def.label) + ";";
    m_db->noteWrite();
    return m_db->exec(sql.constData());
}

} // namespace pinwell::store
