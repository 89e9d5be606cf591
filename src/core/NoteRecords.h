#pragma once

#include "core/Tables.h"

// What every window that deletes a note does to the notes file.
namespace pinwell {

// Deletes the note `notes` last read (or added) and then the time slips of
// its key, in one write. A note that cannot be deleted (NoMoreRecords: the
// handle is on no record, the file was replaced, the note is gone) keeps its
// slips. `slips` is opened when it is not; when it cannot be, the note goes
// alone. Returns the store's error of the first step that failed.
[[nodiscard]] int deleteNoteAndSlips(StickyTable& notes, Sticky3Table& slips);

} // namespace pinwell
