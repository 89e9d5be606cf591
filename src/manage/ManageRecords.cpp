/*
 * Short store operations the Manage notes window runs on its own thread, each opening its tables
 * on the data directory: checking, renaming, deleting and reading subjects, checking a subject for
 * notes, finding, reading and deleting a listed note, and telling open note windows of a rename.
 * Subjects are found by record number through a walk in stored order; a note row is found by its
 * entry key and then its record number. A successful rename or subject delete sets NotesChanged,
 * and a note delete sets it once the note was found.
 */
#include "manage/ManageRecords.h"

#include "core/NoteRecords.h"
#include "core/ProgramState.h"
#include "notes/NoteEvents.h"
#include "platform/WindowRegistry.h"
#include "platform/store/Blanks.h"
#include "platform/store/StoreError.h"
#include "platform/store/Utf8Cut.h"

#include <QCoreApplication>

namespace pinwell::manage {

namespace {

constexpr int SubjectLength = 25;

// A name as the subject field keeps it.
QString storedName(const QString& name)
{
    // Cut to 25 characters first, then trailing blanks dropped, so names compare as they will be
    // stored.
    return store::rightTrimmed(store::cutToCharacters(name, SubjectLength));
}

bool sameText(const QString& a, const QString& b)
{
    // Trailing blanks and letter case are ignored on both sides.
    return store::rightTrimmed(a).compare(store::rightTrimmed(b), Qt::CaseInsensitive) == 0;
}

// Positions `subjects` on the record at `recno`. The subject table is small:
// a walk in stored order is cheaper than a key of its own would be.
int findSubject(Sticky2Table& subjects, qint64 recno)
{
    // A record number of zero or less is never looked for.
    if (recno <= 0)
        return store::RecordNotFound;
    int rc = subjects.setPhysical();
    while (rc == store::NoError) {
        rc = subjects.next();
        if (rc == store::NoError && subjects.handle().currentRecordNumber() == recno)
            return store::NoError;
    }
    // Running off the end means not found; any other error is passed on.
    return rc == store::NoMoreRecords ? store::RecordNotFound : rc;
}

// Positions `notes` on the row's note (see fetchNote).
int findRowNote(StickyTable& notes, const NoteRow& row)
{
    // Clears the record and sets the three entry key parts.
    const auto probe = [&] {
        notes.clear();
        notes.rec.ENTRYPER = row.entryPer;
        notes.rec.ENTRYDATE = row.entryDate;
        notes.rec.ENTRYTIME = row.entryTime;
    };
    probe();
    int rc = notes.set(Sticky::ENTRY_KEY);
    int sameKey = 0;
    while (rc == store::NoError) {
        rc = notes.next();
        if (rc != store::NoError)
            break;
        if (!sameText(notes.rec.ENTRYPER, row.entryPer) || notes.rec.ENTRYDATE != row.entryDate ||
            notes.rec.ENTRYTIME != row.entryTime)
            break;
        // Several notes can share initials, date and time; the record number picks the row's own.
        if (notes.handle().currentRecordNumber() == row.recno)
            return store::NoError;
        ++sameKey;
    }
    if (rc != store::NoError && rc != store::NoMoreRecords)
        return rc;
    // When no number matched, a key held by exactly one note is taken as the row's; with none or
    // several the note can't be told apart.
    if (sameKey != 1)
        return store::RecordNotFound;
    probe();
    // The failed walk left the table off that record, so it is read again by key.
    return notes.get(Sticky::ENTRY_KEY);
}

void markNotesChanged()
{
    ProgramState::instance().NotesChanged = 1;
}

} // namespace

SubjectCheck checkSubjectName(const QString& dataDirectory, const QString& entryPer,
                              const QString& name, qint64 except, int* storeError)
{
    if (storeError)
        *storeError = store::NoError;
    const QString wanted = storedName(name);
    // A name that is blank once stored is refused before any store access.
    if (wanted.trimmed().isEmpty())
        return SubjectCheck::Blank;
    Sticky2Table subjects(dataDirectory);
    int rc = subjects.open();
    if (rc == store::NoError) {
        subjects.rec.ENTRYPER = entryPer;
        // Positions before the first subject of these initials; the loop stops when the initials
        // change.
        rc = subjects.set(Sticky2::SUBJECTKEY, 1);
    }
    while (rc == store::NoError) {
        rc = subjects.next();
        if (rc != store::NoError || !sameText(subjects.rec.ENTRYPER, entryPer))
            break;
        // except leaves the subject being renamed out, so it may keep its own name.
        if (subjects.handle().currentRecordNumber() != except &&
            sameText(subjects.rec.SUBJECT, wanted))
            return SubjectCheck::Duplicate;
    }
    // A store error is only reported through storeError; the check still answers Ok.
    if (rc != store::NoError && rc != store::NoMoreRecords && storeError)
        *storeError = rc;
    return SubjectCheck::Ok;
}

int renameSubject(const QString& dataDirectory, qint64 recno, const QString& name, QString* oldName)
{
    Sticky2Table subjects(dataDirectory);
    int rc = subjects.open();
    if (rc == store::NoError)
        rc = findSubject(subjects, recno);
    if (rc != store::NoError)
        return rc;
    if (oldName)
        *oldName = subjects.rec.SUBJECT;
    subjects.rec.SUBJECT = storedName(name);
    // The notes of the old name take the new one in the same write.
    rc = subjects.putRelated();
    if (rc == store::NoError)
        markNotesChanged();
    return rc;
}

int deleteSubject(const QString& dataDirectory, qint64 recno)
{
    Sticky2Table subjects(dataDirectory);
    int rc = subjects.open();
    if (rc == store::NoError)
        rc = findSubject(subjects, recno);
    if (rc == store::NoError)
        rc = subjects.remove();
    if (rc == store::NoError)
        markNotesChanged();
    return rc;
}

int readSubject(const QString& dataDirectory, qint64 recno, Sticky2* record)
{
    Sticky2Table subjects(dataDirectory);
    int rc = subjects.open();
    if (rc == store::NoError)
        rc = findSubject(subjects, recno);
    if (rc == store::NoError && record)
        *record = subjects.rec;
    return rc;
}

bool subjectHasNotes(const QString& dataDirectory, const QString& entryPer, const QString& name)
{
    StickyTable notes(dataDirectory);
    // Every failure answers true, so a caller relying on false never drops a subject with notes
    // unseen.
    if (notes.open() != store::NoError)
        return true;
    notes.rec.ENTRYPER = entryPer;
    notes.rec.SUBJECT = storedName(name);
    if (notes.set(Sticky::SUBJECT_KEY, 2) != store::NoError)
        return true;
    const int rc = notes.next();
    if (rc == store::NoMoreRecords)
        return false;
    if (rc != store::NoError)
        return true;
    // The set positions on or after the probe, so the next record may belong to another subject or
    // user.
    return sameText(notes.rec.ENTRYPER, entryPer) && sameText(notes.rec.SUBJECT, storedName(name));
}

bool fetchNote(const QString& dataDirectory, const NoteRow& row, Sticky* record)
{
    StickyTable notes(dataDirectory);
    if (notes.open() != store::NoError || findRowNote(notes, row) != store::NoError)
        return false;
    if (record)
        *record = notes.rec;
    return true;
}

int deleteNote(const QString& dataDirectory, const NoteRow& row)
{
    StickyTable notes(dataDirectory);
    Sticky3Table slips(dataDirectory);
    int rc = notes.open();
    if (rc == store::NoError)
        rc = findRowNote(notes, row);
    // A note that can't be found is reported as RecordNotFound.
    if (rc != store::NoError)
        return rc == store::NoMoreRecords ? store::RecordNotFound : rc;
    rc = deleteNoteAndSlips(notes, slips);
    markNotesChanged();
    return rc;
}

void announceSubjectRename(const QString& per, const QString& oldName, const QString& newName)
{
    const ProgramState& state = ProgramState::instance();
    platform::WindowRegistry& registry = platform::WindowRegistry::instance();
    // Windows already open and those still opening both get the event.
    for (const auto* list : {&state.OpenNotes, &state.OpeningNotes})
        for (const OpenNote& note : *list)
            if (QObject* window = registry.find(note.windowId))
                QCoreApplication::postEvent(
                    window, new notes::SubjectRenamedEvent(per, oldName, storedName(newName)));
}

} // namespace pinwell::manage
