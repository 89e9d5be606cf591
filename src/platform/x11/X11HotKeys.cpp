#include "platform/x11/X11HotKeys.h"

#include "platform/x11/X11Connection.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace pinwell::platform {

namespace {
constexpr xcb_keysym_t NumLockKeysym = 0xff7f;
constexpr quint16 ModifierMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
// How long after a hot key press a window it opens counts as its window.
constexpr int HotKeyWindowMs = 5000;

// The keysym of a hot-key character: letters (either case) and digits as
// the keys that carry them; other Latin-1 characters have keysyms equal to
// their code.
xcb_keysym_t keysymFor(QChar key)
{
    const char16_t c = key.unicode();
    if (c >= u'A' && c <= u'Z')
        return xcb_keysym_t(c - u'A' + u'a');
    if (c >= 0x20 && c <= 0xff)
        return xcb_keysym_t(c);
    return 0;
}

// The application's own top-level window for an X window id, when it is one
// the window manager manages (not a menu, tip or the like).
QWindow* managedWindow(xcb_window_t id)
{
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (!w->handle() || w->winId() != id) // winId() would make a window that has none
            continue;
        const Qt::WindowType type = w->type();
        return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool ? w : nullptr;
    }
    return nullptr;
}
} // namespace

struct X11HotKeys::Private
{
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t* symbols = nullptr;
    quint16 numLockMask = XCB_MOD_MASK_2;
    EwmhConnection ewmh;
    // The last hot key press not yet answered by a window.
    xcb_timestamp_t pressTime = 0;
    QDeadlineTimer pressWindow;

    // Asks the window manager to make the window active as the user's own
    // request, at the time of the key press.
    void activate(xcb_window_t window)
    {
        xcb_ewmh_request_change_active_window(
            ewmh.ewmh(), 0, window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, pressTime, XCB_NONE);
        xcb_flush(connection);
    }
};

X11HotKeys::X11HotKeys() : d(std::make_unique<Private>())
{
    d->connection = applicationConnection();
    if (!d->connection)
        return;
    d->root = xcb_setup_roots_iterator(xcb_get_setup(d->connection)).data->root;
    d->symbols = xcb_key_symbols_alloc(d->connection);

    // Num Lock sits on whichever modifier the keyboard map puts it.
    xcb_keycode_t* numLock = xcb_key_symbols_get_keycode(d->symbols, NumLockKeysym);
    auto* mapping = xcb_get_modifier_mapping_reply(
        d->connection, xcb_get_modifier_mapping(d->connection), nullptr);
    if (numLock && mapping) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping);
        const int perModifier = mapping->keycodes_per_modifier;
        for (int mod = 0; mod < 8; ++mod)
            for (int i = 0; i < perModifier; ++i)
                for (const xcb_keycode_t* n = numLock; *n != XCB_NO_SYMBOL; ++n)
                    if (codes[mod * perModifier + i] == *n)
                        d->numLockMask = quint16(1 << mod);
    }
    std::free(mapping);
    std::free(numLock);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeys::~X11HotKeys()
{
    removeAll();
    if (d->connection) {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
        xcb_key_symbols_free(d->symbols);
    }
}

bool X11HotKeys::available() const
{
    return d->connection != nullptr;
}

quint16 X11HotKeys::lockVariant(int index) const
{
    const quint16 variants[] = {0, XCB_MOD_MASK_LOCK, d->numLockMask,
                                quint16(XCB_MOD_MASK_LOCK | d->numLockMask)};
    return variants[index];
}

GlobalHotKeys::Result X11HotKeys::add(int number, int modifiers, QChar key)
{
    if (!d->connection)
        return Result::NoSession;
    remove(number);
    const xcb_keysym_t keysym = keysymFor(key);
    xcb_keycode_t* codes = keysym ? xcb_key_symbols_get_keycode(d->symbols, keysym) : nullptr;
    const xcb_keycode_t keycode = codes ? codes[0] : XCB_NO_SYMBOL;
    std::free(codes);
    if (keycode == XCB_NO_SYMBOL)
        return Result::NoSuchKey;

    quint16 mods = 0;
    if (modifiers & Alt)
        mods |= XCB_MOD_MASK_1;
    if (modifiers & Control)
        mods |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Shift)
        mods |= XCB_MOD_MASK_SHIFT;

    // owner_events 0: the press is reported to the root window even while one
    // of our own windows has the focus, so the key works there too. Another
    // client's grab of any variant makes ours fail with BadAccess; then the
    // variants we did get are given back, so a key is all or nothing.
    xcb_void_cookie_t cookies[4];
    for (int i = 0; i < 4; ++i)
        cookies[i] = xcb_grab_key_checked(d->connection, 0, d->root, quint16(mods | lockVariant(i)),
                                          keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool taken = false;
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(d->connection, cookie)) {
            taken = true;
            std::free(error);
        }
    }
    if (taken) {
        ungrab(keycode, mods);
        return Result::Taken;
    }
    m_grabs.push_back({number, keycode, mods});
    return Result::Registered;
}

void X11HotKeys::ungrab(quint8 keycode, quint16 mods)
{
    xcb_void_cookie_t cookies[4];
    for (int i = 0; i < 4; ++i)
        cookies[i] =
            xcb_ungrab_key_checked(d->connection, keycode, d->root, quint16(mods | lockVariant(i)));
    // Done when the server has carried it out, so that another program may
    // have the key as soon as this returns.
    for (const xcb_void_cookie_t& cookie : cookies)
        std::free(xcb_request_check(d->connection, cookie));
}

void X11HotKeys::remove(int number)
{
    for (auto it = m_grabs.begin(); it != m_grabs.end();) {
        if (it->number == number) {
            ungrab(it->keycode, it->mods);
            it = m_grabs.erase(it);
        } else {
            ++it;
        }
    }
}

void X11HotKeys::removeAll()
{
    for (const Grab& g : m_grabs)
        ungrab(g.keycode, g.mods);
    m_grabs.clear();
}

bool X11HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || m_grabs.empty())
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const int type = event->response_type & ~0x80;
    if (type == XCB_MAP_NOTIFY) {
        // The first window of ours that shows after a hot key press is the
        // one the key asked for: it gets the keyboard as the user's own
        // request (a window manager may deny a new window of a program the
        // user is not working in the focus, whatever its time).
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
        if (d->pressTime != 0 && !d->pressWindow.hasExpired() && map->event == map->window &&
            d->ewmh.ready() && managedWindow(map->window)) {
            d->activate(map->window);
            d->pressTime = 0;
        }
        return false;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (key->event != d->root)
        return false;
    const quint16 mods = key->state & ModifierMask;
    for (const Grab& g : m_grabs) {
        if (g.keycode == key->detail && g.mods == mods) {
            if (type != XCB_KEY_PRESS)
                return true;
            d->pressTime = key->time;
            d->pressWindow.setRemainingTime(HotKeyWindowMs);
            pressed(g.number);
            // Qt goes on with the press: it takes the press's time as the
            // time of the user's last action, which the windows it shows
            // then carry, so that a window manager that prevents focus
            // stealing gives them the keyboard. Qt has no window of its own
            // for the root, so the key reaches no window.
            return false;
        }
    }
    return false;
}

std::unique_ptr<GlobalHotKeys> createGlobalHotKeys()
{
    auto x11 = std::make_unique<X11HotKeys>();
    if (x11->available())
        return x11;
    return std::make_unique<NoGlobalHotKeys>();
}

} // namespace pinwell::platform
