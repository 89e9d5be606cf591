/*
 * Looks up fields of a table definition by label, finds which text fields belong to a
 * case-insensitive key, and turns the store's error codes into messages.
 */
#include "platform/store/TableDef.h"

#include "platform/store/StoreError.h"

namespace pinwell::store {

// Labels match without regard to case and the first match wins, so "entryper" finds ENTRYPER; -1
// means no field has the label.
int TableDef::fieldIndex(const QString& name) const
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].label.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// The field number must be a valid index. A non-text field is never case-blind; a text field is
// case-blind as soon as any case-insensitive key uses it as a part.
bool TableDef::isCaseInsensitiveText(int field) const
{
    if (fields[size_t(field)].type != FieldType::Text)
        return false;
    for (const KeyDef& k : keys)
        if (k.caseInsensitive)
            for (const KeyPart& p : k.parts)
                if (p.field == field)
                    return true;
    return false;
}

// Codes without a message of their own fall to the default and show their number, so 42 gives
// "Error 42".
QString storeErrorText(int code)
{
    switch (code) {
    case NoError:
        return QStringLiteral("No error");
    case FileNotFound:
        return QStringLiteral("File not found");
    case NoMoreRecords:
        return QStringLiteral("Record not available");
    case RecordNotFound:
        return QStringLiteral("Record not found");
    case DuplicateKey:
        return QStringLiteral("Creates duplicate key");
    case FileLocked:
        return QStringLiteral("File is locked by another program");
    case InvalidDataFile:
        return QStringLiteral("Invalid data file");
    case InvalidRecordDecl:
        return QStringLiteral("Invalid record declaration");
    case FileSystemError:
        return QStringLiteral("File system error");
    default:
        return QStringLiteral("Error %1").arg(code);
    }
}

} // namespace pinwell::store
