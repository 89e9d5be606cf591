// Attaching on a real desktop: the windows a note can be attached to, read
// from the X server. (The real jotbox bringing up attached notes is in
// JotboxDesktopTest.)
#include "DesktopHelpers.h"
#include "notes/AttachWindows.h"
#include "platform/x11/X11WindowList.h"
#include "support/QtPrint.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

using namespace pinwell;
using namespace pinwell::desktop;

namespace {

// Returns the first row whose title matches exactly, or null if none does. The pointer points into
// rows and is valid only as long as that vector is.
const notes::AttachableWindow* findRow(const std::vector<notes::AttachableWindow>& rows,
                                       const QString& title)
{
    for (const auto& r : rows)
        if (r.title == title)
            return &r;
    return nullptr;
}

// Sets a property of a window as its program would have.
void setProperty(quint64 window, const char* name, const char* format, const QString& value)
{
    // xprop's -f gives the property its format before -set writes the value: "32c" for a 32-bit
    // cardinal such as a pid, and "8s" for a string.
    run(QStringLiteral("xprop"),
        {QStringLiteral("-id"), QString::number(window), QStringLiteral("-f"),
         QString::fromLatin1(name), QString::fromLatin1(format), QStringLiteral("-set"),
         QString::fromLatin1(name), value});
}

TEST(AttachDesktopTest, TheListNamesOtherProgramsAndLeavesOutThisProcesssWindows)
{
    platform::X11WindowList list;
    ASSERT_TRUE(list.available());
    // A window of this very process, which must be missing from the attachable rows.
    QWidget own;
    own.setWindowTitle(QStringLiteral("Attach test own window"));
    own.resize(200, 100);
    own.show();

    QProcess xmessage;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), sessionDisplay());
    xmessage.setProcessEnvironment(env);
    xmessage.start(
        QStringLiteral("xmessage"),
        {QStringLiteral("-title"), QStringLiteral("Attach test message"), QStringLiteral("hello")});
    ASSERT_TRUE(xmessage.waitForStarted());
    XClient other;
    // The raw xcb window has names but no host or pid, until the properties are set below.
    const quint32 remote = other.showWindow(QStringLiteral("Attach test remote"));

    const auto find = [&](const QString& title) -> std::optional<platform::DesktopWindow> {
        for (const auto& w : list.topLevelWindows())
            if (w.title == title)
                return w;
        return std::nullopt;
    };
    // Windows are mapped asynchronously, so the test waits until all three appear in the list.
    ASSERT_TRUE(waitUntil([&] {
        return find(QStringLiteral("Attach test message")) &&
               find(QStringLiteral("Attach test own window")) &&
               find(QStringLiteral("Attach test remote"));
    }));
    // xmessage names its host but not its pid: as a program that does.
    const auto message = find(QStringLiteral("Attach test message"));
    EXPECT_EQ(message->clientMachine, platform::thisHostName());
    setProperty(message->id, "_NET_WM_PID", "32c", QString::number(xmessage.processId()));
    // A window of another host whose pid happens to be ours here.
    setProperty(remote, "WM_CLIENT_MACHINE", "8s", QStringLiteral("elsewhere.example"));
    setProperty(remote, "_NET_WM_PID", "32c", QString::number(QCoreApplication::applicationPid()));
    // The rows are built only after the list shows the new host. Otherwise the remote window could
    // still be read with its old properties.
    ASSERT_TRUE(waitUntil([&] {
        const auto w = find(QStringLiteral("Attach test remote"));
        return w && w->clientMachine == QStringLiteral("elsewhere.example");
    }));

    const auto rows =
        notes::attachableWindows(list.topLevelWindows(), 0, notes::AttachContext::current());
    const auto* named = findRow(rows, QStringLiteral("Attach test message"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->program, QStringLiteral("xmessage"));
    const auto* unnamed = findRow(rows, QStringLiteral("Attach test remote"));
    ASSERT_NE(unnamed, nullptr);
    // The remote window's pid equals ours, but its host is another one. It is still listed, but
    // with no program name.
    EXPECT_EQ(unnamed->program, QString());
    // The own window's host is this one, which is what leaves it out of the rows.
    EXPECT_EQ(find(QStringLiteral("Attach test own window"))->clientMachine,
              platform::thisHostName());
    EXPECT_EQ(findRow(rows, QStringLiteral("Attach test own window")), nullptr);

    // Cleanup: the remote window is destroyed and xmessage is given 5 s to stop.
    other.destroyWindow(remote);
    xmessage.terminate();
    xmessage.waitForFinished(5000);
}

} // namespace
