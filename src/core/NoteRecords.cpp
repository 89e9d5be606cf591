#include "core/NoteRecords.h"

#include "platform/store/StoreError.h"

namespace pinwell {

int deleteNoteAndSlips(StickyTable& notes, Sticky3Table& slips)
{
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
            opened = slips.set(Sticky3::SUBJECTKEY);
        }
        while (opened == store::NoError && slips.next() == store::NoError &&
               slips.rec.ENTRYPER.compare(per, Qt::CaseInsensitive) == 0 &&
               slips.rec.ENTRYDATE == date && slips.rec.ENTRYTIME == time) {
            if (const int removed = slips.remove(); removed != store::NoError && rc == 0)
                rc = removed;
        }
    }
    if (batch == store::NoError)
        if (const int flushed = notes.flush(); flushed != store::NoError && rc == 0)
            rc = flushed;
    return rc;
}

} // namespace pinwell
