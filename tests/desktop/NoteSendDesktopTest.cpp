// Two copies of jotbox on one desktop: a note sent from one's note menu
// (Send To) arrives in the other's data file, and a wrong password is told
// to the sender.
#include "DesktopHelpers.h"
#include "support/QtPrint.h"

#include <QDir>
#include <QTcpServer>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

using namespace pinwell;
using namespace pinwell::desktop;

namespace {

quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::Any, 0);
    return s.serverPort();
}

void addConnection(const JotboxRun& run, const QString& location, quint16 port,
                   const QString& password)
{
    std::thread([&] {
        Sticky4Table t(run.dataDirectory());
        if (t.open() != 0)
            return;
        t.rec.CONNECTIONNAME = QStringLiteral("Receiver");
        t.rec.LOCATION = location;
        t.rec.IPADDRESS = QStringLiteral("127.0.0.1");
        t.rec.IPPORT = qint16(port);
        t.rec.IPPASSWORD = password;
        EXPECT_EQ(t.add(), 0);
        t.close();
    }).join();
}

// Opens the note's menu with the right button (the toolbar is hidden) and
// walks to Send To with the keys: `down` steps from the top, then the
// submenu's `entry`-th entry.
void sendFromMenu(const QString& window, int down, int entry)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                    QStringLiteral("40"), QStringLiteral("60")});
    run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("3")});
    QThread::msleep(500);
    for (int i = 0; i < down; ++i)
        pressKeys(QStringLiteral("Down"));
    pressKeys(QStringLiteral("Right"));
    QThread::msleep(200);
    for (int i = 1; i < entry; ++i)
        pressKeys(QStringLiteral("Down"));
    pressKeys(QStringLiteral("Return"));
}

} // namespace

TEST(NoteSendDesktopTest, SendToFromTheNoteMenuReachesTheOtherCopy)
{
    const quint16 port = freePort();
    JotboxRun receiver;
    receiver.setSetting(QStringLiteral("EnableNetworking"), QStringLiteral("1"));
    receiver.setSetting(QStringLiteral("NetworkPort"), QString::number(port));
    receiver.setSetting(QStringLiteral("NetworkPassword"), QStringLiteral("Right"));
    ASSERT_TRUE(receiver.start());
    ASSERT_TRUE(receiver.waitForOutput(QStringLiteral("jotbox: running"))) << receiver.output();

    JotboxRun sender;
    sender.setSetting(QStringLiteral("EnableNetworking"), QStringLiteral("1"));
    sender.setSetting(QStringLiteral("HideToolbar"), QStringLiteral("1"));
    sender.setSetting(QStringLiteral("UserName"), QStringLiteral("Sandy"));
    addConnection(sender, QStringLiteral("Home"), port, QStringLiteral("right"));
    addConnection(sender, QStringLiteral("Work"), port, QStringLiteral("wrong"));
    const QString key = sender.addNote(QStringLiteral("Travelling note"), "sent across");
    ASSERT_TRUE(sender.start({key}));
    ASSERT_TRUE(sender.waitForOutput(QStringLiteral("jotbox: note shown ") + key))
        << sender.output();
    const QString Title = QStringLiteral("^Travelling note$");
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(Title).size() == 1; }));
    const QString window = visibleWindows(Title).value(0);

    // Send To follows "Save as Text" and "E-mail", which may be greyed: the
    // entry after it is the colour submenu, which is harmless to open.
    int sendToAt = 0;
    for (int down : {9, 8}) {
        sendFromMenu(window, down, 1);
        if (sender.waitForOutput(QStringLiteral("jotbox: note sent to Receiver"), 6000)) {
            sendToAt = down;
            std::printf("Send To is entry %d of the note menu\n", down);
            break;
        }
        pressKeys(QStringLiteral("Escape"));
        pressKeys(QStringLiteral("Escape"));
    }
    ASSERT_NE(sendToAt, 0) << sender.output();
    ASSERT_TRUE(receiver.waitForOutput(QStringLiteral("jotbox: note received")))
        << receiver.output();

    // The second entry carries a password the receiver does not take.
    sendFromMenu(window, sendToAt, 2);
    // The error window as the test hooks write it: title, second line, text.
    EXPECT_TRUE(sender.waitForOutput(
        QStringLiteral("GeneralError: Error | Networking | The recipient refused the note.")))
        << sender.output();

    EXPECT_TRUE(receiver.terminate());
    EXPECT_TRUE(sender.terminate());
    int arrived = 0;
    for (const Sticky& n : receiver.notes())
        if (n.TITLEBAR == QStringLiteral("Travelling note")) {
            ++arrived;
            EXPECT_EQ(n.SUBJECT, QStringLiteral("Inbox"));
            EXPECT_TRUE(n.NOTETEXT.startsWith("sent across")) << n.NOTETEXT.toStdString();
        }
    EXPECT_EQ(arrived, 1);
}
