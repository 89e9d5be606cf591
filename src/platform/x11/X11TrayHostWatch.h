#pragma once

#include <QAbstractNativeEventFilter>
#include <functional>

namespace pinwell::platform {

// Tells when a tray host takes over the desktop's system tray: the X11 form
// of the "task bar was created" broadcast, a MANAGER message on the root
// window for the selection _NET_SYSTEM_TRAY_S<screen>. Does nothing when the
// application does not run on X11.
class X11TrayHostWatch : private QAbstractNativeEventFilter
{
public:
    explicit X11TrayHostWatch(std::function<void()> trayHostStarted);
    ~X11TrayHostWatch() override;
    X11TrayHostWatch(const X11TrayHostWatch&) = delete;
    X11TrayHostWatch& operator=(const X11TrayHostWatch&) = delete;

    bool available() const { return m_connection != nullptr; }

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    std::function<void()> m_started;
    void* m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_manager = 0;
    quint32 m_selection = 0;
};

} // namespace pinwell::platform
