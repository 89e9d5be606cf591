// The real jotbox listening while hostile and broken senders try it: random
// bytes, damaged messages, documents built to hurt an XML reader, slow
// senders and a crowd of connections. Afterwards a valid note is still
// answered and stored, nothing else was stored, and the program's memory
// stayed bounded. Seeded (PINWELL_FUZZ_SEED) and time-bounded.
#include "core/Tables.h"
#include "net/CipherText.h"
#include "net/NoteMessage.h"
#include "net/SendNote.h"
#include "platform/settings/SettingsStore.h"
#include "support/QtPrint.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace pinwell;
using namespace pinwell::net;

namespace {

// Length of the random-message phase only. Start-up, the slow senders and shutdown add to the run
// time.
constexpr int RandomPhaseMs = 20000;

// Binding port 0 lets the system choose a free port. The server closes on return, leaving the port
// for jotbox to bind.
quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::Any, 0);
    return s.serverPort();
}

// Resident memory of a process in KiB.
qint64 residentKib(qint64 pid)
{
    // Reads the VmRSS line, "VmRSS:" then spaces, the number and "kB". It returns -1 when the file
    // cannot be read or has no such line, which is always the case where /proc is absent.
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Sends the bytes (in pieces of `chunk`, `pauseMs` apart) and closes; what
// came back.
QByteArray sendRaw(quint16 port, const QByteArray& bytes, int chunk = 1 << 20, int pauseMs = 0,
                   int replyWaitMs = 0)
{
    // An empty result also stands for a failed connect within 3 seconds. Writing stops early once
    // the other side closes. The reply is read only when replyWaitMs is positive, until no more
    // data comes within that wait, and abort drops the connection at once.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(3000))
        return {};
    for (qsizetype at = 0; at < bytes.size() && s.state() == QAbstractSocket::ConnectedState;
         at += chunk) {
        s.write(bytes.mid(at, chunk));
        s.waitForBytesWritten(1000);
        if (pauseMs)
            QThread::msleep(pauseMs);
    }
    QByteArray reply;
    if (replyWaitMs > 0)
        while (s.waitForReadyRead(replyWaitMs))
            reply += s.readAll();
    s.abort();
    return reply;
}

// Enciphers in place with the same CipherText call the sender uses, so crafted documents get
// through the cipher layer and reach the XML reader.
QByteArray encipher(const QByteArray& doc)
{
    QByteArray t = doc;
    CipherText(kCipherEncipher, kCipherWorkBufferSize, t);
    return t;
}

Sticky validNote(const QString& title)
{
    Sticky s;
    s.TITLEBAR = title;
    s.USECOLOR = 3;
    s.NOTETEXT = QByteArray("a note that arrives\r\nwith two lines");
    return s;
}

} // namespace

