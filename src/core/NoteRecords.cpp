/*
 * Deletes a note together with the time slips filed under its key, and adds subjects to the notes
 * file. deleteNoteAndSlips takes the key (ENTRYPER, ENTRYDATE, ENTRYTIME) from the note buffer,
 * removes the note, then walks the slips from that key and removes each match, all inside one
 * batch begun on the notes table. insertSubject opens its own subject table and raises
 * NotesChanged in ProgramState.
 */
#include "core/NoteRecords.h"

#include "core/ProgramState.h"
#include "platform/store/Blanks.h"
#include "platform/store/StoreError.h"
#include "platform/store/Utf8Cut.h"

namespace pinwell {

int deleteNoteAndSlips(StickyTable& notes, Sticky3Table& slips)
{
    // The key is copied before remove(), so the slip walk does not depend on what remove() leaves
    // in notes.rec.
    const QString per = notes.rec.ENTRYPER;
    const qint32 date = notes.rec.ENTRYDATE;
    const qint32 time = notes.rec.ENTRYTIME;

    // One transaction for the note and its slips: nobody sees a note
    // without the slips it still had, or the other way round.
    const int batch = notes.beginBatch();
    int rc = notes.remove();
    if (rc == store::NoError) {
        int opened = slips.isOpen() ? store::NoError : slips.open();
        if (opened == store::NoError) {
            slips.clear();
            slips.rec.ENTRYPER = per;
            slips.rec.ENTRYDATE = date;
            slips.rec.ENTRYTIME = time;
            // set() positions on the key just built in slips.rec; the loop then reads forward and
            // stops at the first slip whose key differs, with the initials compared without case.
            opened = slips.set(Sticky3::SUBJECTKEY);
        }
        while (opened == store::NoError && slips.next() == store::NoError &&
               slips.rec.ENTRYPER.compare(per, Qt::CaseInsensitive) == 0 &&
               slips.rec.ENTRYDATE == date && slips.rec.ENTRYTIME == time) {
            // A failed slip removal is kept only when nothing failed before, so rc holds the first
            // error, and the walk goes on with the other slips.
            if (const int removed = slips.remove(); removed != store::NoError && rc == 0)
                rc = removed;
        }
    }
    // The batch is flushed only when it was begun.
    if (batch == store::NoError)
        if (const int flushed = notes.flush(); flushed != store::NoError && rc == 0)
            rc = flushed;
    return rc;
}

int insertSubject(const QString& dataDirectory, const QString& entryPer, const QString& name,
                  qint64* recno)
{
    constexpr int SubjectLength = 25;
    Sticky2Table subjects(dataDirectory);
    int rc = subjects.open();
    if (rc != store::NoError)
        return rc;
    subjects.rec.ENTRYPER = entryPer;
    // The name is cut to 25 characters before trailing blanks go, so a name whose 25th character
    // is a blank ends up shorter.
    subjects.rec.SUBJECT = store::rightTrimmed(store::cutToCharacters(name, SubjectLength));
    rc = subjects.add();
    if (rc != store::NoError)
        return rc;
    // The record number of the record add() just wrote.
    if (recno)
        *recno = subjects.handle().currentRecordNumber();
    ProgramState::instance().NotesChanged = 1;
    return store::NoError;
}

} // namespace pinwell
