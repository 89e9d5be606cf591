// The real jotbox receiving notes, offscreen with a private home, and
// SendNote sending them from here.
#include "core/Tables.h"
#include "net/NoteMessage.h"
#include "net/SendNote.h"
#include "platform/settings/SettingsStore.h"
#include "support/QtPrint.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

using namespace pinwell;
using namespace pinwell::net;

namespace {

// Runs the built jotbox program as a child process against a temporary home, whose config, data
// and runtime directories are passed through XDG variables. It then sends the program notes with
// SendNote on a thread of its own and checks both what the program prints on standard error and
// what it stores. SetUp writes the receiver's user ID, networking switch and port into the
// settings file, so each test adds its own settings between SetUp and start(). waitFor collects
// stderr into `said` for later checks. end() sends SIGTERM and waits, so the notes file is closed
// before storedNotes() reads it. freePort gets an unused port by listening on port 0, and the port
// is released when the server goes out of scope.
quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::Any, 0);
    return s.serverPort();
}

class NoteTransferProgramTest : public ::testing::Test
{
protected:
    QTemporaryDir home;
    // Each fixture gets its own port, which reaches the program through the NetworkPort setting
    // and is the default target of send().
    quint16 port = freePort();
    // Holds all stderr read so far and is kept across waitFor calls, so text printed before a
    // later wait still counts.
    QString said;

    QString config() const { return QDir(home.path()).filePath(QStringLiteral("config")); }
    // This is the Pinwell folder under the directory that start() gives as XDG_DATA_HOME, so it is
    // where the program's notes file lands and where storedNotes() opens it.
    QString data() const { return QDir(home.path()).filePath(QStringLiteral("data/Pinwell")); }
    QString runtime() const { return QDir(home.path()).filePath(QStringLiteral("runtime")); }
    platform::SettingsStore settings() const
    {
        // Points at the same configuration file the program finds under XDG_CONFIG_HOME; a new
        // store object is built on each call.
        return platform::SettingsStore(
            QDir(config()).filePath(QStringLiteral("Hollin/Pinwell.conf")));
    }
    void set(const char* name, const QString& value) const
    {
        // Tests call this before start(), so the program sees the value when it launches.
        settings().write(QString(), QString::fromLatin1(name), value);
    }

    void SetUp() override
    {
        for (const QString& d : {config(), data(), runtime()})
            QDir().mkpath(d);
        // The runtime directory is made owner-only; Qt warns about a runtime directory with wider
        // permissions.
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
        set("UserID", QStringLiteral("RCV"));
        set("EnableNetworking", QStringLiteral("1"));
        set("NetworkPort", QString::number(port));
    }

    std::unique_ptr<QProcess> start()
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        env.insert(QStringLiteral("XDG_DATA_HOME"),
                   QDir(home.path()).filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        // The offscreen platform lets the GUI program run with no display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PINWELL_TEST_HOOKS"), QStringLiteral("1"));
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(PINWELL_BUILD_DIR "/jotbox"));
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    // Reads what the program says until `text` has been said (or it ends).
    bool waitFor(QProcess& p, const QString& text, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        // Stops when the text has appeared, the time is up or the program has stopped running;
        // each pass waits at most 100 ms for output.
        while (!said.contains(text) && t.elapsed() < ms && p.state() == QProcess::Running) {
            p.waitForReadyRead(100);
            said += QString::fromUtf8(p.readAllStandardError());
        }
        // Checked again because the loop also ends on timeout or exit.
        return said.contains(text);
    }
    static void end(QProcess& p)
    {
        ::kill(pid_t(p.processId()), SIGTERM);
        EXPECT_TRUE(p.waitForFinished(30000));
    }