TEST(NoteTransferFuzzTest, HostileSendersNeitherStopNorFoolTheListener)
{
    // A private home with its own XDG folders keeps jotbox's settings, note store and runtime
    // files inside the temporary folder. The runtime folder is made owner-only, as the XDG base
    // directory rules require.
    QTemporaryDir home;
    const auto sub = [&](const char* s) { return QDir(home.path()).filePath(QLatin1String(s)); };
    for (const char* d : {"config", "data/Pinwell", "runtime"})
        QDir().mkpath(sub(d));
    QFile::setPermissions(sub("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const quint16 port = freePort();
    // The settings file sits where jotbox looks under XDG_CONFIG_HOME, and it turns networking on
    // at the port picked above.
    platform::SettingsStore settings(sub("config/Hollin/Pinwell.conf"));
    settings.write(QString(), QStringLiteral("UserID"), QStringLiteral("RCV"));
    settings.write(QString(), QStringLiteral("EnableNetworking"), QStringLiteral("1"));
    settings.write(QString(), QStringLiteral("NetworkPort"), QString::number(port));

    QProcess jotbox;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), sub("config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), sub("data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), sub("runtime"));
    // offscreen lets jotbox start its Qt GUI with no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PINWELL_TEST_HOOKS"), QStringLiteral("1"));
    jotbox.setProcessEnvironment(env);
    jotbox.start(QStringLiteral(PINWELL_BUILD_DIR "/jotbox"));
    ASSERT_TRUE(jotbox.waitForStarted());
    QString said;
    // Reads stderr into said until the text appears, the time runs out or jotbox stops. said keeps
    // everything read, so later checks also see earlier output.
    const auto waitFor = [&](const QString& text, int ms) {
        QElapsedTimer t;
        t.start();
        while (!said.contains(text) && t.elapsed() < ms && jotbox.state() == QProcess::Running) {
            jotbox.waitForReadyRead(100);
            said += QString::fromUtf8(jotbox.readAllStandardError());
        }
        return said.contains(text);
    };
    ASSERT_TRUE(waitFor(QStringLiteral("jotbox: running"), 30000)) << said;
    const qint64 pid = jotbox.processId();
    // The baseline is taken once jotbox reports it is running, before any sender connects.
    const qint64 memoryBefore = residentKib(pid);

    // A seed from the environment repeats a run, and the seed is printed either way.
    const quint32 seed = qEnvironmentVariableIsSet("PINWELL_FUZZ_SEED")
                             ? qEnvironmentVariable("PINWELL_FUZZ_SEED").toUInt()
                             : std::random_device{}();
    std::printf("fuzz seed %u (set PINWELL_FUZZ_SEED to repeat)\n", seed);
    std::mt19937 rng(seed);
    const auto randomInt = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    // A correctly enciphered document for a valid note. Every damaged message below starts from
    // it.
    const QByteArray valid = encipherDocument(
        writeNoteDocument(validNote(QStringLiteral("x")), {}, QStringLiteral("Fuzz")));
    ASSERT_FALSE(valid.isEmpty());
    // Case 1 swaps a character for a different hex digit, so the message is still hex of the same
    // length and only the first block's content changes.
    const char hexDigits[] = "0123456789ABCDEF";

    // Slow senders, one byte a second, beside everything else.
    std::atomic<bool> stopSlow{false};
    std::vector<std::thread> slow;
    // Each slow sender sends the first 30 to 32 bytes of the valid message, one byte a second, and
    // starts again when done. This holds a connection open through every later phase.
    for (int i = 0; i < 3; ++i)
        slow.emplace_back([&, i] {
            while (!stopSlow)
                sendRaw(port, valid.left(30 + i), 1, 1000);
        });

    // Messages that must never be stored, one kind after another until the
    // time is up.
    QElapsedTimer phase;
    phase.start();
    int sent = 0;
    while (phase.elapsed() < RandomPhaseMs) {
        QByteArray m;
        switch (randomInt(0, 6)) {
        case 0: { // random bytes
            m.resize(randomInt(1, 30000));
            for (char& c : m)
                c = char(randomInt(0, 255));
            break;
        }
        case 1: { // a flip in the first block: the declaration is gone
            m = valid;
            const int at = randomInt(0, 15);
            char c = m[at];
            while (c == m[at])
                c = hexDigits[randomInt(0, 15)];
            m[at] = c;
            break;
        }
        case 2: // cut
            // Always shorter than valid, and empty when 0 is drawn.
            m = valid.left(randomInt(0, int(valid.size()) - 1));
            break;
        case 3: // extended by something that is not hex
            m = valid + QByteArray(randomInt(1, 40), char(randomInt('G', 'Z')));
            break;
        case 4: // lower case
            m = valid.toLower();
            break;
        case 5: // odd length
            // Drops an odd number of characters, from 1 to 41, from the end.
            m = valid.left(valid.size() - 1 - 2 * randomInt(0, 20));
            break;
        case 6: // whole blocks, garbled padding
            m = valid;
            // One of the last 16 characters becomes 'X', which is not a hex digit.
            m[m.size() - 1 - randomInt(0, 15)] = 'X';
            break;
        }
        // One message in four is written in pieces of 1 to 500 bytes. Whatever the piece size, the
        // listener must never answer "/OK".
        const int chunk = randomInt(0, 3) == 0 ? randomInt(1, 500) : 1 << 20;
        EXPECT_NE(sendRaw(port, m, chunk, 0, 50), QByteArray("/OK"));
        ++sent;
    }

    // Documents built to hurt a reader, properly enciphered.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    // Each of lol1 to lol9 repeats the entity below it ten times, so &lol9; would expand to 10^9
    // copies of "lol".
    for (int i = 1; i < 10; ++i)
        laughs += QStringLiteral("<!ENTITY lol%1 \"%2\">")
                      .arg(i)
                      .arg(QStringLiteral("&lol%1;")
                               .arg(i == 1 ? QString() : QString::number(i - 1))
                               .repeated(10))
                      .toUtf8();
    laughs += "]><pinwellSend><NoteText>&lol9;</NoteText></pinwellSend>";
    QByteArray deep;
    // 3000 opened elements inside pinwellSend, never closed.
    for (int i = 0; i < 3000; ++i)
        deep += "<a>";
    // 10,000 × 3 = 30,000 bytes, sent without enciphering.
    QByteArray tooDeep;
    for (int i = 0; i < 10000; ++i)
        tooDeep += "<a>";
    const std::vector<std::pair<const char*, QByteArray>> crafted = {
        {"billion laughs", encipher(laughs)},
        {"external entity",
         encipher("<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                  "<pinwellSend><NoteText>&x;</NoteText></pinwellSend>")},
        {"deep nesting", encipher("<pinwellSend>" + deep)},
        {"10,000-deep nesting, too long", tooDeep},
        {"12 KB attribute", encipher("<pinwellSend a=\"" + QByteArray(12000, 'x') +
                                     "\"><NoteText>x</NoteText>"
                                     "</pinwellSend>")},
    };
    // For each crafted document, the listener must send nothing back within 500 ms.
    for (const auto& [name, bytes] : crafted)
        EXPECT_TRUE(sendRaw(port, bytes, 1 << 20, 0, 500).isEmpty()) << name;

    // A crowd at once: at most 16 wait, the rest are closed.
    {
        std::vector<std::thread> crowd;
        // 200 connections at once, each sending a different length from 100 to 299 bytes and
        // closing without waiting for a reply.
        for (int i = 0; i < 200; ++i)
            crowd.emplace_back([&, i] { sendRaw(port, valid.left(100 + i)); });
        for (std::thread& t : crowd)
            t.join();
    }
    // Joining waits for each slow sender to finish the message it is on, which at one byte a
    // second can take about half a minute.
    stopSlow = true;
    for (std::thread& t : slow)
        t.join();

    // Still there, still storing, and nothing else was stored.
    EXPECT_EQ(jotbox.state(), QProcess::Running);
    // A real send to this jotbox through the normal SendNote path.
    const SendRequest request = [&] {
        Sticky4 a;
        a.IPADDRESS = QStringLiteral("127.0.0.1");
        a.IPPORT = qint16(port);
        return sendRequest(validNote(QStringLiteral("After the storm")), a, {});
    }();
    SendResult last;
    // last is read only after the thread is joined.
    std::thread([&] { last = SendNote(request); }).join();
    EXPECT_EQ(last.outcome, SendResult::Outcome::Accepted) << last.reply.toStdString();
    // The log line shows the note was taken in, and it is counted again after shutdown.
    EXPECT_TRUE(waitFor(QStringLiteral("note received"), 5000)) << said.right(2000);
    const qint64 memoryAfter = residentKib(pid);
    std::printf("%d damaged messages; resident memory %lld KiB before, %lld KiB after\n", sent,
                memoryBefore, memoryAfter);
    // Growth must stay under 64 MiB (64 × 1024 KiB).
    EXPECT_LT(memoryAfter, memoryBefore + 64 * 1024);

    ::kill(pid_t(pid), SIGTERM);
    // jotbox is stopped before its store is opened here, and its remaining stderr is collected.
    ASSERT_TRUE(jotbox.waitForFinished(30000));
    said += QString::fromUtf8(jotbox.readAllStandardError());
    // Exactly one "note received" in all the output means no fuzzed message was taken in.
    EXPECT_EQ(said.count(QStringLiteral("note received")), 1) << said.right(2000);
    std::vector<Sticky> notes;
    // A failure to open or position the table leaves notes empty, which the size check then
    // reports.
    std::thread([&] {
        StickyTable t(sub("data/Pinwell"));
        if (t.open() != 0 || t.setToStart(Sticky::ENTRY_KEY) != 0)
            return;
        while (t.next() == 0)
            notes.push_back(t.rec);
    }).join();
    // Only the note sent after the storm is in the store.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].TITLEBAR, QStringLiteral("After the storm"));
}
