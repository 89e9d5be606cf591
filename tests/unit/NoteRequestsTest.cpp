// The running copy's door for the shell, on a real local socket in a
// private runtime folder: a request is answered, refused or closed, and a
// socket left by a run that died is replaced.
#include "platform/NoteRequests.h"

#include "support/ScopedEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace pinwell;
using platform::NoteRequestServer;

namespace {

class NoteRequestsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "NoteRequestsTest";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    QTemporaryDir runtime;
    pinwell::testing::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().toUtf8()};
    QStringList opened;

    // Runs `client` on a thread of its own while this thread serves.
    template <class F> void whileServing(F client)
    {
        std::atomic<bool> done{false};
        std::thread t([&] {
            client();
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        t.join();
        QCoreApplication::processEvents();
    }

    // Sends raw bytes; what came back before the server closed.
    QByteArray exchange(const QByteArray& bytes, int waitMs = 3000)
    {
        QByteArray reply;
        whileServing([&] {
            QLocalSocket s;
            s.connectToServer(NoteRequestServer::socketPath());
            if (!s.waitForConnected(2000))
                return;
            s.write(bytes);
            s.waitForBytesWritten(1000);
            while (s.waitForReadyRead(waitMs))
                reply += s.readAll();
            reply += s.readAll();
        });
        return reply;
    }
};

} // namespace

TEST_F(NoteRequestsTest, RequestsAreAnsweredRefusedOrClosed)
{
    NoteRequestServer server([&](const QString& key) {
        opened << key;
        return key != QStringLiteral("00825304355804XYZ");
    });
    QString error;
    ASSERT_TRUE(server.listen(&error)) << error.toStdString();

    bool ok = false;
    whileServing([&] { ok = platform::askRunningCopyToOpen("00825304355804TST", 3000, nullptr); });
    EXPECT_TRUE(ok);
    whileServing([&] { ok = platform::askRunningCopyToOpen("00825304355804XYZ", 3000, &error); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, QStringLiteral("refused"));
    EXPECT_EQ(opened, (QStringList{"00825304355804TST", "00825304355804XYZ"}));

    // Anything but a request gets no answer and reaches nobody.
    opened.clear();
    const struct
    {
        const char* what;
        QByteArray bytes;
    } garbage[] = {
        {"another command", "DELETE 00825304355804TST\n"},
        {"lower case", "open 00825304355804TST\n"},
        {"a line past any request", "OPEN " + QByteArray(200, '0') + "\n"},
        {"no line end and too long", QByteArray(500, 'x')},
    };
    for (const auto& g : garbage)
        EXPECT_EQ(exchange(g.bytes), QByteArray()) << g.what;
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(NoteRequestsTest, ASocketLeftByADeadRunIsReplacedAndNoServerMeansNo)
{
    QString error;
    bool ok = true;
    whileServing([&] { ok = platform::askRunningCopyToOpen("00825304355804TST", 1000, &error); });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.isEmpty());

    // A plain file where the socket goes, as a crashed run leaves its socket.
    QFile stale(NoteRequestServer::socketPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    NoteRequestServer server([&](const QString& key) {
        opened << key;
        return true;
    });
    ASSERT_TRUE(server.listen(&error)) << error.toStdString();
    whileServing([&] { ok = platform::askRunningCopyToOpen("00825304355804TST", 3000, nullptr); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(opened, QStringList{"00825304355804TST"});
}