    // A `to` of 0 means the fixture's own port. The note carries a stored ID, which the receiver
    // is expected to drop.
    SendResult send(const QString& password, const QString& sender = QStringLiteral("Sam"),
                    quint16 to = 0)
    {
        Sticky note;
        note.TITLEBAR = QStringLiteral("From afar");
        note.USECOLOR = 2;
        note.STOREDID = QStringLiteral("lock");
        // The text holds a UTF-8 ü and a CRLF, and the first test expects both back byte for byte.
        note.NOTETEXT = QByteArray("Hello ü\r\nsecond line");
        Sticky4 a;
        a.CONNECTIONNAME = QStringLiteral("Receiver");
        a.IPADDRESS = QStringLiteral("127.0.0.1");
        // IPPORT is a signed 16-bit field, so ports above 32767 keep their 16 bits but read as
        // negative.
        a.IPPORT = qint16(to ? to : port);
        a.IPPASSWORD = password;
        SendResult r;
        // SendNote runs on a thread that is joined at once, so this call blocks until the outcome
        // is known.
        std::thread([&] { r = SendNote(sendRequest(note, a, sender)); }).join();
        return r;
    }
    std::vector<Sticky> storedNotes()
    {
        std::vector<Sticky> out;
        // The table lives only inside the thread. A failed open or seek returns an empty list.
        std::thread([&] {
            StickyTable t(data());
            if (t.open() != 0 || t.setToStart(Sticky::ENTRY_KEY) != 0)
                return;
            while (t.next() == 0)
                out.push_back(t.rec);
        }).join();
        return out;
    }
};

} // namespace

// Four passwords are sent against one set password. Case is ignored, so two are accepted and two
// refused, and the two accepted notes are stored with the sender's name appended.
TEST_F(NoteTransferProgramTest, ReceivesWithItsPasswordAndRefusesAWrongOne)
{
    set("NetworkPassword", QStringLiteral("Open Sesame"));
    set("NetworkSenderName", QStringLiteral("1"));
    auto p = start();
    ASSERT_TRUE(waitFor(*p, QStringLiteral("jotbox: running"))) << said;

    struct Case
    {
        const char* name;
        QString password;
        SendResult::Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"equal", QStringLiteral("Open Sesame"), SendResult::Outcome::Accepted},
        {"other case", QStringLiteral("OPEN sesame"), SendResult::Outcome::Accepted},
        {"wrong", QStringLiteral("Open"), SendResult::Outcome::Refused},
        {"blank", QString(), SendResult::Outcome::Refused},
    };
    for (const Case& c : cases) {
        const SendResult r = send(c.password);
        EXPECT_EQ(r.outcome, c.outcome) << c.name << " " << r.reply.toStdString();
    }
    ASSERT_TRUE(waitFor(*p, QStringLiteral("note received"), 5000)) << said;
    end(*p);
    EXPECT_EQ(said.count(QStringLiteral("note received")), 2) << said;
    // Read only after end(), once the program has closed the notes file.
    const std::vector<Sticky> notes = storedNotes();
    ASSERT_EQ(notes.size(), 2u);
    for (const Sticky& n : notes) {
        EXPECT_EQ(n.ENTRYPER, QStringLiteral("RCV"));
        EXPECT_EQ(n.TITLEBAR, QStringLiteral("From afar"));
        // The stored ID sent with the note does not survive receipt.
        EXPECT_TRUE(n.STOREDID.isEmpty());
        // After the text the receiver adds a blank line, a separator line and then the sender's
        // name.
        EXPECT_TRUE(n.NOTETEXT.startsWith("Hello \xC3\xBC\r\nsecond line\r\n\r\n"));
        EXPECT_TRUE(n.NOTETEXT.endsWith("\r\nSam"));
    }
    // Nothing is listening once it has ended.
    EXPECT_EQ(send({}).outcome, SendResult::Outcome::NoConnection);
}

TEST_F(NoteTransferProgramTest, DisplaysAReceivedNoteAtOnceWhenAsked)
{
    set("NetworkHide", QStringLiteral("1"));
    auto p = start();
    ASSERT_TRUE(waitFor(*p, QStringLiteral("jotbox: running"))) << said;
    ASSERT_EQ(send({}).outcome, SendResult::Outcome::Accepted);
    ASSERT_TRUE(waitFor(*p, QStringLiteral("note received"), 5000)) << said;
    // The key follows "note received " (14 characters) and is taken as 17 characters. The program
    // must then report showing a note with that same key.
    const qsizetype at = said.indexOf(QStringLiteral("note received ")) + 14;
    const QString key = said.mid(at, 17);
    EXPECT_TRUE(waitFor(*p, QStringLiteral("note shown ") + key, 10000)) << said;
    end(*p);
}

TEST_F(NoteTransferProgramTest, WithoutNetworkingNothingListens)
{
    set("EnableNetworking", QStringLiteral("0"));
    auto p = start();
    ASSERT_TRUE(waitFor(*p, QStringLiteral("jotbox: running"))) << said;
    // With networking off, the port stays closed and the send cannot connect.
    EXPECT_EQ(send({}).outcome, SendResult::Outcome::NoConnection);
    end(*p);
}
