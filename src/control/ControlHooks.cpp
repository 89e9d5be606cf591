/*
 * Holds the one process-wide ControlHooks, made at its first use.
 */
#include "control/ControlHooks.h"

namespace pinwell::control {

ControlHooks& ControlHooks::instance()
{
    static ControlHooks hooks;
    return hooks;
}

} // namespace pinwell::control
