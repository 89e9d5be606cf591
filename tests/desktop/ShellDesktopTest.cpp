// The shell commands beside a running jotbox: a note added from the shell
// shows on the screen at once, in the running copy, and --list reads the
// file the program uses; and a Wayland session's jotbox running through
// XWayland.
#include "DesktopHelpers.h"
#include "core/NoteKey.h"
#include "core/NoteText.h"
#include "support/QtPrint.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::desktop;

namespace {

struct Shell
{
    int code = -1;
    QString out;
    QString err;
};

// jotbox as a command in a terminal of the same user and desktop.
Shell shellCommand(const JotboxRun& user, const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QDir home(user.homeDirectory());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("DISPLAY"), sessionDisplay());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("PINWELL_TEST_HOOKS"), QStringLiteral("1"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PINWELL_BUILD_DIR "/jotbox"), args);
    Shell r;
    if (!p.waitForFinished(30000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

qint64 processOfWindow(const QString& window)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), window})
        .trimmed()
        .toLongLong();
}

} // namespace

TEST(ShellDesktopTest, ANoteAddedFromTheShellShowsWhileJotboxRuns)
{
    JotboxRun jotbox;
    jotbox.setSetting(QStringLiteral("AutoTitle"), QStringLiteral("1"));
    const QString kept = jotbox.addNote(QStringLiteral("Already there"), "old text");
    ASSERT_TRUE(jotbox.start());
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: running"))) << jotbox.output();

    const QString title = QStringLiteral("Added from the shell");
    const Shell added = shellCommand(
        jotbox, {QStringLiteral("--new"), title + QStringLiteral("\nwith a second line")});
    ASSERT_EQ(added.code, 0) << added.err;
    EXPECT_EQ(added.err, QString());
    const QString key = added.out.trimmed();
    ASSERT_TRUE(NoteKey::parse(key).has_value()) << added.out;

    // The note in the file, and its window on the screen.
    bool stored = false;
    for (const Sticky& n : jotbox.notes())
        if (NoteKey(n.ENTRYDATE, n.ENTRYTIME, n.ENTRYPER).toString() == key)
            stored = notes::plainText(n.NOTETEXT, QStringLiteral("General")) ==
                     title + QStringLiteral("\nwith a second line");
    EXPECT_TRUE(stored);
    const QString pattern = QStringLiteral("^") + title + QStringLiteral("$");
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(pattern).size() == 1; }, 20000))
        << jotbox.output();
    const QString window = visibleWindows(pattern).value(0);
    // Shown by the running copy itself, among its own notes, not by a
    // process of its own.
    EXPECT_EQ(processOfWindow(window), jotbox.processId());
    if (qEnvironmentVariableIsSet("PINWELL_SHOT"))
        run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                       qEnvironmentVariable("PINWELL_SHOT")});

    // --list reads the file the running copy uses, with the new note last.
    const Shell listed = shellCommand(jotbox, {QStringLiteral("--list")});
    ASSERT_EQ(listed.code, 0) << listed.err;
    const QStringList lines = listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << listed.out;
    EXPECT_TRUE(lines[0].startsWith(kept + QLatin1Char('\t')) &&
                lines[0].endsWith(QLatin1String("\tAlready there")))
        << lines[0];
    EXPECT_TRUE(lines[1].startsWith(key + QLatin1Char('\t')) &&
                lines[1].endsWith(QLatin1Char('\t') + title))
        << lines[1];

    // Closed as the user closes it: the window goes, the note stays.
    XClient x;
    x.closeWindow(window.toUInt());
    EXPECT_TRUE(waitUntil([&] { return visibleWindows(pattern).isEmpty(); }, 15000));
    EXPECT_TRUE(jotbox.isRunning());
    EXPECT_TRUE(jotbox.terminate());
}

TEST(ShellDesktopTest, OnAWaylandSessionItRunsThroughXWayland)
{
    JotboxRun jotbox;
    jotbox.setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-test"));
    jotbox.setEnvironment(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    // As a session sets nothing for the toolkit.
    jotbox.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QString());
    ASSERT_TRUE(jotbox.start());
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: running"))) << jotbox.output();
    const QString said = jotbox.output();
    EXPECT_EQ(said.count(QLatin1String("running through XWayland")), 1) << said;
    // An X11 client: its tray icon sits in the X tray host.
    EXPECT_TRUE(waitUntil([] { return trayIconGeometry().has_value(); }));
    EXPECT_TRUE(jotbox.terminate());
    // Written down in the tray log as well, where it outlasts the terminal.
    QFile log(QDir(jotbox.dataDirectory()).filePath(QStringLiteral("TRX_TRAY.LOG")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    EXPECT_EQ(logged.count("running through XWayland"), 1) << logged.constData();
}
