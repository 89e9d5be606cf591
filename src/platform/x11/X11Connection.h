#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

namespace pinwell::platform {

// The application's own X connection (Qt's), or nullptr when the program does
// not run on X11 or has no QGuiApplication.
xcb_connection_t* applicationConnection();

// The EWMH atoms on the application's connection, interned once for the
// lifetime of the object. `ready()` is false off X11 or when the server did
// not answer.
class EwmhConnection
{
public:
    EwmhConnection();
    ~EwmhConnection();
    EwmhConnection(const EwmhConnection&) = delete;
    EwmhConnection& operator=(const EwmhConnection&) = delete;

    bool ready() const { return m_ready; }
    xcb_connection_t* connection() const { return m_connection; }
    xcb_ewmh_connection_t* ewmh() { return &m_ewmh; }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_ewmh_connection_t m_ewmh{};
    bool m_ready = false;
};

} // namespace pinwell::platform
