/*
 * Describes the old STICKY notes table for the store: its prefix, its file base name, 21 fields in
 * record order and three keys. The helpers build the field and key entries; definition builds the
 * whole table once, on its first call, and hands out the same object from then on.
 */
#include "core/OldSticky.h"

namespace pinwell {

using store::FieldDef;
using store::FieldType;
using store::KeyDef;
using store::TableDef;

namespace {

FieldDef text(const char* label, int size)
{
    return {QString::fromLatin1(label), FieldType::Text, size};
}
FieldDef num(const char* label, FieldType type)
{
    // Byte fields take one byte; every other numeric type passed here (Long, Date, Time) takes
    // four.
    return {QString::fromLatin1(label), type, type == FieldType::Byte ? 1 : 4};
}
KeyDef dupKey(const char* label, std::vector<store::KeyPart> parts)
{
    // Every key gets the same four flags; its parts are indexes into the field list.
    return {QString::fromLatin1(label), std::move(parts), true, true, true, false};
}

} // namespace

const TableDef& OldSticky::definition()
{
    // The index comments on the fields are the numbers the key parts use: ENTRY_KEY is initials,
    // date and time; SUBJECT_KEY orders by initials, subject, title bar, date and time; WARN_KEY
    // by initials and the warning date and time. A function-local static is initialised once even
    // when first reached from several threads.
    static const TableDef def{
        QStringLiteral("STICKY"),
        QStringLiteral("IN"),
        QString::fromLatin1(NotesFileBase),
        {
            text("ENTRYPER", 3),                                          // 0
            num("ENTRYDATE", FieldType::Long),                            // 1
            num("ENTRYTIME", FieldType::Long),                            // 2
            num("WARNDATE", FieldType::Date),                             // 3
            num("WARNTIME", FieldType::Time),                             // 4
            num("USECOLOR", FieldType::Byte),                             // 5
            text("SUBJECT", 25),                                          // 6
            text("TITLEBAR", 35),                                         // 7
            num("FILED", FieldType::Byte),                                // 8
            text("FILENAME", 256),                                        // 9
            text("NAME", 40),                                             // 10
            text("STREET", 120),                                          // 11
            text("PHONE", 40),                                            // 12
            text("PHONE2", 40),                                           // 13
            text("CELL", 40),                                             // 14
            text("EMAIL", 50),                                            // 15
            text("WEB", 50),                                              // 16
            text("STOREDID", 20),                                         // 17
            text("STOREDHINT", 20),                                       // 18
            num("SKIPONOPEN", FieldType::Byte),                           // 19
            {QStringLiteral("NOTETEXT"), FieldType::Memo, NoteTextLimit}, // 20
        },
        {
            dupKey("ENTRY_KEY", {{0}, {1}, {2}}),
            dupKey("SUBJECT_KEY", {{0}, {6}, {7}, {1}, {2}}),
            dupKey("WARN_KEY", {{0}, {3}, {4}}),
        },
        {},
    };
    return def;
}

} // namespace pinwell
