#pragma once

#include "core/NoteKey.h"

#include <functional>

class QWidget;

namespace pinwell::notes {
class NoteDocument;

// Commands of a note whose windows belong to other parts of the program.
// src/app fills them (app::noteServices()); a test hands in its own. Each
// empty one is shown greyed (menu, toolbar) and its key does nothing.
//
// A hand-over gets the note's data with the text box already in its current
// tab, and the note window as the parent of whatever it shows. Afterwards the
// note counts as changed, and the window shows again what the hand-over may
// have changed: the tabs, title and colour after properties, the time-slip
// icon after the time slips.
struct NoteServices
{
    // Opens another note in a window of its own and shows it (the new note
    // a note makes); the same as the control window's, so there is one way
    // a note window comes up.
    std::function<void(NoteMode mode, const NoteArgument& argument)> openNote;

    using HandOver = std::function<void(NoteDocument& note, QWidget* parent)>;
    HandOver properties;
    HandOver timeSlips;
    HandOver newTimeSlip;
    HandOver attach;
    HandOver print;
    HandOver email;
    // entry: the 1-based address-book entry.
    std::function<void(NoteDocument& note, QWidget* parent, int entry)> sendTo;
};

} // namespace pinwell::notes
