// Notes sent by SendNote and received by a listener in this process: the
// password rules, what a received note keeps and loses, where it is filed,
// and what the sender hears when nothing takes the note.
#include "core/ProgramState.h"
#include "core/Tables.h"
#include "net/ListeningSocket.h"
#include "net/NoteMessage.h"
#include "net/SendNote.h"
#include "platform/WindowRegistry.h"
#include "platform/store/Database.h"
#include "support/QtPrint.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace pinwell;
using namespace pinwell::net;

namespace {

// Starts a ListeningSocket inside the test process on a free local port and sends it notes through
// SendNoteJob, waiting in a nested event loop, so both ends share one QCoreApplication and the
// ProgramState singleton. SetUp resets ProgramState, gives it a user ID and a table of placeholder
// messages m1 to m300 so that message texts can be checked by number, and fills ListenerSettings;
// each test changes settings and then calls listen(). Stored notes and subjects are read on
// threads of their own. settle() spins the event loop so the listener's queued reports reach the
// `opened` callback. TearDown stops any listener and resets ProgramState. app() builds the
// application once for the whole run, and its argc and argv are static because QCoreApplication
// keeps references to them.
QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "NoteTransferTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

quint16 freePort()
{
    // Listens on LocalHost only; the port is freed when the server is destroyed on return.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

SendResult sendAndWait(const SendRequest& request)
{
    // Runs the job inside a nested event loop that quits on `finished`, so this call blocks while
    // events keep being processed and a listener in this process can still answer.
    SendNoteJob job(request);
    SendResult out;
    QEventLoop loop;
    QObject::connect(&job, &SendNoteJob::finished, &loop, [&](const SendResult& r) {
        out = r;
        loop.quit();
    });
    job.start();
    loop.exec();
    return out;
}

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    // Each pass processes events for at most 20 ms until `ms` has passed.
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class NoteTransferTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Filled in SetUp; tests change its fields before listen() hands them to the listener.
    ListenerSettings settings;
    // Arguments the listener asks to open, appended by the callback passed in listen().
    std::vector<NoteArgument> opened;
    // After stopping it, tests set this to null so that TearDown does not stop it a second time.
    ListeningSocket* listener = nullptr;

    void SetUp() override
    {
        app();
        ProgramState::instance().reset();
        ProgramState::instance().EntryPer = QStringLiteral("RCV");
        QStringList t;
        // Placeholder texts m1 to m300 let a check tell which message number was used; entries 14
        // and 250 are replaced below.
        for (int i = 1; i <= 300; ++i)
            t << QStringLiteral("m%1").arg(i);
        // Message 14 keeps a trailing colon so the refusal test can see the title drop it.
        t[14 - 1] = QStringLiteral("Error:");
        // Message 250 matches settings.inboxSubject, the subject received notes are filed under.
        t[250 - 1] = QStringLiteral("Inbox");
        ProgramState::instance().Translations = t;
        settings.dataDirectory = dir.path();
        // A free port for this test; the password loop takes a new one for each listener it
        // starts.
        settings.port = freePort();
        settings.entryPer = QStringLiteral("RCV");
        settings.inboxSubject = QStringLiteral("Inbox");
    }
    void TearDown() override
    {
        if (listener)
            listener->stop();
        spin(0);
        ProgramState::instance().reset();
    }
    void listen()
    {
        listener = ListeningSocket::start(settings,
                                          [this](const NoteArgument& a) { opened.push_back(a); });
        // In a void helper, ASSERT only returns from the helper, so the test body carries on after
        // a failure here.
        ASSERT_TRUE(listener->isListening());
    }
    SendRequest request(const Sticky& note, const QString& password, const QString& sender)
    {
        Sticky4 a;
        // The connection name appears in the no-connection message, where it is checked as "Bob".
        a.CONNECTIONNAME = QStringLiteral("Bob");
        a.IPADDRESS = QStringLiteral("127.0.0.1");
        a.IPPORT = qint16(settings.port);
        a.IPPASSWORD = password;
        return sendRequest(note, a, sender);
    }
    // The notes of the file, read on a thread of its own as another program would.
    std::vector<Sticky> storedNotes()
    {
        std::vector<Sticky> out;
        std::thread([&] {
            // If the open or the seek to the start fails, an empty list is returned.
            StickyTable t(dir.path());
            if (t.open() != 0)
                return;
            if (t.setToStart(Sticky::ENTRY_KEY) != 0)
                return;
            while (t.next() == 0)
                out.push_back(t.rec);
        }).join();
        return out;
    }
    int subjectCount()
    {
        int n = 0;
        std::thread([&] {
            // Counts every subject record by walking the subject key.
            Sticky2Table t(dir.path());
            if (t.open() != 0 || t.setToStart(Sticky2::SUBJECTKEY) != 0)
                return;
            while (t.next() == 0)
                ++n;
        }).join();
        return n;
    }
    // Lets the listener's queued report of a stored note arrive.
    void settle() { spin(50); }
};

// Sets every field to a value the receiver should keep, reset or drop. The text ends in two
// blanks, which the stored copy loses, and FILENAME begins with 24 digits that the receiver blanks
// out.
Sticky sampleNote()
{
    Sticky s;
    s.ENTRYPER = QStringLiteral("SND");
    s.ENTRYDATE = 80000;
    s.ENTRYTIME = 100;
    s.CHANGEDATE = 80001;
    s.CHANGETIME = 200;
    s.WARNDATE = 80010;
    s.WARNTIME = 300;
    s.USECOLOR = 5;
    s.SUBJECT = QStringLiteral("Private");
    s.TITLEBAR = QStringLiteral("Shopping");
    s.FILED = 1;
    s.FILENAME = QStringLiteral("000100000200000300000400Some Window");
    s.NAME = QStringLiteral("Ann");
    s.EMAIL = QStringLiteral("ann@example.org");
    s.STOREDID = QStringLiteral("hidden");
    s.STOREDHINT = QStringLiteral("hint");
    s.SKIPONOPEN = 2;
    s.NOTETEXT = QByteArray("milk\r\neggs  ");
    return s;
}

} // namespace

