/*
 * Walks a table in key order in chunks, each read by fresh statements. The first chunk runs level
 * -1 from the range's start. Later chunks run levels from the deepest part up to m_leading; each
 * level holds earlier parts equal to the last record and puts its own part strictly past it.
 * runLevel keeps each row's key values in m_last so that bindKeyValue can bind them next time, and
 * it stops early when take refuses or a writer waits.
 */
#include "platform/store/KeyScan.h"

#include "platform/store/SqlText.h"
#include "platform/store/StoredText.h"
#include "platform/store/YieldingVfs.h"

#include <sqlite3.h>

namespace pinwell::store {

namespace {
bool isTextLike(FieldType type)
{
    return type == FieldType::Text || type == FieldType::Decimal || type == FieldType::Memo;
}
} // namespace

KeyScan::KeyScan(std::shared_ptr<Database> db, const TableDef& def, int key,
                 std::vector<int> columns, bool backward)
    : m_db(std::move(db)), m_def(def), m_key(key), m_columns(std::move(columns)),
      m_backward(backward)
{
    if (m_key >= 0) {
        const KeyDef& k = m_def.keys[size_t(m_key)];
        for (const KeyPart& p : k.parts)
            m_keyFields.push_back(p.field);
        for (const sql::OrderPart& p : sql::keyOrder(m_def, k)) {
            m_partColumns.push_back(p.column);
            m_partDescending.push_back(p.descending);
        }
        m_filter = sql::keyFilter(m_def, k);
    } else {
        m_partColumns.push_back("RECNO");
        m_partDescending.push_back(false);
    }
    // A final -1 field stands for the record number part, so m_keyFields lines up index for index
    // with m_partColumns, which always ends with RECNO.
    m_keyFields.push_back(-1);
    // Baseline for the interrupt check in runLevel; restart takes it afresh.
    m_interruptsAtStart = m_db->interruptCount();
}

KeyScan::~KeyScan() = default;

void KeyScan::setRange(const Row& probe, int leading)
{
    m_probe = probe;
    // leading is clamped to the key parts without the record number: a two-part key allows 0 to 2,
    // and physical order always uses 0.
    m_leading = m_key < 0 ? 0 : std::clamp(leading, 0, int(m_keyFields.size()) - 1);
    restart();
}

void KeyScan::restart()
{
    m_interruptsAtStart = m_db->interruptCount();
    m_started = false;
    m_done = false;
    // With m_started false and m_last empty, the next chunk binds the probe and reads from the
    // range's start.
    m_last.clear();
}

qint64 KeyScan::Record::recno() const
{
    return sqlite3_column_int64(m_stmt, 0);
}

qint64 KeyScan::Record::number(int i) const
{
    // The asked-for columns follow RECNO and the key columns, so m_first is their offset in the
    // row.
    return sqlite3_column_int64(m_stmt, m_first + i);
}

QByteArrayView KeyScan::Record::bytes(int i) const
{
    const void* data = sqlite3_column_blob(m_stmt, m_first + i);
    return QByteArrayView(static_cast<const char*>(data),
                          sqlite3_column_bytes(m_stmt, m_first + i));
}

QString KeyScan::Record::text(int i) const
{
    return fromStoredText(bytes(i));
}

// The statement for one level of the seek (as TableHandle::fetch does it):
// the parts before `level` equal to the last record's (or the range's), the
// part at `level` after it; level -1 reads the range from its start.
QByteArray KeyScan::levelSql(int level)
{
    // For a key (A, B) plus RECNO, going forwards with B ascending, level 1 gives A = ?1 AND B >
    // ?2, ordered by B then RECNO, with LIMIT ?3.
    const int parts = int(m_partColumns.size());
    QByteArray where;
    int param = 1;
    const int equalParts = level < 0 ? m_leading : level;
    for (int i = 0; i < equalParts; ++i)
        where += m_partColumns[size_t(i)] + " = ?" + QByteArray::number(param++) + " AND ";
    if (level >= 0) {
        // Forwards on an ascending part, or backwards on a descending one, the next records hold
        // greater values, hence >.
        const bool up = m_backward == m_partDescending[size_t(level)];
        where += m_partColumns[size_t(level)] + (up ? " > ?" : " < ?") +
                 QByteArray::number(param++) + " AND ";
    }
    where += m_filter.isEmpty() ? QByteArray("1") : m_filter;

    QByteArray text = "SELECT RECNO";
    for (int i = 0; i + 1 < parts; ++i)
        text += ", " + m_partColumns[size_t(i)];
    for (const int c : m_columns)
        text += ", " + sql::quoted(m_def.fields[size_t(c)].label);
    text += " FROM " + sql::quoted(m_def.label) + " WHERE " + where;
    // Level -1 orders from the first part the range leaves free; a level orders from its own part,
    // since the parts before it are equal.
    const int first = level < 0 ? equalParts : level;
    std::vector<sql::OrderPart> order;
    for (int i = first; i < parts; ++i)
        order.push_back({m_partColumns[size_t(i)], m_partDescending[size_t(i)]});
    return text + sql::orderBy(order, m_backward) + " LIMIT ?" + QByteArray::number(param) + ";";
}

void KeyScan::bindKeyValue(sqlite3_stmt* stmt, int index, int part, const Row* probe) const
{
    const int field = m_keyFields[size_t(part)];
    // Before the first record the probe's values are bound, fitted to each field by
    // TableHandle::fitted and texts put in stored form.
    if (probe) {
        const Value fit = TableHandle::fitted(m_def.fields[size_t(field)], (*probe)[size_t(field)]);
        if (const auto* s = std::get_if<QString>(&fit)) {
            const QByteArray utf8 = toStoredText(*s);
            sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        } else if (const auto* n = std::get_if<qint64>(&fit)) {
            sqlite3_bind_int64(stmt, index, *n);
        }
        return;
    }
    const auto& [number, bytes] = m_last[size_t(part)];
    // Text-like parts bind the stored bytes as text, so the comparison uses the column's
    // collation; numbers and the record number part (field -1) bind as integers.
    if (field >= 0 && isTextLike(m_def.fields[size_t(field)].type))
        sqlite3_bind_text(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_int64(stmt, index, number);
}

int KeyScan::runLevel(int level, int limit, int* taken,
                      const std::function<bool(const Record&)>& take, bool* stopped)
{
    sqlite3_stmt* stmt = m_db->statement(levelSql(level));
    if (!stmt)
        return m_db->lastError();
    int param = 1;
    const int equalParts = level < 0 ? m_leading : level;
    for (int i = 0; i < equalParts; ++i)
        bindKeyValue(stmt, param++, i, m_started ? nullptr : &m_probe);
    if (level >= 0)
        bindKeyValue(stmt, param++, level, m_started ? nullptr : &m_probe);
    // The limit is what the earlier levels left of the chunk.
    sqlite3_bind_int(stmt, param, limit - *taken);

    const int keyColumns = int(m_partColumns.size()) - 1;
    Record record;
    record.m_stmt = stmt;
    record.m_first = 1 + keyColumns;
    int step;
    {
        // Once the connection has been interrupted its owner is stopping:
        // no waiting for writers then.
        ReaderTurn turn(m_db->handle(),
                        [&] { return m_db->interruptCount() != m_interruptsAtStart; });
        while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
            m_last.resize(m_partColumns.size());
            for (int i = 0; i < keyColumns; ++i) {
                const int field = m_keyFields[size_t(i)];
                if (isTextLike(m_def.fields[size_t(field)].type)) {
                    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, 1 + i));
                    m_last[size_t(i)] = {0, QByteArray(data, sqlite3_column_bytes(stmt, 1 + i))};
                } else {
                    m_last[size_t(i)] = {sqlite3_column_int64(stmt, 1 + i), {}};
                }
            }
            m_last.back() = {sqlite3_column_int64(stmt, 0), {}};
            m_started = true;
            ++*taken;
            // The record has already been counted and handed over, so it stays the last one and
            // the next chunk resumes after it.
            if (!take(record) || turn.writerWaiting()) {
                *stopped = true;
                break;
            }
        }
        sqlite3_reset(stmt);
    }
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        return m_db->mapError(step);
    return NoError;
}

