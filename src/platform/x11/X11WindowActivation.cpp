/*
 * Lists the desktop's top-level windows and raises and focuses one of them on X11. A request goes
 * through the window manager as EWMH messages when one runs on the window's screen, and straight
 * to the X server otherwise. windowActivation() installs this once, or installs NoActivation,
 * which lists nothing and activates nothing, when the EWMH atoms could not be set up.
 */
#include "platform/x11/X11WindowActivation.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowList.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

namespace pinwell::platform {

namespace {
class NoActivation : public WindowActivation
{
public:
    std::vector<DesktopWindow> topLevelWindows() override { return {}; }
    bool activate(quint64) override { return false; }
};
} // namespace

// Members initialise in declaration order, so x11 must come first, since connection, ewmh and
// atoms are all read from it.
struct X11WindowActivation::Private
{
    EwmhConnection x11;
    xcb_connection_t* const connection = x11.connection();
    xcb_ewmh_connection_t& ewmh = *x11.ewmh();
    const bool atoms = x11.ready();
    X11WindowList list;

    // The screen number whose root is `root` (the EWMH requests go there).
    int screenOf(xcb_window_t root) const
    {
        // Counts screens until one's root matches; an unknown root falls back to screen 0.
        int n = 0;
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
             xcb_screen_next(&it), ++n)
            if (it.data->root == root)
                return n;
        return 0;
    }

    bool minimised(xcb_window_t w)
    {
        bool hidden = false;
        xcb_ewmh_get_atoms_reply_t states;
        // A window without a readable _NET_WM_STATE counts as not minimised.
        if (xcb_ewmh_get_wm_state_reply(&ewmh, xcb_ewmh_get_wm_state(&ewmh, w), &states, nullptr)) {
            for (uint32_t i = 0; i < states.atoms_len; ++i)
                hidden = hidden || states.atoms[i] == ewmh._NET_WM_STATE_HIDDEN;
            xcb_ewmh_get_atoms_reply_wipe(&states);
        }
        return hidden;
    }

    bool hasWindowManager(int screen)
    {
        xcb_window_t check = XCB_NONE;
        // A window manager is taken to be running when the root's _NET_SUPPORTING_WM_CHECK names a
        // window.
        return xcb_ewmh_get_supporting_wm_check_reply(
                   &ewmh, xcb_ewmh_get_supporting_wm_check(&ewmh, ewmh.screens[screen]->root),
                   &check, nullptr) &&
               check != XCB_NONE;
    }
};

X11WindowActivation::X11WindowActivation() : d(std::make_unique<Private>()) {}

X11WindowActivation::~X11WindowActivation() = default;

bool X11WindowActivation::available() const
{
    return d->atoms;
}

std::vector<DesktopWindow> X11WindowActivation::topLevelWindows()
{
    return d->list.topLevelWindows();
}

bool X11WindowActivation::activate(quint64 windowId)
{
    if (!d->atoms || windowId == 0)
        return false;
    const auto window = xcb_window_t(windowId);
    // The geometry reply gives the window's root, and from it the screen, and the call fails when
    // the window no longer exists.
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(d->connection, xcb_get_geometry(d->connection, window), nullptr);
    if (!geometry)
        return false; // gone
    const int screen = d->screenOf(geometry->root);
    std::free(geometry);

    // Mapping a minimised window is how a client asks for it back (ICCCM);
    // window managers that un-minimise on activation do no harm with it.
    if (d->minimised(window))
        xcb_map_window(d->connection, window);
    if (d->hasWindowManager(screen)) {
        xcb_ewmh_request_change_active_window(&d->ewmh, screen, window,
                                              XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                              XCB_NONE);
        xcb_ewmh_request_restack_window(&d->ewmh, screen, window, XCB_NONE, XCB_STACK_MODE_ABOVE);
    } else {
        // With nothing managing windows, the client raises the window and gives it the focus
        // itself; focus reverts to the parent if the window goes.
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(d->connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_set_input_focus(d->connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    }
    // Requests are buffered, so the flush sends them before returning.
    xcb_flush(d->connection);
    return true;
}

WindowActivation& windowActivation()
{
    // Only the first call builds an object; later calls return what was installed.
    if (WindowActivation* installed = WindowActivation::installed())
        return *installed;
    auto x11 = std::make_unique<X11WindowActivation>();
    if (x11->available())
        WindowActivation::install(std::move(x11));
    else
        WindowActivation::install(std::make_unique<NoActivation>());
    return *WindowActivation::installed();
}

} // namespace pinwell::platform
