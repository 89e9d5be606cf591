#pragma once

#include "control/ControlServices.h"

namespace pinwell::app {

// The control window's services, filled with the subsystems of this build.
// The one place that knows them all: the control window itself includes none.
control::ControlServices controlServices();

} // namespace pinwell::app
