#pragma once

#include "platform/store/TableDef.h"

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

// SQL text for the declared tables: one place that knows how a table, its
// keys and their orders are spelled for SQLite.
namespace pinwell::store::sql {

QByteArray quoted(const QString& identifier);

// Column names and declared types in table order, the record number first.
std::vector<std::pair<QString, QString>> columns(const TableDef& def);

std::vector<QByteArray> createStatements(const TableDef& def);

// The comma-separated column list in field order (no record number).
QByteArray fieldList(const TableDef& def);

// The key's components plus the record number as the final tie-break.
struct OrderPart
{
    QByteArray column;
    bool descending;
};
std::vector<OrderPart> keyOrder(const TableDef& def, const KeyDef& key);

// "ORDER BY ..." in key order, or reversed.
QByteArray orderBy(const std::vector<OrderPart>& parts, bool reversed);

// "NOT (a = '' AND b = 0 ...)" for an optional key, empty otherwise; the same
// text as the index's own condition, so the planner can use the index.
QByteArray keyFilter(const TableDef& def, const KeyDef& key);

} // namespace pinwell::store::sql
