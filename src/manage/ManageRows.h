#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>
#include <vector>

// What the Manage notes window shows of the notes and subjects. The worker
// that reads the file fills these; no view keeps a note's whole text.
namespace pinwell::manage {

// The window's five views, in tab order (the setting "ManageNotes" stores the
// number).
enum class View : int {
    Subjects = 0,  // subjects and their notes
    ByCreated = 1, // age groups by creation date
    ByChanged = 2, // age groups by last change
    All = 3,       // flat list of every note
    Unfiled = 4,   // flat list without the filed notes
};

// One note as a row of any view.
struct NoteRow
{
    // Where the record was read. Record numbers are reused after deletes:
    // act on it only after fetching it again and finding the same key.
    qint64 recno = 0;
    QString entryPer;
    qint32 entryDate = 0;
    qint32 entryTime = 0;
    qint32 warnDate = 0;
    qint32 changeDate = 0;
    quint8 useColor = 0;
    quint8 filed = 0;
    bool locked = false; // has a password (STOREDID not blank)
    QString subject;
    QString title;
    QString attachment; // the attached-window text, as stored
    // The start of the first tab's text for the tree rows: at most 80
    // characters, cut before the first line end with " ..." after it; never
    // marker bytes or the sound header. Blank for a locked note.
    QString preview;
};

// One subject of the subject tree.
struct SubjectRow
{
    qint64 recno = 0;
    QString entryPer;
    QString subject;
    // Its notes that pass the search, in subject-key order: filled when the
    // subject is expanded in this load; otherwise empty.
    std::vector<NoteRow> notes;
    bool notesLoaded = false;
    // Some note of the subject passes the search (the row gets an expand
    // box); true whenever `notes` is not empty.
    bool hasNotes = false;
};

} // namespace pinwell::manage

Q_DECLARE_METATYPE(pinwell::manage::NoteRow)
Q_DECLARE_METATYPE(pinwell::manage::SubjectRow)
