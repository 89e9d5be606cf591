/*
 * Reaches the X server in three ways: through Qt's own connection, through EWMH atoms interned on
 * that connection, and through a separate probe of DISPLAY.
 */
#include "platform/x11/X11Connection.h"

#include "platform/SessionPlatform.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

namespace pinwell::platform {

xcb_connection_t* applicationConnection()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

EwmhConnection::EwmhConnection() : m_connection(applicationConnection())
{
    if (!m_connection)
        return;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(m_connection, &m_ewmh);
    // m_ready is true only when every atom reply arrived, and the destructor wipes the atoms only
    // in that case.
    m_ready = xcb_ewmh_init_atoms_replies(&m_ewmh, cookies, nullptr) != 0;
}

EwmhConnection::~EwmhConnection()
{
    if (m_ready)
        xcb_ewmh_connection_wipe(&m_ewmh);
}

} // namespace pinwell::platform

namespace pinwell::platform {

bool xDisplayReachable()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    // A throwaway connection, closed at once; xcb_connect returns an object even on failure, so
    // its error state decides the result.
    xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
    const bool reachable = probe && xcb_connection_has_error(probe) == 0;
    if (probe)
        xcb_disconnect(probe);
    return reachable;
}

} // namespace pinwell::platform
