#pragma once

#include "platform/WindowActivation.h"

#include <memory>

namespace pinwell::platform {

class X11WindowList;

// Activation through the application's own X connection: a minimised window
// is mapped again (which un-minimises it), then the window manager is asked
// with _NET_ACTIVE_WINDOW and _NET_RESTACK_WINDOW, source indication 2, to
// make it active and raise it. Without a window manager the window is
// raised directly.
class X11WindowActivation : public WindowActivation
{
public:
    X11WindowActivation();
    ~X11WindowActivation() override;
    X11WindowActivation(const X11WindowActivation&) = delete;
    X11WindowActivation& operator=(const X11WindowActivation&) = delete;

    bool available() const;
    std::vector<DesktopWindow> topLevelWindows() override;
    bool activate(quint64 windowId) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace pinwell::platform
