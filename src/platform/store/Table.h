#pragma once

#include "platform/store/Decimal.h"
#include "platform/store/StoreError.h"
#include "platform/store/TableHandle.h"

#include <type_traits>
#include <utility>
#include <vector>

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
template <class R> class Table
{
public:
    explicit Table(QString directory) : m_handle(R::definition(), std::move(directory)) {}

    R rec;

    [[nodiscard]] StoreError open() { return StoreError(m_handle.open()); }
    void close() { m_handle.close(); }
    bool isOpen() const { return m_handle.isOpen(); }
    [[nodiscard]] StoreError create() { return StoreError(m_handle.create()); }
    [[nodiscard]] StoreError removeTable() { return StoreError(m_handle.removeTable()); }
    void clear() { rec = R{}; }

    [[nodiscard]] StoreError get(int key)
    {
        return StoreError(read([&](Row& out) { return m_handle.get(key, toRow(rec), out); }));
    }
    [[nodiscard]] StoreError set(int key, int leading = -1)
    {
        return StoreError(m_handle.set(key, toRow(rec), leading));
    }
    [[nodiscard]] StoreError setToStart(int key) { return StoreError(m_handle.setToStart(key)); }
    [[nodiscard]] StoreError setPhysical() { return StoreError(m_handle.setPhysical()); }
    [[nodiscard]] StoreError next()
    {
        return StoreError(read([&](Row& out) { return m_handle.next(out); }));
    }
    [[nodiscard]] StoreError previous()
    {
        return StoreError(read([&](Row& out) { return m_handle.previous(out); }));
    }

    // The records whose first `leading` fields of `key` and whose `matching`
    // fields equal rec's, in key order, each with only the `wanted` fields
    // read (the rest as R{} has them); see TableHandle::select. rec and the
    // position are left alone. Fields are numbered as in the definition.
    // `each` gets the records one by one and must not use the store; on an
    // error it may have had some.
    template <class F>
    [[nodiscard]] StoreError select(int key, int leading, const std::vector<int>& matching,
                                    const std::vector<int>& wanted, F&& each)
    {
        return StoreError(
            m_handle.select(key, toRow(rec), leading, matching, wanted, [&](Row&& row) {
                R r;
                fromRow(row, r);
                each(std::as_const(r));
            }));
    }
    // The same into a list, which is empty after an error.
    [[nodiscard]] StoreError select(int key, int leading, const std::vector<int>& matching,
                                    const std::vector<int>& wanted, std::vector<R>& out)
    {
        out.clear();
        const StoreError rc =
            select(key, leading, matching, wanted, [&](const R& r) { out.push_back(r); });
        if (rc != NoError)
            out.clear();
        return rc;
    }
    // A page of a filtered read (TableHandle::page); `each` gets the records
    // with their record numbers.
    template <class F> [[nodiscard]] StoreError page(const TableHandle::PageQuery& query, F&& each)
    {
        return StoreError(m_handle.page(query, [&](Row&& row, qint64 recno) {
            R r;
            fromRow(row, r);
            each(std::as_const(r), recno);
        }));
    }
    // The values of a record as a page query takes them (`after`, `equal`).
    Row values(const R& record) const { return toRow(record); }
    // A field's number, for select().
    static int field(const char* label)
    {
        return R::definition().fieldIndex(QString::fromLatin1(label));
    }

    [[nodiscard]] StoreError add()
    {
        Row row = toRow(rec);
        const int rc = m_handle.add(row);
        if (rc == NoError)
            fromRow(row, rec);
        return StoreError(rc);
    }
    [[nodiscard]] StoreError put() { return StoreError(m_handle.put(toRow(rec))); }
    [[nodiscard]] StoreError putRelated() { return StoreError(m_handle.putRelated(toRow(rec))); }
    [[nodiscard]] StoreError remove() { return StoreError(m_handle.remove()); }
    [[nodiscard]] StoreError count(qint64& out) { return StoreError(m_handle.count(out)); }
    [[nodiscard]] StoreError overwriteDeleted() { return StoreError(m_handle.overwriteDeleted()); }
    [[nodiscard]] StoreError beginBatch() { return StoreError(m_handle.beginBatch()); }
    [[nodiscard]] StoreError flush() { return StoreError(m_handle.flush()); }
    StoreError discardBatch() { return StoreError(m_handle.discardBatch()); }
    [[nodiscard]] StoreError rebuildKeys() { return StoreError(m_handle.rebuildKeys()); }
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
    template <class F> int read(F&& op)
    {
        Row out;
        const int rc = op(out);
        if (rc == NoError)
            fromRow(out, rec);
        return rc;
    }

    static Value toValue(const QString& s) { return s; }
    static Value toValue(const QByteArray& b) { return b; }
    template <int P> static Value toValue(const Decimal<P>& d) { return d.units; }
    template <class N, class = std::enable_if_t<std::is_integral_v<N>>> static Value toValue(N n)
    {
        return qint64(n);
    }

    static void fromValue(const Value& v, QString& s) { s = std::get<QString>(v); }
    static void fromValue(const Value& v, QByteArray& b) { b = std::get<QByteArray>(v); }
    template <int P> static void fromValue(const Value& v, Decimal<P>& d)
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
