/*
 * Lists the window manager's top-level client windows over the application's X connection, topmost
 * first, each with its title, process id, client machine and whether it counts as on screen. The
 * Private state opens one EWMH connection at construction. Both available() and topLevelWindows()
 * go by its readiness flag, so an instance without the EWMH atoms yields an empty list.
 * topLevelWindows() sends every property and attribute request for all windows before it reads any
 * reply. createWindowList() returns this list when it is available and the empty fallback
 * otherwise.
 */
#include "platform/x11/X11WindowList.h"

#include "platform/x11/X11Connection.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

namespace pinwell::platform {

// Members are initialised in declaration order, so x11 must stay first: connection, ewmh and atoms
// are all read from it.
struct X11WindowList::Private
{
    EwmhConnection x11;
    xcb_connection_t* const connection = x11.connection();
    xcb_ewmh_connection_t& ewmh = *x11.ewmh();
    const bool atoms = x11.ready();
};

X11WindowList::X11WindowList() : d(std::make_unique<Private>()) {}

X11WindowList::~X11WindowList() = default;

bool X11WindowList::available() const
{
    return d->atoms;
}

std::vector<DesktopWindow> X11WindowList::topLevelWindows()
{
    std::vector<DesktopWindow> out;
    // Without the atoms no stacking list can be asked for, so the caller gets an empty list, the
    // same as after a failed request.
    if (!d->atoms)
        return out;
    xcb_ewmh_get_windows_reply_t clients;
    // This fails, for example, when the window manager publishes no _NET_CLIENT_LIST_STACKING;
    // nothing is listed then.
    if (!xcb_ewmh_get_client_list_stacking_reply(
            &d->ewmh, xcb_ewmh_get_client_list_stacking(&d->ewmh, 0), &clients, nullptr))
        return out;

    // All requests first, then all replies: one round trip for the lot.
    struct Pending
    {
        xcb_window_t window;
        // Every cookie here is read back by its reply call in the second loop, so no reply is left
        // waiting on the connection.
        xcb_get_property_cookie_t netName, name, pid, state, machine;
        xcb_get_window_attributes_cookie_t attributes;
    };
    std::vector<Pending> pending;
    pending.reserve(clients.windows_len);
    // The list runs from the bottom of the stack up; callers want the top first.
    for (uint32_t i = clients.windows_len; i-- > 0;) {
        // With windows_len 3 the loop visits 2, 1, 0; with an empty list it does not run at all.
        const xcb_window_t w = clients.windows[i];
        // WM_NAME is asked for at most 256 32-bit units (1024 bytes) and WM_CLIENT_MACHINE for 64
        // units (256 bytes); longer values come back cut short.
        pending.push_back(
            {w, xcb_ewmh_get_wm_name(&d->ewmh, w),
             xcb_get_property(d->connection, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256),
             xcb_ewmh_get_wm_pid(&d->ewmh, w), xcb_ewmh_get_wm_state(&d->ewmh, w),
             xcb_get_property(d->connection, 0, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 0,
                              64),
             xcb_get_window_attributes(d->connection, w)});
    }
    // Only the window ids were copied into pending, so the stacking reply can be freed before any
    // reply is read.
    xcb_ewmh_get_windows_reply_wipe(&clients);

    for (const Pending& p : pending) {
        DesktopWindow window;
        window.id = p.window;

        xcb_ewmh_get_utf8_strings_reply_t utf8;
        // _NET_WM_NAME is UTF-8 and takes precedence. The WM_NAME reply below is still fetched
        // either way, so that it is freed.
        if (xcb_ewmh_get_wm_name_reply(&d->ewmh, p.netName, &utf8, nullptr)) {
            window.title = QString::fromUtf8(utf8.strings, int(utf8.strings_len));
            xcb_ewmh_get_utf8_strings_reply_wipe(&utf8);
        }
        if (auto* name = xcb_get_property_reply(d->connection, p.name, nullptr)) {
            // WM_NAME serves only as a fallback, only in 8-bit format, and is read as Latin-1.
            if (window.title.isEmpty() && name->format == 8)
                window.title =
                    QString::fromLatin1(static_cast<const char*>(xcb_get_property_value(name)),
                                        xcb_get_property_value_length(name));
            std::free(name);
        }
        // A title may carry a terminating NUL.
        while (window.title.endsWith(QChar(0)))
            window.title.chop(1);

        uint32_t pid = 0;
        // When the window sets no _NET_WM_PID, window.pid keeps whatever value DesktopWindow
        // starts with.
        if (xcb_ewmh_get_wm_pid_reply(&d->ewmh, p.pid, &pid, nullptr))
            window.pid = pid;

        if (auto* machine = xcb_get_property_reply(d->connection, p.machine, nullptr)) {
            if (machine->format == 8)
                window.clientMachine =
                    QString::fromLatin1(static_cast<const char*>(xcb_get_property_value(machine)),
                                        xcb_get_property_value_length(machine));
            std::free(machine);
            // The same trimming of trailing NULs as for the title.
            while (window.clientMachine.endsWith(QChar(0)))
                window.clientMachine.chop(1);
        }

        bool minimised = false;
        xcb_ewmh_get_atoms_reply_t states;
        if (xcb_ewmh_get_wm_state_reply(&d->ewmh, p.state, &states, nullptr)) {
            for (uint32_t i = 0; i < states.atoms_len; ++i)
                minimised = minimised || states.atoms[i] == d->ewmh._NET_WM_STATE_HIDDEN;
            xcb_ewmh_get_atoms_reply_wipe(&states);
        }
        if (auto* attributes =
                xcb_get_window_attributes_reply(d->connection, p.attributes, nullptr)) {
            // A minimised window still counts as on the screen, as a program's
            // window does in its task bar.
            window.visible = attributes->map_state == XCB_MAP_STATE_VIEWABLE || minimised;
            std::free(attributes);
        } else {
            continue; // gone meanwhile
        }
        out.push_back(std::move(window));
    }
    return out;
}

std::unique_ptr<WindowList> createWindowList()
{
    auto x11 = std::make_unique<X11WindowList>();
    // Only a list whose EWMH atoms are ready is returned; otherwise the caller gets a
    // NoWindowList.
    if (x11->available())
        return x11;
    return std::make_unique<NoWindowList>();
}

} // namespace pinwell::platform
