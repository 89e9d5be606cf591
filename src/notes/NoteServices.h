#pragma once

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