int KeyScan::readChunk(int limit, const std::function<bool(const Record&)>& take, bool* atEnd)
{
    *atEnd = false;
    if (m_done) {
        *atEnd = true;
        return NoError;
    }
    auto lock = Database::operationLock();
    int rc = m_db->ensureOpen(false);
    if (rc == NoError)
        rc = m_db->ensureTable(m_def, true);
    if (rc != NoError)
        return rc;

    int taken = 0;
    bool stopped = false;
    if (!m_started) {
        // The range from its start: the leading parts equal to the probe's.
        rc = runLevel(-1, limit, &taken, take, &stopped);
        if (rc != NoError)
            return rc;
        // Fewer than limit records with no early stop means the range is used up.
        if (!stopped && taken < limit)
            m_done = true;
    } else {
        // After the last record: equal on the first parts and past it in the
        // next, from the deepest part up to the end of the range.
        const int deepest = int(m_partColumns.size()) - 1;
        // Key (A, B) plus RECNO with leading 0: levels 2, 1 and 0 read the same A and B past the
        // last RECNO, then the same A past B, then past A, until the chunk fills.
        for (int level = deepest; level >= m_leading && !stopped && taken < limit; --level) {
            rc = runLevel(level, limit, &taken, take, &stopped);
            if (rc != NoError)
                return rc;
            // Only the outermost level running short proves the end; a deeper level running short
            // just moves up one part.
            if (!stopped && taken < limit && level == m_leading)
                m_done = true;
        }
    }
    *atEnd = m_done;
    return NoError;
}

} // namespace pinwell::store
