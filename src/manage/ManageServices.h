#pragma once

#include "core/NoteKey.h"
#include "core/Tables.h"

#include <functional>

class QWidget;

namespace pinwell::manage {

// What the Manage notes window reaches in other subsystems; src/app fills it.
// An empty entry means that subsystem is not there: what needs it is greyed.
struct ManageServices
{
    // Opens a note in a window of its own (a new note with a blank key).
    std::function<void(NoteMode mode, const NoteArgument& argument)> openNote;
    // Prints the note.
    std::function<void(const Sticky& record, QWidget* parent)> print;
};

} // namespace pinwell::manage
