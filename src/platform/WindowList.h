#pragma once

#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace pinwell::platform {

// One top-level window of the desktop, as other programs show them.
struct DesktopWindow
{
    // Every field has its default, so a window is written as {id, title,
    // visible, pid} or with its host too.
    DesktopWindow(quint64 windowId = 0, QString windowTitle = {}, bool isVisible = false,
                  qint64 processId = 0, QString host = {})
        : id(windowId), title(std::move(windowTitle)), visible(isVisible), pid(processId),
          clientMachine(std::move(host))
    {
    }

    quint64 id = 0;
    QString title;
    bool visible = false;
    qint64 pid = 0; // 0 when the window does not say
    // The host the window's program runs on (WM_CLIENT_MACHINE), empty when
    // the window does not say. A pid means something only on this host.
    QString clientMachine;
};

// The desktop's top-level windows, topmost first.
class WindowList
{
public:
    virtual ~WindowList() = default;
    // False when the session cannot list other programs' windows.
    virtual bool available() const = 0;
    virtual std::vector<DesktopWindow> topLevelWindows() = 0;
};

// The stand-in for sessions without X11: an empty desktop.
class NoWindowList : public WindowList
{
public:
    bool available() const override { return false; }
    std::vector<DesktopWindow> topLevelWindows() override { return {}; }
};

// The program file a process runs (the target of /proc/PID/exe), empty when
// it cannot be read (the process has ended or belongs to another user).
QString processExecutable(qint64 pid);

// This host's name as programs put it into WM_CLIENT_MACHINE.
QString thisHostName();

// The window list this session offers: X11's, or an empty one elsewhere.
// Made by the X11 layer (platform/x11), so only the windows library can call it.
std::unique_ptr<WindowList> createWindowList();

} // namespace pinwell::platform
