#pragma once

#include <QString>

namespace pinwell::platform {

// How jotbox reaches the desktop. Its notes place their own windows and its
// hot keys are grabs on the root window, which Wayland compositors do not
// give clients: on a Wayland session the program runs as an X11 client
// through XWayland instead, unless the user chose a platform themselves.
struct SessionEnvironment
{
    QString waylandDisplay; // WAYLAND_DISPLAY
    QString sessionType;    // XDG_SESSION_TYPE
    QString qpaPlatform;    // QT_QPA_PLATFORM
    QString display;        // DISPLAY
    // A "-platform" option on the command line, which wins over the rest.
    bool platformOption = false;

    // The process's own environment (platformOption stays false).
    static SessionEnvironment current();
};

struct SessionPlatform
{
    // Set QT_QPA_PLATFORM to "xcb" before the application object exists.
    bool useXcb = false;
    // The toolkit will talk to an X server: DISPLAY must name one that
    // answers, or the program ends with a message rather than the toolkit's
    // abort.
    bool needsXDisplay = false;
    // Said once at the start, empty when there is nothing to say.
    QString notice;
};

SessionPlatform chooseSessionPlatform(const SessionEnvironment& env);

// The tray log: TRX_TRAY.LOG in the data directory, in INI form.
QString trayLogFileName();

// Keeps the start's notice in the tray log as [Tray] Session=..., replacing
// the last start's, so what this session cannot do is written down once. A
// start with nothing to say clears an older notice (and creates no file).
// Returns false when the log could not be written.
bool recordSessionNotice(const QString& dataDirectory, const QString& notice);

// Whether the X server named by DISPLAY accepts a connection (defined with
// the X11 code).
bool xDisplayReachable();

} // namespace pinwell::platform