// Each case starts a new listener on a new port with the case's password and sender-name setting,
// sends one sample note, and then compares the reply and the stored text.
TEST_F(NoteTransferTest, PasswordAndSenderNameRules)
{
    // Sixteen em dashes: the line the receiver puts between the text and the sender's name.
    const QByteArray dashLine = QString(16, QChar(0x2014)).toUtf8();
    struct Case
    {
        const char* name;
        QString receiverPassword;
        QString sentPassword;
        bool appendSender;
        QString senderName;
        SendResult::Outcome outcome;
        QByteArray text; // stored text; empty: nothing stored
    };
    // Passwords match ignoring letter case and trailing blanks, and a blank receiver password
    // accepts any. For "sender name on", the stored text is the trimmed note text, a blank line,
    // the dash line and "Ann Sender" without its trailing blank. A blank name adds nothing.
    const std::vector<Case> cases = {
        {"blank takes any",
         {},
         QStringLiteral("whatever"),
         false,
         QStringLiteral("Ann"),
         SendResult::Outcome::Accepted,
         "milk\r\neggs"},
        {"equal",
         QStringLiteral("Secret"),
         QStringLiteral("Secret"),
         false,
         {},
         SendResult::Outcome::Accepted,
         "milk\r\neggs"},
        {"other case, trailing blanks",
         QStringLiteral("Secret "),
         QStringLiteral("sECRET  "),
         false,
         {},
         SendResult::Outcome::Accepted,
         "milk\r\neggs"},
        {"wrong",
         QStringLiteral("Secret"),
         QStringLiteral("Secrets"),
         false,
         {},
         SendResult::Outcome::Refused,
         {}},
        {"sender name on",
         {},
         {},
         true,
         QStringLiteral("Ann Sender "),
         SendResult::Outcome::Accepted,
         "milk\r\neggs\r\n\r\n" + dashLine + "\r\nAnn Sender"},
        {"sender name off",
         {},
         {},
         false,
         QStringLiteral("Ann Sender"),
         SendResult::Outcome::Accepted,
         "milk\r\neggs"},
        {"sender name blank",
         {},
         {},
         true,
         QStringLiteral("  "),
         SendResult::Outcome::Accepted,
         "milk\r\neggs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.password = c.receiverPassword;
        settings.appendSender = c.appendSender;
        settings.port = freePort();
        listen();
        // Counted before sending, because notes from earlier cases stay in the same file.
        const size_t before = storedNotes().size();
        const SendResult r = sendAndWait(request(sampleNote(), c.sentPassword, c.senderName));
        EXPECT_EQ(r.outcome, c.outcome) << r.reply.toStdString();
        settle();
        const std::vector<Sticky> notes = storedNotes();
        if (c.text.isEmpty()) {
            // A refusal is answered with /FAILURE and adds no note.
            EXPECT_EQ(r.reply, QByteArray("/FAILURE"));
            EXPECT_EQ(notes.size(), before);
        } else {
            ASSERT_EQ(notes.size(), before + 1);
            EXPECT_EQ(notes.back().NOTETEXT, c.text);
        }
        listener->stop();
        listener = nullptr;
        spin(0);
        // Stopping clears the listener's record in ProgramState, so the next case starts from
        // zero.
        EXPECT_EQ(ProgramState::instance().ListenerThread, 0);
    }
}

TEST_F(NoteTransferTest, AReceivedNoteIsTheLocalUsersUnderTheInboxWithoutItsPassword)
{
    // With openReceived set, every stored note is also handed to the `opened` callback.
    settings.openReceived = true;
    listen();
    ASSERT_EQ(sendAndWait(request(sampleNote(), {}, {})).outcome, SendResult::Outcome::Accepted);
    ASSERT_EQ(sendAndWait(request(sampleNote(), {}, {})).outcome, SendResult::Outcome::Accepted);
    settle();
    const std::vector<Sticky> notes = storedNotes();
    ASSERT_EQ(notes.size(), 2u);
    const Sticky& n = notes.front();
    EXPECT_EQ(n.ENTRYPER, QStringLiteral("RCV"));
    // The entry date is the time of receipt, not the sender's 80000.
    EXPECT_NE(n.ENTRYDATE, 80000);
    // The change stamp is reset to zero, while the warning date and time below survive.
    EXPECT_EQ(n.CHANGEDATE, 0);
    EXPECT_EQ(n.CHANGETIME, 0);
    EXPECT_EQ(n.SUBJECT, QStringLiteral("Inbox"));
    // The password and its hint are both removed from a received note.
    EXPECT_TRUE(n.STOREDID.isEmpty());
    EXPECT_TRUE(n.STOREDHINT.isEmpty());
    EXPECT_EQ(n.WARNDATE, 80010);
    EXPECT_EQ(n.WARNTIME, 300);
    EXPECT_EQ(n.USECOLOR, 5);
    EXPECT_EQ(n.TITLEBAR, QStringLiteral("Shopping"));
    EXPECT_EQ(n.FILED, 1);
    // The first 24 characters of FILENAME become blanks; the window name after them is kept.
    EXPECT_EQ(n.FILENAME, QString(24, QLatin1Char(' ')) + QStringLiteral("Some Window"));
    EXPECT_EQ(n.NAME, QStringLiteral("Ann"));
    EXPECT_EQ(n.EMAIL, QStringLiteral("ann@example.org"));
    EXPECT_EQ(n.SKIPONOPEN, 2);
    // Two notes in the same hundredth still have keys of their own.
    EXPECT_FALSE(notes[0].ENTRYDATE == notes[1].ENTRYDATE &&
                 notes[0].ENTRYTIME == notes[1].ENTRYTIME);
    // The Inbox subject is made once.
    EXPECT_EQ(subjectCount(), 1);
    // After two stored notes NotesChanged reads 1, not 2.
    EXPECT_EQ(ProgramState::instance().NotesChanged, 1);
    // "Display notes immediately": each note is opened, by its key.
    ASSERT_EQ(opened.size(), 2u);
    // The key is the first stored note's date, time and the receiver's user ID.
    EXPECT_EQ(opened[0].key, NoteKey(n.ENTRYDATE, n.ENTRYTIME, n.ENTRYPER));
}

TEST_F(NoteTransferTest, WhatTheSenderHearsWhenNothingTakesTheNote)
{
    // Nobody listens.
    SendRequest down = request(sampleNote(), {}, {});
    const SendResult r = sendAndWait(down);
    EXPECT_EQ(r.outcome, SendResult::Outcome::NoConnection);
    const SendMessage m = sendOutcomeMessage(down, r);
    // Message 248, the connection name, two carriage returns, then the address and port.
    EXPECT_EQ(m.mainText, QStringLiteral("m248 Bob\r\rAddress: 127.0.0.1  Port: ") +
                              QString::number(settings.port));
    EXPECT_FALSE(m.secondLine.isEmpty());
    EXPECT_EQ(m.title, QStringLiteral("Network Send Error"));

    // A listener waiting for its start-up download closes connections unread.
    ProgramState::instance().StartupRetry = 1;
    listen();
    // Closed before or after the message went out: either way it did not go.
    const SendResult waiting = sendAndWait(request(sampleNote(), {}, {}));
    EXPECT_TRUE(waiting.outcome == SendResult::Outcome::NoAnswer ||
                waiting.outcome == SendResult::Outcome::WriteFailed)
        << int(waiting.outcome);
    // Both possible outcomes are reported with message 249 as the main text.
    EXPECT_EQ(sendOutcomeMessage({}, waiting).mainText, QStringLiteral("m249"));
    SendResult silent;
    silent.outcome = SendResult::Outcome::NoAnswer;
    EXPECT_EQ(sendOutcomeMessage({}, silent).secondLine,
              QStringLiteral("No answer from the recipient."));
    ProgramState::instance().StartupRetry = 0;
    spin(400); // the listener sees it at its next look
    EXPECT_EQ(sendAndWait(request(sampleNote(), {}, {})).outcome, SendResult::Outcome::Accepted);
    settle();
    // Only the note sent after StartupRetry was cleared is stored.
    EXPECT_EQ(storedNotes().size(), 1u);

    // The refusal names the password; the title is message 14 without its colon.
    SendResult refused;
    refused.outcome = SendResult::Outcome::Refused;
    const SendMessage rm = sendOutcomeMessage({}, refused);
    EXPECT_EQ(rm.mainText, QStringLiteral("m247"));
    EXPECT_EQ(rm.secondLine, QStringLiteral("m241"));
    EXPECT_EQ(rm.title, QStringLiteral("Error"));
}

// The limit applies to the document in the request. A note whose document is exactly
// MaxDocumentBytes is sent and stored, and one byte more is refused by the sender.
TEST_F(NoteTransferTest, TooLargeANoteIsRefusedBeforeConnecting)
{
    listen();
    Sticky s;
    // The size of a document whose note has no text. Text of MaxDocumentBytes minus this length
    // then gives a document of exactly MaxDocumentBytes.
    const int bare = int(writeNoteDocument(s, {}, {}).size());
    s.NOTETEXT = QByteArray(MaxDocumentBytes - bare, 'x');
    EXPECT_EQ(sendAndWait(request(s, {}, {})).outcome, SendResult::Outcome::Accepted);
    s.NOTETEXT += 'x';
    const SendRequest big = request(s, {}, {});
    ASSERT_EQ(big.document.size(), MaxDocumentBytes + 1);
    const SendResult r = sendAndWait(big);
    EXPECT_EQ(r.outcome, SendResult::Outcome::TooLarge);
    EXPECT_TRUE(sendOutcomeMessage(big, r).secondLine.contains(QStringLiteral("12496")));
    settle();
    // Only the note at the limit was stored.
    EXPECT_EQ(storedNotes().size(), 1u);
}

TEST_F(NoteTransferTest, AMessageInSegmentsIsStoredAndGarbageGetsNoReply)
{
    listen();
    // The bytes as they go over the socket: the note's document, with sender "Seg", passed through
    // encipherDocument.
    const QByteArray hex =
        encipherDocument(writeNoteDocument(sampleNote(), {}, QStringLiteral("Seg")));
    // Connects from a plain thread using blocking socket calls while this thread spins the event
    // loop, so the listener can answer. The reply is whatever arrives before three seconds of
    // silence.
    const auto exchange = [&](const std::vector<QByteArray>& parts, int pauseMs) {
        QByteArray reply;
        std::atomic<bool> done{false};
        std::thread t([&] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, settings.port);
            if (s.waitForConnected(2000)) {
                for (const QByteArray& p : parts) {
                    s.write(p);
                    s.waitForBytesWritten(1000);
                    QThread::msleep(pauseMs);
                }
                while (s.waitForReadyRead(3000))
                    reply += s.readAll();
            }
            done = true;
        });
        while (!done)
            spin(20);
        t.join();
        return reply;
    };
    // Sent as 100 bytes, then 1 byte, then the rest, with 100 ms pauses between them; the listener
    // joins the parts and answers /OK.
    EXPECT_EQ(exchange({hex.left(100), hex.mid(100, 1), hex.mid(101)}, 100), QByteArray("/OK"));
    settle();
    EXPECT_EQ(storedNotes().size(), 1u);
    // Lower-case hex and a message that never ends: closed without a reply.
    EXPECT_EQ(exchange({hex.toLower()}, 0), QByteArray());
    // Everything but the last 16 characters, so the message never ends.
    EXPECT_EQ(exchange({hex.left(hex.size() - 16)}, 0), QByteArray());
    settle();
    EXPECT_EQ(storedNotes().size(), 1u);
}

