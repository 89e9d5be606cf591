/*
 * Declares the notes table as older files hold it: 21 fields in the order OldSticky::fields visits
 * its members, and three keys that allow duplicates, listed in the order of OldSticky::Key.
 */
#include "converter/OldSticky.h"

namespace pinwell {

using namespace store;

// Each key lists field positions in the list below: SUBJECT_KEY, for example, orders by ENTRYPER,
// SUBJECT, TITLEBAR, then entry date and time.
const TableDef& OldSticky::definition()
{
    // A function-local static is built on the first call, safely even from several threads, and
    // every later call gets the same object.
    static const TableDef def{
        QStringLiteral("STICKY"),
        QStringLiteral("IN"),
        QString::fromLatin1(NotesFileBase),
        {
            textField("ENTRYPER", 3),                   // 0
            numberField("ENTRYDATE", FieldType::Long),  // 1
            numberField("ENTRYTIME", FieldType::Long),  // 2
            numberField("WARNDATE", FieldType::Date),   // 3
            numberField("WARNTIME", FieldType::Time),   // 4
            numberField("USECOLOR", FieldType::Byte),   // 5
            textField("SUBJECT", 25),                   // 6
            textField("TITLEBAR", 35),                  // 7
            numberField("FILED", FieldType::Byte),      // 8
            textField("FILENAME", 256),                 // 9
            textField("NAME", 40),                      // 10
            textField("STREET", 120),                   // 11
            textField("PHONE", 40),                     // 12
            textField("PHONE2", 40),                    // 13
            textField("CELL", 40),                      // 14
            textField("EMAIL", 50),                     // 15
            textField("WEB", 50),                       // 16
            textField("STOREDID", 20),                  // 17
            textField("STOREDHINT", 20),                // 18
            numberField("SKIPONOPEN", FieldType::Byte), // 19
            memoField("NOTETEXT", NoteTextLimit),       // 20
        },
        {
            duplicatesKey("ENTRY_KEY", {{0}, {1}, {2}}),
            duplicatesKey("SUBJECT_KEY", {{0}, {6}, {7}, {1}, {2}}),
            duplicatesKey("WARN_KEY", {{0}, {3}, {4}}),
        },
        {},
    };
    // Callers may keep the reference, since the static lives until the program ends.
    return def;
}

} // namespace pinwell
