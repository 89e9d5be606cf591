// Sending notes over loopback.
//
// BM_SendNote/N: one SendNote call with a document of N bytes to a listener
// in this process: connect, the enciphered message, the listener deciphering,
// reading and storing the note, and the "/OK" coming back. Its items per
// second are the notes stored per second.
// BM_BareEcho/N: the floor: a QTcpSocket connect, the same number of hex
// bytes out and back in from an echo server, nothing else.
// BM_GarbageFlood: eight senders pour random bytes at the listener for
// PINWELL_FLOOD_SECONDS (30 by default); the counters are the CPU the
// listener's thread used, as a share of one core, and the process's memory.
#include "core/ProgramState.h"
#include "net/ListeningSocket.h"
#include "net/NoteMessage.h"
#include "net/SendNote.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>
#include <thread>
#include <unistd.h>

using namespace pinwell;
using namespace pinwell::net;

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "NetworkBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// A listener on a data file of its own, for the length of one benchmark.
struct Listener
{
    QTemporaryDir dir;
    quint16 port = freePort();
    ListeningSocket* socket = nullptr;

    Listener()
    {
        app();
        ProgramState::instance().EntryPer = QStringLiteral("BEN");
        ListenerSettings s;
        s.dataDirectory = dir.path();
        s.port = port;
        s.entryPer = QStringLiteral("BEN");
        s.inboxSubject = QStringLiteral("Inbox");
        socket = ListeningSocket::start(s, {});
    }
    ~Listener()
    {
        socket->stop();
        QCoreApplication::processEvents();
    }
};

// A note whose document is `size` bytes.
QByteArray documentOfSize(int size)
{
    Sticky s;
    s.TITLEBAR = QStringLiteral("Benchmark");
    const int bare = int(writeNoteDocument(s, {}, {}).size());
    s.NOTETEXT = QByteArray(std::max(0, size - bare), 'n');
    return writeNoteDocument(s, {}, {});
}

void BM_SendNote(benchmark::State& state)
{
    Listener listener;
    SendRequest request;
    request.address = QStringLiteral("127.0.0.1");
    request.port = listener.port;
    request.document = documentOfSize(int(state.range(0)));
    for (auto _ : state) {
        const SendResult r = SendNote(request);
        if (r.outcome != SendResult::Outcome::Accepted) {
            state.SkipWithError("the note was not accepted");
            break;
        }
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * encipherDocument(request.document).size());
}
BENCHMARK(BM_SendNote)->Arg(1024)->Arg(12 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

// Echoes whatever it gets, on a thread of its own.
class EchoServer
{
public:
    EchoServer()
    {
        m_thread = std::thread([this] {
            QTcpServer server;
            server.listen(QHostAddress::LocalHost, 0);
            m_port = server.serverPort();
            m_ready = true;
            while (!m_quit) {
                if (!server.waitForNewConnection(50))
                    continue;
                std::unique_ptr<QTcpSocket> s(server.nextPendingConnection());
                while (s->state() == QAbstractSocket::ConnectedState && s->waitForReadyRead(200)) {
                    s->write(s->readAll());
                    s->waitForBytesWritten(200);
                }
            }
        });
        while (!m_ready)
            std::this_thread::yield();
    }
    ~EchoServer()
    {
        m_quit = true;
        m_thread.join();
    }
    quint16 port() const { return m_port; }

private:
    std::thread m_thread;
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_quit{false};
    std::atomic<quint16> m_port{0};
};

void BM_BareEcho(benchmark::State& state)
{
    EchoServer echo;
    const QByteArray hex = encipherDocument(documentOfSize(int(state.range(0))));
    for (auto _ : state) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, echo.port());
        if (!s.waitForConnected(2000)) {
            state.SkipWithError("no connection");
            break;
        }
        s.write(hex);
        qint64 got = 0;
        while (got < hex.size() && s.waitForReadyRead(2000))
            got += s.readAll().size();
        s.disconnectFromHost();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * hex.size());
}
BENCHMARK(BM_BareEcho)->Arg(1024)->Arg(12 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

// CPU time (in clock ticks) of this process's thread with that name.
long threadTicks(const QByteArray& name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || !name.startsWith(comm.readAll().trimmed()))
            continue;
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return f.value(11).toLong() + f.value(12).toLong(); // utime, stime
    }
    return -1;
}

long residentKib(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

void BM_GarbageFlood(benchmark::State& state)
{
    const int seconds = qEnvironmentVariableIsSet("PINWELL_FLOOD_SECONDS")
                            ? qEnvironmentVariableIntValue("PINWELL_FLOOD_SECONDS")
                            : 30;
    Listener listener;
    for (auto _ : state) {
        const long ticksBefore = threadTicks("ListeningSocket");
        const long rssBefore = residentKib("VmRSS:");
        std::atomic<bool> stop{false};
        std::atomic<long> connections{0};
        std::vector<std::thread> senders;
        for (int i = 0; i < 8; ++i)
            senders.emplace_back([&, i] {
                std::mt19937 rng(i);
                while (!stop) {
                    QByteArray junk(std::uniform_int_distribution<int>(1, 30000)(rng), '\0');
                    for (char& c : junk)
                        c = char(rng());
                    QTcpSocket s;
                    s.connectToHost(QHostAddress::LocalHost, listener.port);
                    if (s.waitForConnected(1000)) {
                        s.write(junk);
                        s.waitForBytesWritten(1000);
                        ++connections;
                    }
                    s.abort();
                }
            });
        QThread::sleep(seconds);
        stop = true;
        for (std::thread& t : senders)
            t.join();
        const long ticks = threadTicks("ListeningSocket") - ticksBefore;
        state.counters["listener_cpu_share"] =
            double(ticks) / double(sysconf(_SC_CLK_TCK)) / double(seconds);
        state.counters["connections"] = double(connections);
        state.counters["rss_before_kib"] = double(rssBefore);
        state.counters["rss_after_kib"] = double(residentKib("VmRSS:"));
        state.counters["rss_peak_kib"] = double(residentKib("VmHWM:"));
    }
}
BENCHMARK(BM_GarbageFlood)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
