#pragma once

#include "platform/WindowList.h"

#include <memory>
#include <vector>

namespace pinwell::platform {

// Brings a top-level window, ours or another program's, to the user: out of
// the minimised state, on top, and active. The request goes to the window
// manager as a pager or task bar sends it (a direct user action), so focus
// stealing prevention lets it through. The X11 version is in
// platform/x11; tests install their own.
class WindowActivation
{
public:
    virtual ~WindowActivation() = default;
    // The desktop's top-level windows, topmost first (as WindowList).
    virtual std::vector<DesktopWindow> topLevelWindows() = 0;
    // False when the window is gone or the session has no window manager to ask.
    virtual bool activate(quint64 windowId) = 0;

    // The installed one, or nullptr.
    static WindowActivation* installed();
    // Replaces the process's activation (takes ownership; nullptr removes it).
    static void install(std::unique_ptr<WindowActivation> activation);
};

// The process's window activation: the one installed, else, from the first
// use on, X11's (or one that finds and activates nothing off X11). Made by
// the X11 layer (platform/x11), so only the windows library can call it.
WindowActivation& windowActivation();

} // namespace pinwell::platform
