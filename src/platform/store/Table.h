#pragma once

#include "platform/store/Decimal.h"
#include "platform/store/TableHandle.h"

#include <type_traits>

namespace pinwell::store {

// A typed handle on one table with its own record buffer `rec`. R is a
// record type with a static definition() and a static fields(self, f) that
// hands every member to f in declaration order.
//
//   Table<Sticky> sti(dataDir);
//   sti.open();
//   sti.rec.ENTRYPER = "ABC";
//   sti.set(Sticky::ENTRY_KEY, 1);
//   while (sti.next() == 0 && ...) { ... }
template <class R>
class Table {
public:
    explicit Table(QString directory) : m_handle(R::definition(), std::move(directory)) {}

    R rec;

    int open() { return m_handle.open(); }
    void close() { m_handle.close(); }
    bool isOpen() const { return m_handle.isOpen(); }
    int create() { return m_handle.create(); }
    int removeTable() { return m_handle.removeTable(); }
    void clear() { rec = R{}; }

    int get(int key) { return read([&](Row& out) { return m_handle.get(key, toRow(rec), out); }); }
    int set(int key, int leading = -1) { return m_handle.set(key, toRow(rec), leading); }
    int setToStart(int key) { return m_handle.setToStart(key); }
    int setPhysical() { return m_handle.setPhysical(); }
    int next() { return read([&](Row& out) { return m_handle.next(out); }); }
    int previous() { return read([&](Row& out) { return m_handle.previous(out); }); }

    int add()
    {
        Row row = toRow(rec);
        const int rc = m_handle.add(row);
        if (rc == NoError)
            fromRow(row, rec);
        return rc;
    }
    int put() { return m_handle.put(toRow(rec)); }
    int putRelated() { return m_handle.putRelated(toRow(rec)); }
    int remove() { return m_handle.remove(); }
    int count(qint64& out) { return m_handle.count(out); }
    int beginBatch() { return m_handle.beginBatch(); }
    int flush() { return m_handle.flush(); }
    int rebuildKeys() { return m_handle.rebuildKeys(); }
    QString filePath() const { return m_handle.filePath(); }
    TableHandle& handle() { return m_handle; }

    static Row toRow(const R& r)
    {
        Row row;
        row.reserve(R::definition().fields.size());
        R::fields(r, [&](const auto& member) { row.push_back(toValue(member)); });
        return row;
    }
    static void fromRow(const Row& row, R& r)
    {
        size_t i = 0;
        R::fields(r, [&](auto& member) { fromValue(row[i++], member); });
    }

private:
    template <class F>
    int read(F&& op)
    {
        Row out;
        const int rc = op(out);
        if (rc == NoError)
            fromRow(out, rec);
        return rc;
    }

    static Value toValue(const QString& s) { return s; }
    static Value toValue(const QByteArray& b) { return b; }
    template <int P>
    static Value toValue(const Decimal<P>& d)
    {
        return d.units;
    }
    template <class N, class = std::enable_if_t<std::is_integral_v<N>>>
    static Value toValue(N n)
    {
        return qint64(n);
    }

    static void fromValue(const Value& v, QString& s) { s = std::get<QString>(v); }
    static void fromValue(const Value& v, QByteArray& b) { b = std::get<QByteArray>(v); }
    template <int P>
    static void fromValue(const Value& v, Decimal<P>& d)
    {
        d.units = std::get<qint64>(v);
    }
    template <class N, class = std::enable_if_t<std::is_integral_v<N>>>
    static void fromValue(const Value& v, N& n)
    {
        n = static_cast<N>(std::get<qint64>(v));
    }

    TableHandle m_handle;
};

} // namespace pinwell::store
