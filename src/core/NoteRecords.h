#pragma once

#include "core/Tables.h"

// What every window that deletes a note does to the notes file.
namespace pinwell {

// Deletes the note `notes` last read (or added) and then the time slips of
// its key, in one write. When the note cannot be deleted its slips stay. A
// note already gone (NoMoreRecords) still loses its slips, which nothing
// could reach any more. `slips` is opened when it is not; a notes file
// without a slips table deletes the note alone. Returns the store's error of
// the first step that failed.
[[nodiscard]] int deleteNoteAndSlips(StickyTable& notes, Sticky3Table& slips);

} // namespace pinwell