TEST_F(NoteTransferTest, PortZeroSendsToTheDefaultPort)
{
    // An IPPORT of 0 becomes DefaultPort in the request. A listener given port 0 also takes
    // DefaultPort, which is only tried when that port is free here.
    Sticky4 a;
    a.IPADDRESS = QStringLiteral("127.0.0.1");
    a.IPPORT = 0;
    EXPECT_EQ(sendRequest(sampleNote(), a, {}).port, DefaultPort);
    settings.port = 0;
    {
        // The probe closes at the end of this block so the listener can take the port.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::Any, DefaultPort))
            GTEST_SKIP() << "the default port is in use on this machine";
    }
    listen();
    EXPECT_EQ(sendAndWait(sendRequest(sampleNote(), a, {})).outcome, SendResult::Outcome::Accepted);
}

TEST_F(NoteTransferTest, OneAtATimeSixteenWaitingTheRestClosedAndAQuickStop)
{
    listen();
    const QByteArray hex = encipherDocument(writeNoteDocument(sampleNote(), {}, {}));
    // A sender that never finishes holds the listener for its two seconds.
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, settings.port);
    ASSERT_TRUE(slow.waitForConnected(2000));
    // Ten bytes only, so the listener stays on this connection waiting for the rest.
    slow.write(hex.left(10));
    ASSERT_TRUE(slow.waitForBytesWritten(1000));
    spin(100);

    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    // ListenerMaxWaiting connections queue behind the slow one, and the 8 beyond that are closed
    // by the listener.
    for (int i = 0; i < ListenerMaxWaiting + 8; ++i) {
        crowd.push_back(std::make_unique<QTcpSocket>());
        crowd.back()->connectToHost(QHostAddress::LocalHost, settings.port);
        ASSERT_TRUE(crowd.back()->waitForConnected(2000));
    }
    spin(300);
    int closed = 0;
    for (auto& s : crowd) {
        // A short read wait lets the socket notice that the listener closed it.
        s->waitForReadyRead(1);
        closed += s->state() != QAbstractSocket::ConnectedState;
    }
    EXPECT_EQ(closed, 8);
    crowd.clear();
    slow.abort();

    // Still taking notes once the crowd has gone. The listener sees the
    // closed connections one by one, so a sender that comes while the queue
    // is still full is turned away: on a busy machine it tries again a little
    // later, for at most two seconds.
    SendResult::Outcome outcome = SendResult::Outcome::NoAnswer;
    // Up to 20 tries, 100 ms apart.
    for (int attempt = 0; attempt < 20; ++attempt) {
        outcome = sendAndWait(request(sampleNote(), {}, {})).outcome;
        if (outcome == SendResult::Outcome::Accepted)
            break;
        spin(100);
    }
    EXPECT_EQ(outcome, SendResult::Outcome::Accepted);
    // Then a stop ends it before the sender's time is up, even with a
    // sender in the middle of its message.
    QTcpSocket middle;
    middle.connectToHost(QHostAddress::LocalHost, settings.port);
    ASSERT_TRUE(middle.waitForConnected(2000));
    middle.write(hex.left(100));
    middle.waitForBytesWritten(1000);
    spin(100);
    QElapsedTimer t;
    t.start();
    // Stopped while `middle` has sent only part of its message.
    listener->stop();
    listener = nullptr;
    // Not the sender's two seconds: the stop does not wait for the message.
    EXPECT_LT(t.elapsed(), 1500);
    EXPECT_EQ(ProgramState::instance().ListenerThread, 0);
}

TEST_F(NoteTransferTest, APortInUseIsSaidOnceAndTheWindowStays)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    settings.port = holder.serverPort();
    ::testing::internal::CaptureStderr();
    listener = ListeningSocket::start(settings, {});
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(listener->isListening());
    EXPECT_NE(said.find("cannot use port " + std::to_string(settings.port)), std::string::npos)
        << said;
    // Even when not listening, it is registered as a window, and ProgramState holds that window's
    // ID.
    EXPECT_EQ(ProgramState::instance().ListenerThread, listener->windowId());
    EXPECT_NE(listener->windowId(), 0);
    // The control window's close-down reaches it as a posted event.
    ASSERT_TRUE(platform::WindowRegistry::instance().post(listener->windowId(),
                                                          platform::Event::CloseDown));
    spin(50);
    // Handling CloseDown clears ProgramState's record of the listener.
    EXPECT_EQ(ProgramState::instance().ListenerThread, 0);
    listener = nullptr;
}
