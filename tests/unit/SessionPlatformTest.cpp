/*
 * Checks how the display platform is chosen from the session environment, how the built program
 * ends when no X display exists, and how the session notice is kept in the tray log. The
 * table-driven test passes SessionEnvironment values to chooseSessionPlatform and checks useXcb,
 * needsXDisplay and the notice text. The second test starts the program as a child process with a
 * Wayland-only environment and checks its exit code and its exact standard error. The third test
 * calls recordSessionNotice several times on one temporary data folder and reads the entries back
 * through IniFile.
 */
#include "platform/SessionPlatform.h"

#include "platform/settings/IniFile.h"
#include "support/QtPrint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pinwell::platform;

namespace {

TEST(SessionPlatform, WaylandSessionsRunThroughXWaylandUnlessTheUserChose)
{
    const struct
    {
        const char* what;
        SessionEnvironment env;
        bool useXcb;
        bool needsX;
        // A substring the notice must contain. nullptr means the notice must be empty.
        const char* noticeHas; // nullptr: no notice
    } cases[] = {
        {"X11 session", {{}, "x11", {}, ":0"}, false, true, nullptr},
        {"no session type, X display", {{}, {}, {}, ":0"}, false, true, nullptr},
        {"nothing at all", {}, false, true, nullptr},
        {"Wayland display", {"wayland-0", {}, {}, ":0"}, true, true, "XWayland"},
        {"Wayland session type", {{}, "wayland", {}, ":1"}, true, true, "XWayland"},
        {"session type in capitals", {{}, "Wayland", {}, ":1"}, true, true, "XWayland"},
        {"Wayland without XWayland", {"wayland-0", "wayland", {}, {}}, true, true, "XWayland"},
        {"user chose xcb on Wayland", {"wayland-0", "wayland", "xcb", ":0"}, false, true, nullptr},
        {"user chose Wayland",
         {"wayland-0", "wayland", "wayland", {}},
         false,
         false,
         "global hot keys are not available"},
        {"user chose a list, Wayland first",
         {"wayland-0", {}, "wayland;xcb", ":0"},
         false,
         false,
         "global hot keys are not available"},
        {"user chose offscreen", {"wayland-0", {}, "offscreen", {}}, false, false, nullptr},
        {"offscreen on X11", {{}, {}, "offscreen", {}}, false, false, nullptr},
        {"-platform on the command line",
         {"wayland-0", "wayland", {}, {}, true},
         false,
         false,
         nullptr},
    };
    // The capitalised session type still picks xcb, so the session type is compared without case.
    // Wayland with no X display still picks xcb and needs X; the missing display is dealt with at
    // start-up, as the next test shows. Offscreen, or a platform given on the command line, needs
    // no X display and has no notice.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SessionPlatform chosen = chooseSessionPlatform(c.env);
        EXPECT_EQ(chosen.useXcb, c.useXcb);
        EXPECT_EQ(chosen.needsXDisplay, c.needsX);
        if (c.noticeHas) {
            EXPECT_TRUE(chosen.notice.contains(QLatin1String(c.noticeHas))) << chosen.notice;
        } else {
            EXPECT_TRUE(chosen.notice.isEmpty()) << chosen.notice;
        }
    }
}

// Without any X server to reach, the program ends with one clear message
// rather than the toolkit's abort (which would also start the crash report).
TEST(SessionPlatform, NoXDisplayEndsWithAMessage)
{
    QTemporaryDir home;
    // The child gets temporary home, config, data and runtime folders, so the run touches no real
    // user files. DISPLAY and QT_QPA_PLATFORM are removed, so the program has to choose xcb itself
    // and then find no display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-test"));
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PINWELL_BUILD_DIR "/jotbox"), {});
    // A 30-second limit keeps a hung child from stalling the suite. On timeout the test stops
    // here.
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // NormalExit with code 1 rules out an abort, which QProcess would report as a crash.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1) << err;
    // Standard error must hold exactly two lines: the XWayland notice from the platform choice,
    // then the message about the missing display.
    EXPECT_EQ(err,
              QStringLiteral("jotbox: Wayland session: running through XWayland "
                             "(QT_QPA_PLATFORM=xcb); global hot keys may only work while an X11 "
                             "window has the focus\n"
                             "jotbox: no X display to run on (DISPLAY is not set): Pinwell needs "
                             "an X11 session, or XWayland on a Wayland session\n"));
}

} // namespace

// The tray log keeps the last start's notice: a Wayland start writes it, a
// later start with nothing to say clears it, and an X11 start on a data
// directory without a log leaves none behind. The tray's own entry stays.
TEST(SessionPlatform, TheNoticeIsKeptInTheTrayLogUntilAStartWithoutOne)
{
    QTemporaryDir data;
    const QString log = QDir(data.path()).filePath(QStringLiteral("TRX_TRAY.LOG"));
    // An empty notice with no log file succeeds without creating the file.
    ASSERT_TRUE(recordSessionNotice(data.path(), {}));
    EXPECT_FALSE(QFileInfo::exists(log));

    // An unrelated Tray entry is written first, to show that recording a notice keeps it.
    ASSERT_TRUE(IniFile::writeEntry(QStringLiteral("Tray"), QStringLiteral("Error"),
                                    QStringLiteral("1813"), log));
    const QString notice = QStringLiteral("Wayland session: running through XWayland");
    ASSERT_TRUE(recordSessionNotice(data.path(), notice));
    // Recording the same notice twice leaves one copy, so the entry is replaced and not appended.
    ASSERT_TRUE(recordSessionNotice(data.path(), notice));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_EQ(text.count("running through XWayland"), 1) << text.constData();
    // Lower-case section and key names find the entry, so IniFile lookups here ignore case.
    EXPECT_EQ(IniFile::readEntry(QStringLiteral("tray"), QStringLiteral("session"), {}, log),
              notice);

    // A start with no notice removes the Session entry but keeps the Error entry.
    ASSERT_TRUE(recordSessionNotice(data.path(), {}));
    EXPECT_EQ(IniFile::readEntry(QStringLiteral("Tray"), QStringLiteral("Session"), {}, log),
              QString());
    EXPECT_EQ(IniFile::readEntry(QStringLiteral("Tray"), QStringLiteral("Error"), {}, log),
              QStringLiteral("1813"));
}
