#pragma once

#include <QByteArray>
#include <QString>
#include <initializer_list>
#include <vector>

namespace pinwell::store {

enum class FieldType {
    Text,    // fixed length, blank padded; stored without trailing blanks
    Long,    // 32-bit signed
    Short,   // 16-bit signed
    Byte,    // 0..255
    Date,    // standard date held as a LONG
    Time,    // standard time held as a LONG
    Decimal, // fixed point: size = digits, places = decimal places
    Memo,    // raw bytes (may hold the tab marker bytes), size = characters kept
};

struct FieldDef
{
    QString label; // without prefix, e.g. "ENTRYPER"
    FieldType type;
    int size;       // characters for Text and Memo, digits for Decimal
    int places = 0; // Decimal only
};

struct KeyPart
{
    int field;
    bool descending = false;
};

struct KeyDef
{
    QString label; // without prefix, e.g. "ENTRY_KEY"
    std::vector<KeyPart> parts;
    bool duplicates = true;
    bool caseInsensitive = true;
    bool optional = true;
    bool primary = false;
};

// A parent/child link between two tables of one file: rewriting a parent
// record through the relation carries its new link values into every child.
struct TableDef;
struct RelationDef
{
    const TableDef& (*childDef)() = nullptr;
    std::vector<std::pair<int, int>> fieldPairs; // (parent field, child field)
    QString childKey;
    bool cascadeOnUpdate = true;
};

struct TableDef
{
    QString label;    // SQL table name, e.g. "STICKY"
    QString prefix;   // field prefix, e.g. "STI"
    QString fileBase; // data file without extension, e.g. "JOTBOX"
    std::vector<FieldDef> fields;
    std::vector<KeyDef> keys;
    std::vector<RelationDef> relations;

    int fieldIndex(const QString& label) const;
    // Whether the field is a text component of some case-insensitive key,
    // in which case its column compares with the store's case-blind collation.
    bool isCaseInsensitiveText(int field) const;
};

// Builders that keep table declarations short.
inline FieldDef textField(const char* label, int size)
{
    return {QString::fromLatin1(label), FieldType::Text, size};
}
inline FieldDef numberField(const char* label, FieldType type)
{
    const int size = type == FieldType::Byte ? 1 : type == FieldType::Short ? 2 : 4;
    return {QString::fromLatin1(label), type, size};
}
inline FieldDef memoField(const char* label, int size)
{
    return {QString::fromLatin1(label), FieldType::Memo, size};
}
// Duplicates, case-insensitive, optional.
inline KeyDef duplicatesKey(const char* label, std::vector<KeyPart> parts)
{
    return {QString::fromLatin1(label), std::move(parts), true, true, true, false};
}
// Unique, case-insensitive, primary.
inline KeyDef primaryKey(const char* label, std::vector<KeyPart> parts)
{
    return {QString::fromLatin1(label), std::move(parts), false, true, false, true};
}

} // namespace pinwell::store
