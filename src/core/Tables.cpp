/*
 * Builds the table definitions for the five record layouts. Each is held in a function-local
 * static, built on first call and shared by all later calls. A definition gives the table name,
 * its prefix and the data file base name. It then lists the fields, in the order the matching
 * struct's fields() visits them, the keys as lists of field indexes, and any relations to a parent
 * table. Four tables live in the notes file and STICKY5 in the clipboard file.
 */
#include "core/Tables.h"

namespace pinwell {

using namespace store;

// The index comments beside the fields are what the key lists refer to; inserting a field shifts
// every index after it. Every key starts with the owner's initials. ENTRY_KEY then orders by
// creation date and time, and SUBJECT_KEY puts subject and title bar before those. WARN_KEY and
// CHANGEKEY use the alarm and change stamps. All four allow duplicates.
const TableDef& Sticky::definition()
{
    static const TableDef def{
        QStringLiteral("STICKY"),
        QStringLiteral("STI"),
        QString::fromLatin1(NotesFileBase),
        {
            textField("ENTRYPER", 3),                   // 0
            numberField("ENTRYDATE", FieldType::Long),  // 1
            numberField("ENTRYTIME", FieldType::Long),  // 2
            numberField("WARNDATE", FieldType::Date),   // 3
            numberField("WARNTIME", FieldType::Time),   // 4
            numberField("CHANGEDATE", FieldType::Date), // 5
            numberField("CHANGETIME", FieldType::Time), // 6
            numberField("USECOLOR", FieldType::Byte),   // 7
            textField("SUBJECT", 25),                   // 8
            textField("TITLEBAR", 35),                  // 9
            numberField("FILED", FieldType::Byte),      // 10
            textField("FILENAME", 256),                 // 11
            textField("NAME", 40),                      // 12
            textField("STREET", 120),                   // 13
            textField("PHONE", 40),                     // 14
            textField("PHONE2", 40),                    // 15
            textField("CELL", 40),                      // 16
            textField("EMAIL", 50),                     // 17
            textField("WEB", 50),                       // 18
            textField("STOREDID", 20),                  // 19
            textField("STOREDHINT", 20),                // 20
            numberField("SKIPONOPEN", FieldType::Byte), // 21
            memoField("NOTETEXT", NoteTextLimit),       // 22
        },
        {
            duplicatesKey("ENTRY_KEY", {{0}, {1}, {2}}),
            duplicatesKey("SUBJECT_KEY", {{0}, {8}, {9}, {1}, {2}}),
            duplicatesKey("WARN_KEY", {{0}, {3}, {4}}),
            duplicatesKey("CHANGEKEY", {{0}, {5}, {6}}),
        },
        {},
    };
    return def;
}

// The relation pairs STICKY2 field 0 with STICKY field 0, and field 1 with field 8. A subject row
// therefore matches notes by owner and subject through STICKY's SUBJECT_KEY.
const TableDef& Sticky2::definition()
{
    // Rewriting a subject through the relation renames it in every note.
    static const TableDef def{
        QStringLiteral("STICKY2"),
        QStringLiteral("ST2"),
        QString::fromLatin1(NotesFileBase),
        {textField("ENTRYPER", 3), textField("SUBJECT", 25)},
        {duplicatesKey("SUBJECTKEY", {{0}, {1}})},
        {{&Sticky::definition, {{0, 0}, {1, 8}}, QStringLiteral("SUBJECT_KEY"), true}},
    };
    return def;
}

// A time slip carries the owner, creation date and creation time of its note. SUBJECTKEY orders
// slips by those three fields. HOURS and RATE have 2 and 5 decimal places, matching Decimal<2> and
// Decimal<5> in the record.
const TableDef& Sticky3::definition()
{
    static const TableDef def{
        QStringLiteral("STICKY3"),
        QStringLiteral("ST3"),
        QString::fromLatin1(NotesFileBase),
        {
            textField("ENTRYPER", 3),
            numberField("ENTRYDATE", FieldType::Long),
            numberField("ENTRYTIME", FieldType::Long),
            textField("SUBJECT", 128),
            numberField("LOGDATE", FieldType::Long),
            numberField("LOGTIME", FieldType::Long),
            {QStringLiteral("HOURS"), FieldType::Decimal, 13, 2},
            {QStringLiteral("RATE"), FieldType::Decimal, 13, 5},
            numberField("LASTDATE", FieldType::Long),
            numberField("LASTTIME", FieldType::Long),
            numberField("NOTETYPE", FieldType::Long),
            textField("LINETEXT", 64),
        },
        {duplicatesKey("SUBJECTKEY", {{0}, {1}, {2}})},
        {},
    };
    return def;
}

// MAIN_KEY is a primary key on connection name and location, so two entries can share a name only
// in different locations.
const TableDef& Sticky4::definition()
{
    static const TableDef def{
        QStringLiteral("STICKY4"),
        QStringLiteral("STI1"),
        QString::fromLatin1(NotesFileBase),
        {
            textField("CONNECTIONNAME", 64),
            textField("LOCATION", 20),
            textField("FULLNAME", 64),
            textField("IPADDRESS", 32),
            numberField("IPPORT", FieldType::Short),
            textField("IPPASSWORD", 30),
            textField("MISC", 200),
        },
        {primaryKey("MAIN_KEY", {{0}, {1}})},
        {},
    };
    return def;
}

// Stored in the clipboard file rather than the notes file. LOG_KEY is the primary key on log date
// and time. CONTENTS_KEY orders by the sort text, then the log stamp. FAVORITE_KEY puts the
// favourite flag before those.
const TableDef& Sticky5::definition()
{
    static const TableDef def{
        QStringLiteral("STICKY5"),
        QStringLiteral("STI5"),
        QString::fromLatin1(ClipboardFileBase),
        {
            numberField("LOGDATE", FieldType::Long),
            numberField("LOGTIME", FieldType::Long),
            textField("LOGUSER", 3),
            textField("EXTRACODE", 64),
            numberField("FAVORITE", FieldType::Byte),
            textField("SORTFIELD", 255),
            memoField("CONTENTS", NoteTextLimit),
        },
        {
            primaryKey("LOG_KEY", {{0, true}, {1, true}}),
            duplicatesKey("CONTENTS_KEY", {{5}, {0}, {1}}),
            duplicatesKey("FAVORITE_KEY", {{4}, {5}, {0}, {1}}),
        },
        {},
    };
    return def;
}

} // namespace pinwell
