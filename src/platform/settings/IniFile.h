#pragma once

#include <QString>

namespace pinwell::platform {

// One entry of an INI-format file ("[Section]" headers, "Entry=Value" lines),
// such as pinwell.ini in the data directory or the tray's error log.
//
// - Section and entry names compare without regard to letter case; the first
//   matching section and the first matching entry in it count.
// - Blanks around names and values are ignored; a value in double quotes
//   reads without them.
// - Writing changes only the line of that entry (or adds one); every other
//   line keeps its bytes, line endings included. The file is replaced
//   atomically under a lock, so a second process writing at the same time
//   loses nothing.
// - The file is UTF-8 (a byte order mark is kept). A relative file name is
//   taken from the current directory.
class IniFile
{
public:
    // The entry's value, or defaultValue when the file, the section or the
    // entry is missing or the file cannot be read. An entry that exists with
    // an empty value reads as empty, not as the default.
    static QString readEntry(const QString& section, const QString& entry,
                             const QString& defaultValue, const QString& fileName);

    // Creates the file, the section or the entry as needed. Line breaks in
    // the value become blanks (a value is one line); a value with blanks at
    // either end, or one that starts and ends with a double quote, is
    // written in double quotes so it reads back as given. Returns false when
    // nothing was written: a name that cannot be written (empty, a line
    // break, "]" in a section or "=" in an entry name), or a file that exists
    // but cannot be read, or an I/O failure. Callers may ignore the result.
    static bool writeEntry(const QString& section, const QString& entry, const QString& value,
                           const QString& fileName);
};

} // namespace pinwell::platform
