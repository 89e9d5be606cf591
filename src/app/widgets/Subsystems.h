#pragma once

#include "control/ControlServices.h"
#include "manage/ManageServices.h"
#include "notes/NoteServices.h"

namespace pinwell::app {

// The control window's services, filled with the subsystems of this build.
// The one place that knows them all: the control window itself includes none.
control::ControlServices controlServices();

// The commands a note hands to other subsystems (properties, time slips,
// attach, print, e-mail, send); each one that is empty shows greyed.
notes::NoteServices noteServices();

// What the Manage notes window hands to other subsystems (opening and
// printing notes).
manage::ManageServices manageServices();

} // namespace pinwell::app
