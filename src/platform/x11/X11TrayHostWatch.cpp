#include "platform/x11/X11TrayHostWatch.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace pinwell::platform {

namespace {
xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    auto* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}
} // namespace

X11TrayHostWatch::X11TrayHostWatch(std::function<void()> trayHostStarted)
    : m_started(std::move(trayHostStarted))
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    auto* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    m_connection = c;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    m_manager = internAtom(c, "MANAGER");
    m_selection = internAtom(c, "_NET_SYSTEM_TRAY_S0");

    // The broadcast goes to clients that listen for structure changes on the
    // root window. Add that to what the application already listens for
    // (an event mask is per client, so setting it alone would drop Qt's).
    if (auto* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, m_root), nullptr)) {
        const uint32_t mask = attributes->your_event_mask;
        std::free(attributes);
        if (!(mask & XCB_EVENT_MASK_STRUCTURE_NOTIFY)) {
            const uint32_t value = mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &value);
            xcb_flush(c);
        }
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11TrayHostWatch::~X11TrayHostWatch()
{
    if (m_connection && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11TrayHostWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE)
        return false;
    auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
    if (client->window == m_root && client->type == m_manager && client->format == 32 &&
        client->data.data32[1] == m_selection && m_started)
        m_started();
    return false; // Qt's own tray code wants it as well
}

} // namespace pinwell::platform
