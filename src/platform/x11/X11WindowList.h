#pragma once

#include "platform/WindowList.h"

#include <memory>

namespace pinwell::platform {

// The window manager's list of top-level windows (_NET_CLIENT_LIST_STACKING),
// read through the application's own X connection, topmost first, with each
// window's title (_NET_WM_NAME, else WM_NAME), whether it is on the screen
// (mapped, or minimised) and its process (_NET_WM_PID).
class X11WindowList : public WindowList
{
public:
    X11WindowList();
    ~X11WindowList() override;
    X11WindowList(const X11WindowList&) = delete;
    X11WindowList& operator=(const X11WindowList&) = delete;

    bool available() const override;
    std::vector<DesktopWindow> topLevelWindows() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace pinwell::platform
