#pragma once

#include "platform/store/TableHandle.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3_stmt;

namespace pinwell::store {

// Reads chosen columns of a table in the order of one of its keys (or in
// physical order), forwards or backwards, a chunk at a time. Each chunk is
// read by statements of its own, so no read transaction outlives it: the
// next chunk resumes after the key values and record number of the last
// record read, whatever was written in between. A chunk also ends early,
// after the record being read, when a writer of this process waits for the
// file (see YieldingVfs.h). Meant for long walks on a worker's connection
// that must never hold up the windows' saves.
class KeyScan
{
public:
    // key: an index into def.keys, or -1 for physical order. columns: the
    // fields to read, by index into def.fields.
    KeyScan(std::shared_ptr<Database> db, const TableDef& def, int key, std::vector<int> columns,
            bool backward = false);
    ~KeyScan();
    KeyScan(const KeyScan&) = delete;
    KeyScan& operator=(const KeyScan&) = delete;

    // Only the records whose first `leading` key components equal the
    // probe's, compared as the key compares them. Starts again.
    void setRange(const Row& probe, int leading);
    // Back to the first record of the range.
    void restart();

    // The record being read; valid only inside the callback of readChunk.
    class Record
    {
    public:
        qint64 recno() const;
        // Column i of the columns asked for: a number, or the stored bytes
        // of a text (UTF-8, no trailing blanks) or memo.
        qint64 number(int i) const;
        QByteArrayView bytes(int i) const;
        QString text(int i) const;

    private:
        friend class KeyScan;
        sqlite3_stmt* m_stmt = nullptr;
        int m_first = 0;
    };

    // Reads at most `limit` records after the last one read and hands each to
    // `take`; `take` returning false ends the chunk after that record. NoError
    // with *atEnd true once the range has been read to its end; otherwise the
    // store's error code (an interrupted statement gives FileSystemError).
    int readChunk(int limit, const std::function<bool(const Record&)>& take, bool* atEnd);

private:
    int runLevel(int level, int limit, int* taken, const std::function<bool(const Record&)>& take,
                 bool* stopped);
    QByteArray levelSql(int level);
    void bindKeyValue(sqlite3_stmt* stmt, int index, int part, const Row* probe) const;

    std::shared_ptr<Database> m_db;
    const TableDef& m_def;
    int m_key;
    std::vector<int> m_columns;
    bool m_backward;
    std::vector<int> m_keyFields; // fields of the key parts, -1 for the record number
    std::vector<QByteArray> m_partColumns;
    std::vector<bool> m_partDescending;
    QByteArray m_filter;

    Row m_probe;
    int m_leading = 0;
    bool m_started = false;
    bool m_done = false;
    quint64 m_interruptsAtStart = 0;
    // The last record read: its key values (bytes for texts) and number.
    std::vector<std::pair<qint64, QByteArray>> m_last;
};

} // namespace pinwell::store
