#pragma once

#include <QString>

namespace pinwell {

// Moving the notes file into a newly chosen data folder at start.
struct NotesFileMove
{
    bool nothingToMove = false; // no source file, or the same folder twice
    int rc = 0;                 // 0 moved (or nothing to move), else why the move failed
    QString source;             // <fromDirectory>/JOTBOX.TPS
    QString target;             // <toDirectory>/JOTBOX.TPS
};

// Puts a consistent snapshot of fromDirectory's JOTBOX.TPS in place of
// toDirectory's (overwriting it), never a plain copy of a file another
// program may be writing or a crash left half written. The source stays
// where it is. On failure both files are as they were.
NotesFileMove moveNotesFile(const QString& fromDirectory, const QString& toDirectory);

// The message for a failed move, naming both files.
QString notesFileMoveFailureText(const NotesFileMove& move);

} // namespace pinwell
