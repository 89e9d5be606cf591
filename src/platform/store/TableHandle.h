#pragma once

#include "platform/store/Database.h"
#include "platform/store/TableDef.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace pinwell::store {

// A field value as the store moves it: numbers (decimals scaled by their
// places), texts, and memo bytes.
using Value = std::variant<qint64, QString, QByteArray>;
using Row = std::vector<Value>;

// One window's handle on one table: its own position and current record,
// sharing the thread's connection to the file. Every operation returns a
// StoreError code.
class TableHandle
{
public:
    TableHandle(const TableDef& def, QString directory);
    ~TableHandle();
    TableHandle(const TableHandle&) = delete;
    TableHandle& operator=(const TableHandle&) = delete;

    const TableDef& definition() const { return m_def; }
    QString filePath() const;

    // Opens shared; the file and the table are made when missing.
    [[nodiscard]] int open();
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // Empties the table (drops and makes it anew with all keys).
    [[nodiscard]] int create();
    [[nodiscard]] int removeTable();

    // Fetches the first record whose key equals the row's key fields.
    [[nodiscard]] int get(int key, const Row& probe, Row& out);
    // Positions before the first record whose first `leading` key components
    // are not less than the probe's (in key order): next() reads from there;
    // previous() reads from the last record not greater than them.
    [[nodiscard]] int set(int key, const Row& probe, int leading = -1);
    // Positions at the start (next) or end (previous) of the key order.
    [[nodiscard]] int setToStart(int key);
    // Physical (insertion) order from the start or end.
    [[nodiscard]] int setPhysical();
    [[nodiscard]] int next(Row& out);
    [[nodiscard]] int previous(Row& out);

    // One filtered read in key order: the records whose first `leading`
    // components of `key` and whose `matching` fields equal the probe's, in
    // the order of the key, with only the `wanted` fields read (the others
    // hold blanks and zeros). One statement and one snapshot of the file; the
    // handle's position and current record are left as they were. For a walk
    // that would read every record of a range to keep a few of them, or only
    // a few small fields of each. `each` gets the rows one by one while the
    // read runs, and must not use the store.
    [[nodiscard]] int select(int key, const Row& probe, int leading,
                             const std::vector<int>& matching, const std::vector<int>& wanted,
                             const std::function<void(Row&&)>& each);

    // A page of a filtered read in key order, for lists too long to read
    // whole: the records whose `equal` fields equal and whose `notEqual`
    // fields differ from the values given, whose text holds (upper-cased,
    // whole Unicode) one needle of every `containsAny` group, after the
    // record `after` (its key fields and record number) when one is given,
    // at most `limit` of them (0: all). `each` gets the `wanted` fields (the
    // others blank) and the record number, and must not use the store.
    struct PageQuery
    {
        int key = 0;
        std::vector<std::pair<int, Value>> equal;
        std::vector<std::pair<int, Value>> notEqual;
        // Needles are compared as given: upper-case them (QString::toUpper).
        std::vector<std::pair<int, QStringList>> containsAny;
        bool hasAfter = false;
        Row after;
        qint64 afterRecno = 0;
        int limit = 0;
        std::vector<int> wanted;
    };
    [[nodiscard]] int page(const PageQuery& query,
                           const std::function<void(Row&&, qint64 recno)>& each);

    [[nodiscard]] int add(Row& row);
    [[nodiscard]] int put(const Row& row);
    // Rewrites the current record and carries changed link fields into the
    // child records of every relation declared on this table.
    [[nodiscard]] int putRelated(const Row& row);
    [[nodiscard]] int remove();
    [[nodiscard]] int count(qint64& out);

    // Deleted records are overwritten in the file, not merely freed (for a
    // file whose text must not linger once deleted). For the connection of
    // this thread to the file; the table must be open.
    [[nodiscard]] int overwriteDeleted();

    [[nodiscard]] int beginBatch();
    [[nodiscard]] int flush();
    // Ends the batch begun with beginBatch, dropping every write made in it.
    int discardBatch();
    [[nodiscard]] int rebuildKeys();

    // A number that changes whenever the table's file may have changed since
    // it was last taken: a write through this thread's connection, another
    // connection's commit, the file replaced on disk. 0 when the file cannot
    // be opened.
    quint64 changeStamp();

    bool hasCurrent() const { return m_currentRecno > 0; }
    qint64 currentRecordNumber() const { return m_currentRecno; }

    // Cuts texts and memos to their declared sizes without splitting a
    // character, and drops trailing blanks of texts.
    static Value fitted(const FieldDef& field, const Value& value);

private:
    enum class Position { None, KeyStart, KeyEnd, After };
    int begin();
    int dropAndMaybeCreate(bool makeAnew);
    int read(bool forward, Row& out);
    bool readAheadStillValid(bool forward);
    static constexpr qint64 ReadAheadTrustNs = 2'000'000;
    int fetch(bool forward);
    void bindValue(sqlite3_stmt* stmt, int index, const FieldDef& field, const Value& v) const;
    Row readRow(sqlite3_stmt* stmt, int firstColumn) const;
    Value readValue(sqlite3_stmt* stmt, int column, const FieldDef& field) const;
    int writeRow(const QByteArray& sql, const Row& row, qint64 recno);

    // SQL texts are built once per handle and shape of query.
    const QByteArray& cachedSql(const QByteArray& shape, const std::function<QByteArray()>& build);
    QHash<QByteArray, QByteArray> m_sql;

    const TableDef& m_def;
    QString m_directory;
    std::shared_ptr<Database> m_db;

    int m_key = -1; // -1: physical order
    Position m_position = Position::None;
    Row m_probe;
    int m_leading = 0;
    Row m_lastRow;
    qint64 m_lastRecno = 0;

    qint64 m_currentRecno = 0;
    quint64 m_currentOpen = 0;

    struct Fetched
    {
        qint64 recno;
        Row row;
    };
    std::deque<Fetched> m_ahead;
    bool m_aheadForward = true;
    quint64 m_aheadStamp = 0;
    // This thread's own changes and reopenings, checked at every read.
    std::pair<quint64, quint64> m_aheadLocal;
    // When other connections' commits were last looked for (steady clock, ns).
    qint64 m_aheadCheckedAt = 0;
    int m_batch = 4;
};

} // namespace pinwell::store
