#pragma once

#include "core/Tables.h"
#include "manage/ManageRows.h"

#include <QString>

// What the Manage notes window changes in the notes file: subjects and the
// deleting of notes. Every function works on the calling thread's connection
// and returns a store error code unless it says otherwise. Every change that
// reaches the file marks the notes changed for the next synchronisation.
namespace pinwell::manage {

// Subjects are added with insertSubject of core/NoteRecords.h.

// Why a subject name was refused, beside store errors.
enum class SubjectCheck { Ok, Blank, Duplicate };

// Blank names and names the user already has (compared without case) are
// refused; `except` is the record being renamed (0 on insert). The name is
// compared as it would be stored (cut to the field, trailing blanks off).
// When the subjects cannot be read, `storeError` gets the store's error and
// the result says nothing.
SubjectCheck checkSubjectName(const QString& dataDirectory, const QString& entryPer,
                              const QString& name, qint64 except, int* storeError);

// Renames the subject at `recno`; every note of the same user that carried the
// old name takes the new one in the same write. `oldName` gets the old name.
[[nodiscard]] int renameSubject(const QString& dataDirectory, qint64 recno, const QString& name,
                                QString* oldName);
// Deletes the subject record; its notes keep their subject.
[[nodiscard]] int deleteSubject(const QString& dataDirectory, qint64 recno);
// Reads the subject record at `recno` (RecordNotFound when there is none).
[[nodiscard]] int readSubject(const QString& dataDirectory, qint64 recno, Sticky2* record);
// The user has at least one note filed under the name (compared without
// case, as the file relates them). True when the notes cannot be read, so
// that nothing is offered that would orphan notes.
bool subjectHasNotes(const QString& dataDirectory, const QString& entryPer, const QString& name);

// Fetches the note of a row again by its key; false when it is gone (or the
// record number now holds another note). `record` gets the stored record.
// Among records of the row's key the one at the row's record number is
// taken; when none is there (the file was replaced since the row was read)
// the only record of that key is, and with several it counts as gone.
bool fetchNote(const QString& dataDirectory, const NoteRow& row, Sticky* record);
// Deletes the note of a row and its time slips and marks the notes changed
// for the next synchronisation. StoreError::RecordNotFound when the row's
// note is gone; nothing is deleted then.
[[nodiscard]] int deleteNote(const QString& dataDirectory, const NoteRow& row);

// Tells the open notes (and those asking for their password) that the
// subject `oldName` of the user `per` is now called `newName`, so that their
// next save keeps the new name. Call it after renameSubject succeeded.
void announceSubjectRename(const QString& per, const QString& oldName, const QString& newName);

} // namespace pinwell::manage
