/*
 * Reads the session's display variables and decides whether to force the xcb platform, whether an
 * X display must answer, and what to tell the user once. The notice is then recorded in the tray
 * log's INI file.
 */
#include "platform/SessionPlatform.h"

#include "platform/settings/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace pinwell::platform {

SessionEnvironment SessionEnvironment::current()
{
    SessionEnvironment env;
    env.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    env.sessionType = qEnvironmentVariable("XDG_SESSION_TYPE");
    env.qpaPlatform = qEnvironmentVariable("QT_QPA_PLATFORM");
    env.display = qEnvironmentVariable("DISPLAY");
    return env;
}

SessionPlatform chooseSessionPlatform(const SessionEnvironment& env)
{
    SessionPlatform out;
    const bool wayland =
        !env.waylandDisplay.trimmed().isEmpty() ||
        env.sessionType.trimmed().compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
    // A -platform option leaves every field at its default: no forced xcb, no display check, no
    // notice.
    if (env.platformOption)
        return out;
    // QT_QPA_PLATFORM may list several platforms ("wayland;xcb"); the toolkit
    // takes the first that loads.
    const QString chosen = env.qpaPlatform.section(QLatin1Char(';'), 0, 0).trimmed();
    if (!env.qpaPlatform.trimmed().isEmpty()) {
        // An explicit QT_QPA_PLATFORM is followed as given; e.g. "wayland;xcb" on a Wayland
        // session picks wayland, needs no X display and gets the notice.
        out.needsXDisplay = chosen == QLatin1String("xcb");
        if (wayland && chosen.startsWith(QLatin1String("wayland")))
            out.notice =
                QStringLiteral(
                    "QT_QPA_PLATFORM=%1 on a Wayland session: notes cannot place their windows and "
                    "global hot keys are not available (leave QT_QPA_PLATFORM unset to run through "
                    "XWayland)")
                    .arg(env.qpaPlatform);
        return out;
    }
    out.needsXDisplay = true;
    if (wayland) {
        out.useXcb = true;
        out.notice = QStringLiteral(
            "Wayland session: running through XWayland (QT_QPA_PLATFORM=xcb); global hot keys "
            "may only work while an X11 window has the focus");
    }
    return out;
}

QString trayLogFileName()
{
    return QStringLiteral("TRX_TRAY.LOG");
}

bool recordSessionNotice(const QString& dataDirectory, const QString& notice)
{
    const QString file = QDir(dataDirectory).filePath(trayLogFileName());
    const QString section = QStringLiteral("Tray");
    const QString entry = QStringLiteral("Session");
    // With nothing to say and nothing stored, this returns without creating the file; otherwise an
    // empty notice overwrites the old one.
    if (notice.isEmpty() &&
        (!QFileInfo::exists(file) || IniFile::readEntry(section, entry, {}, file).isEmpty()))
        return true;
    return IniFile::writeEntry(section, entry, notice, file);
}

} // namespace pinwell::platform
