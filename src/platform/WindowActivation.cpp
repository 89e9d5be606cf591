/*
 * Keeps the process's one installed WindowActivation in a function-local static unique_ptr.
 * install() replaces it, destroying any previous one, and installed() returns a pointer that does
 * not own it.
 */
#include "platform/WindowActivation.h"

namespace pinwell::platform {

namespace {
std::unique_ptr<WindowActivation>& current()
{
    static std::unique_ptr<WindowActivation> activation;
    return activation;
}
} // namespace

WindowActivation* WindowActivation::installed()
{
    return current().get();
}

void WindowActivation::install(std::unique_ptr<WindowActivation> activation)
{
    current() = std::move(activation);
}

} // namespace pinwell::platform
