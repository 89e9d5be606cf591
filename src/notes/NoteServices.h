#pragma once

#include <QString>
#include <functional>

namespace pinwell {
class NoteWindow;

namespace notes {

// Commands of a note whose windows belong to other parts of the program.
// src/app fills them (app::noteServices()); a test hands in its own. Each
// empty one is shown greyed (menu, toolbar) and its key does nothing. The
// note window stores its current tab before it calls properties and e-mail,
// and afterwards shows its tabs again (properties) or the time-slip icon
// (time slips).
struct NoteServices
{
    // Opens another note in a window of its own and shows it (the new note
    // a note makes); the same as the control window's, so there is one way
    // a note window comes up. mode and argument as NoteWindow takes them.
    std::function<void(const QString& mode, const QString& argument)> openNote;

    std::function<void(NoteWindow&)> properties;
    std::function<void(NoteWindow&)> timeSlips;
    std::function<void(NoteWindow&)> newTimeSlip;
    std::function<void(NoteWindow&)> attach;
    std::function<void(NoteWindow&)> print;
    std::function<void(NoteWindow&)> email;
    std::function<void(NoteWindow&, int entry)> sendTo; // 1-based address-book entry
};

} // namespace notes
} // namespace pinwell
