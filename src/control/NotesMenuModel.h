#pragma once

#include "core/Tables.h"

#include <QString>
#include <vector>

namespace pinwell::control {

// The notes submenu of the tray menu: the user's notes that are not filed,
// in subject order, grouped by subject unless "SortNotes" is 1.
class NotesMenuModel
{
public:
    static constexpr int ItemLength = 34;
    static constexpr int FallbackLength = 30;

    struct Entry
    {
        enum Kind { OpenGroup, CloseGroup, Note };
        Kind kind;
        QString text;    // group title or item text, as it is to be read
        QString noteKey; // notes only
    };

    // Walks the notes of `entryPer` in STICKY by SUBJECT_KEY. `untitled` is
    // the title a note has when nobody gave it one (message 10): such notes
    // are listed by the start of their text.
    static NotesMenuModel build(StickyTable& sticky, const QString& entryPer, bool groupBySubject,
                                const QString& untitled);

    // The text a note is listed by: its title, or the start of its text.
    static QString itemText(const Sticky& note, const QString& untitled);

    const std::vector<Entry>& entries() const { return m_entries; }
    // The notes in menu order (choice 8 is the first).
    const std::vector<QString>& noteKeys() const { return m_keys; }
    int noteCount() const { return int(m_keys.size()); }

private:
    std::vector<Entry> m_entries;
    std::vector<QString> m_keys;
};

} // namespace pinwell::control
