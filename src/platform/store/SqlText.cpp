/*
 * Builds the SQL text for declared tables: quoted identifiers, column lists with their declared
 * types, ORDER BY clauses in key order, the condition that leaves empty entries out of optional
 * keys, and the CREATE TABLE and CREATE INDEX statements. keyOrder gives the order used both by
 * the index definitions and by orderBy's text, and keyFilter gives the same condition text for a
 * partial index and for queries, so the two stay in step.
 */
#include "platform/store/SqlText.h"

namespace pinwell::store::sql {

QByteArray quoted(const QString& identifier)
{
    // Doubling each embedded double quote keeps any label a single identifier: a label a"b becomes
    // "a""b".
    QByteArray out = "\"";
    out += identifier.toUtf8().replace("\"", "\"\"");
    out += "\"";
    return out;
}

// Text and Decimal are declared TEXT, Memo BLOB, and every other type INTEGER.
static QString declaredType(FieldType type)
{
    switch (type) {
    case FieldType::Text:
    case FieldType::Decimal: // kept as exact decimal text
        return QStringLiteral("TEXT");
    case FieldType::Memo:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("INTEGER");
    }
}

std::vector<std::pair<QString, QString>> columns(const TableDef& def)
{
    std::vector<std::pair<QString, QString>> out;
    out.emplace_back(QStringLiteral("RECNO"), QStringLiteral("INTEGER"));
    for (const FieldDef& f : def.fields)
        out.emplace_back(f.label, declaredType(f.type));
    return out;
}

QByteArray fieldList(const TableDef& def)
{
    QByteArray out;
    for (const FieldDef& f : def.fields) {
        if (!out.isEmpty())
            out += ", ";
        out += quoted(f.label);
    }
    return out;
}

// Whether every component of the key sorts the same way.
static bool uniformDirection(const KeyDef& key)
{
    for (const KeyPart& p : key.parts)
        if (p.descending != key.parts.front().descending)
            return false;
    return true;
}

// The record number is added as the last part so every order is total; it descends only when all
// key parts descend, so a mixed key breaks ties ascending.
std::vector<OrderPart> keyOrder(const TableDef& def, const KeyDef& key)
{
    std::vector<OrderPart> out;
    for (const KeyPart& p : key.parts)
        out.push_back({quoted(def.fields[size_t(p.field)].label), p.descending});
    const bool tieDescending = uniformDirection(key) && key.parts.front().descending;
    out.push_back({"RECNO", tieDescending});
    return out;
}

// reversed flips each part's direction: a part marked descending comes out ASC when reversed is
// true.
QByteArray orderBy(const std::vector<OrderPart>& parts, bool reversed)
{
    QByteArray out = " ORDER BY ";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += ", ";
        out += parts[i].column;
        out += (parts[i].descending != reversed) ? " DESC" : " ASC";
    }
    return out;
}

QByteArray keyFilter(const TableDef& def, const KeyDef& key)
{
    // A key that is not optional gives empty text, so callers add no WHERE clause.
    if (!key.optional)
        return {};
    QByteArray out = "NOT (";
    for (size_t i = 0; i < key.parts.size(); ++i) {
        const FieldDef& f = def.fields[size_t(key.parts[i].field)];
        if (i)
            out += " AND ";
        const bool text =
            f.type == FieldType::Text || f.type == FieldType::Decimal || f.type == FieldType::Memo;
        // Text-like fields are tested against empty text and others against 0; an entry is left
        // out only when every part is empty.
        out += quoted(f.label) + (text ? " = ''" : " = 0");
    }
    return out + ")";
}

std::vector<QByteArray> createStatements(const TableDef& def)
{
    std::vector<QByteArray> out;
    QByteArray create = "CREATE TABLE " + quoted(def.label) + " (\"RECNO\" INTEGER PRIMARY KEY";
    for (size_t i = 0; i < def.fields.size(); ++i) {
        const FieldDef& f = def.fields[i];
        create += ", " + quoted(f.label) + " " + declaredType(f.type).toUtf8();
        // Case-insensitive text columns get the PWNOCASE collation in the table itself.
        if (def.isCaseInsensitiveText(int(i)))
            create += " COLLATE PWNOCASE";
        create += f.type == FieldType::Memo ? " NOT NULL DEFAULT x''"
                  : (f.type == FieldType::Text || f.type == FieldType::Decimal)
                      ? " NOT NULL DEFAULT ''"
                      : " NOT NULL DEFAULT 0";
    }
    out.push_back(create + ");");

    for (const KeyDef& key : def.keys) {
        const bool unique = !key.duplicates;
        QByteArray idx = QByteArray(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                         quoted(def.label + QLatin1Char('_') + key.label) + " ON " +
                         quoted(def.label) + " (";
        const auto parts = keyOrder(def, key);
        // A unique key must not carry the record number, or every entry
        // would be unique.
        const size_t count = unique ? parts.size() - 1 : parts.size();
        for (size_t i = 0; i < count; ++i) {
            idx += (i ? ", " : "") + parts[i].column;
            const int field = i < key.parts.size() ? key.parts[i].field : -1;
            // Case-sensitive keys on text columns override the column's collation with BINARY, so
            // the index orders the bytes exactly.
            if (field >= 0 && !key.caseInsensitive &&
                def.fields[size_t(field)].type == FieldType::Text)
                idx += " COLLATE BINARY";
            idx += parts[i].descending ? " DESC" : " ASC";
        }
        idx += ")";
        const QByteArray filter = keyFilter(def, key);
        if (!filter.isEmpty())
            idx += " WHERE " + filter;
        out.push_back(idx + ";");
    }
    return out;
}

} // namespace pinwell::store::sql
