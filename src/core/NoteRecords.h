#pragma once

#include "core/Tables.h"

// What the windows that delete notes or file them under new subjects do to
// the notes file.
namespace pinwell {

// Deletes the note `notes` last read (or added) and then the time slips of
// its key, in one write. A note that cannot be deleted (NoMoreRecords: the
// handle is on no record, the file was replaced, the note is gone) keeps its
// slips. `slips` is opened when it is not; when it cannot be, the note goes
// alone. Returns the store's error of the first step that failed.
[[nodiscard]] int deleteNoteAndSlips(StickyTable& notes, Sticky3Table& slips);

// Adds a subject (folder) of the user `entryPer`, its name cut to the field
// and without trailing blanks, and marks the notes changed for the next
// synchronisation; `recno` gets its record number. The name is not checked
// for blanks or twins here: the callers do (Manage notes asks, the
// properties window takes a twin instead).
[[nodiscard]] int insertSubject(const QString& dataDirectory, const QString& entryPer,
                                const QString& name, qint64* recno);

} // namespace pinwell
