#include "core/Tables.h"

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
    const int size = type == FieldType::Byte ? 1 : type == FieldType::Short ? 2 : 4;
    return {QString::fromLatin1(label), type, size};
}
KeyDef dupKey(const char* label, std::vector<store::KeyPart> parts)
{
    return {QString::fromLatin1(label), std::move(parts), true, true, true, false};
}
KeyDef primaryKey(const char* label, std::vector<store::KeyPart> parts)
{
    return {QString::fromLatin1(label), std::move(parts), false, true, false, true};
}

} // namespace

const TableDef& Sticky::definition()
{
    static const TableDef def{
        QStringLiteral("STICKY"),
        QStringLiteral("STI"),
        QString::fromLatin1(NotesFileBase),
        {
            text("ENTRYPER", 3),                  // 0
            num("ENTRYDATE", FieldType::Long),    // 1
            num("ENTRYTIME", FieldType::Long),    // 2
            num("WARNDATE", FieldType::Date),     // 3
            num("WARNTIME", FieldType::Time),     // 4
            num("CHANGEDATE", FieldType::Date),   // 5
            num("CHANGETIME", FieldType::Time),   // 6
            num("USECOLOR", FieldType::Byte),     // 7
            text("SUBJECT", 25),                  // 8
            text("TITLEBAR", 35),                 // 9
            num("FILED", FieldType::Byte),        // 10
            text("FILENAME", 256),                // 11
            text("NAME", 40),                     // 12
            text("STREET", 120),                  // 13
            text("PHONE", 40),                    // 14
            text("PHONE2", 40),                   // 15
            text("CELL", 40),                     // 16
            text("EMAIL", 50),                    // 17
            text("WEB", 50),                      // 18
            text("STOREDID", 20),                 // 19
            text("STOREDHINT", 20),               // 20
            num("SKIPONOPEN", FieldType::Byte),   // 21
            {QStringLiteral("NOTETEXT"), FieldType::Memo, NoteTextLimit}, // 22
        },
        {
            dupKey("ENTRY_KEY", {{0}, {1}, {2}}),
            dupKey("SUBJECT_KEY", {{0}, {8}, {9}, {1}, {2}}),
            dupKey("WARN_KEY", {{0}, {3}, {4}}),
            dupKey("CHANGEKEY", {{0}, {5}, {6}}),
        },
        {},
    };
    return def;
}

const TableDef& Sticky2::definition()
{
    // Rewriting a subject through the relation renames it in every note.
    static const TableDef def{
        QStringLiteral("STICKY2"),
        QStringLiteral("ST2"),
        QString::fromLatin1(NotesFileBase),
        {text("ENTRYPER", 3), text("SUBJECT", 25)},
        {dupKey("SUBJECTKEY", {{0}, {1}})},
        {{&Sticky::definition, {{0, 0}, {1, 8}}, QStringLiteral("SUBJECT_KEY"), true}},
    };
    return def;
}

const TableDef& Sticky3::definition()
{
    static const TableDef def{
        QStringLiteral("STICKY3"),
        QStringLiteral("ST3"),
        QString::fromLatin1(NotesFileBase),
        {
            text("ENTRYPER", 3),
            num("ENTRYDATE", FieldType::Long),
            num("ENTRYTIME", FieldType::Long),
            text("SUBJECT", 128),
            num("LOGDATE", FieldType::Long),
            num("LOGTIME", FieldType::Long),
            {QStringLiteral("HOURS"), FieldType::Decimal, 13, 2},
            {QStringLiteral("RATE"), FieldType::Decimal, 13, 5},
            num("LASTDATE", FieldType::Long),
            num("LASTTIME", FieldType::Long),
            num("NOTETYPE", FieldType::Long),
            text("LINETEXT", 64),
        },
        {dupKey("SUBJECTKEY", {{0}, {1}, {2}})},
        {},
    };
    return def;
}

const TableDef& Sticky4::definition()
{
    static const TableDef def{
        QStringLiteral("STICKY4"),
        QStringLiteral("STI1"),
        QString::fromLatin1(NotesFileBase),
        {
            text("CONNECTIONNAME", 64),
            text("LOCATION", 20),
            text("FULLNAME", 64),
            text("IPADDRESS", 32),
            num("IPPORT", FieldType::Short),
            text("IPPASSWORD", 30),
            text("MISC", 200),
        },
        {primaryKey("MAIN_KEY", {{0}, {1}})},
        {},
    };
    return def;
}

const TableDef& Sticky5::definition()
{
    static const TableDef def{
        QStringLiteral("STICKY5"),
        QStringLiteral("STI5"),
        QString::fromLatin1(ClipboardFileBase),
        {
            num("LOGDATE", FieldType::Long),
            num("LOGTIME", FieldType::Long),
            text("LOGUSER", 3),
            text("EXTRACODE", 64),
            num("FAVORITE", FieldType::Byte),
            text("SORTFIELD", 255),
            {QStringLiteral("CONTENTS"), FieldType::Memo, NoteTextLimit},
        },
        {
            primaryKey("LOG_KEY", {{0, true}, {1, true}}),
            dupKey("CONTENTS_KEY", {{5}, {0}, {1}}),
            dupKey("FAVORITE_KEY", {{4}, {5}, {0}, {1}}),
        },
        {},
    };
    return def;
}

} // namespace pinwell
