// Synchronisation figures: a 50 MB notes file up to and down from one local
// pyftpdlib server in a whole run, beside curl's own command-line transfers
// of the same file; the snapshot, the SIZE question and the integrity check
// timed apart.
//   build/bench/SyncBench [--benchmark_filter=...]
#include "Checked.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Database.h"
#include "support/FtpServer.h"
#include "sync/FtpClient.h"
#include "sync/FtpSynchronize.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

using namespace pinwell;

namespace {

// Times the synchronisation of a notes file of about 50 MB against a local test FTP server. It
// runs the program's whole FtpSynchronize in each direction, curl's command-line transfers and
// FtpClient's bare put and get of the same file, and also times the snapshot, the integrity check
// and the SIZE query on their own. Setup is a lazily built static shared by every benchmark. It
// points XDG_CONFIG_HOME at a temporary folder, starts the server, writes the notes file, and
// stores the FTP settings and ProgramState fields used by the sync runs. report turns the file
// size into a byte rate.
constexpr qint64 FileBytes = 50LL * 1024 * 1024;

// Member order matters: home is built first, and data's initialiser takes its path from home.
struct Setup
{
    QTemporaryDir home;
    QString data = home.filePath(QStringLiteral("data"));
    std::unique_ptr<testing::FtpServer> server;

    Setup()
    {
        // Set before SettingsStore::user() is first reached below, so the settings written here go
        // under the temporary folder's config directory.
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        QDir().mkpath(data);
        server = std::make_unique<testing::FtpServer>();
        // No benchmark can run without the server, so its error is printed and the whole process
        // exits with status 1.
        if (!server->isRunning()) {
            std::fprintf(stderr, "bench: %s\n", qPrintable(server->error()));
            std::exit(1);
        }
        QDir(server->root()).mkpath(QStringLiteral("notes"));
        // Notes of 20 KB of text that does not compress, up to 50 MB.
        StickyTable t(data);
        CHECKED(t.open());
        CHECKED(t.beginBatch());
        QByteArray text(20000, 'a');
        quint32 x = 12345;
        // 20500 is the estimated stored size of one 20,000-byte note. 52,428,800 / 20500 = 2557.5,
        // so notes 0 to 2557 are written, 2558 in all.
        for (int i = 0; qint64(i) * 20500 < FileBytes; ++i) {
            for (char& c : text) {
                // A linear congruential step on x, carried across notes. Every note gets fresh
                // pseudo-random letters, and the fixed seed makes the file the same on each run.
                x = x * 1103515245u + 12345u;
                c = char('a' + (x >> 16) % 26);
            }
            t.clear();
            t.rec.ENTRYPER = QStringLiteral("BEN");
            t.rec.ENTRYDATE = 80000;
            t.rec.ENTRYTIME = i + 1;
            t.rec.TITLEBAR = QStringLiteral("note %1").arg(i);
            t.rec.NOTETEXT = text;
            CHECKED(t.add());
        }
        CHECKED(t.flush());
        // Closes the table before any benchmark reads or transfers the file.
        t.close();

        platform::SettingsStore& s = platform::SettingsStore::user();
        settings::writeText(s, Setting::FTPSite, QStringLiteral("127.0.0.1"));
        settings::writeNumber(s, Setting::FTPPort, server->port());
        settings::writeText(s, Setting::FTPUser, QStringLiteral("user"));
        settings::writeText(s, Setting::FTPPassword, QStringLiteral("secret"));
        settings::writeText(s, Setting::FTPDirectory, QStringLiteral("notes"));
        settings::writeText(s, Setting::FTPSync, QStringLiteral("notes"));
        settings::writeNumber(s, Setting::FTPPassive, 1);
        ProgramState::instance().DataDirectory = data;
        ProgramState::instance().SyncSilent = 1;
    }
    QString notes() const { return data + QStringLiteral("/JOTBOX.TPS"); }
    // Ends in a slash, so the curl benchmarks add only the remote file name.
    QString url() const { return QStringLiteral("ftp://127.0.0.1:%1/notes/").arg(server->port()); }
};

Setup& setup()
{
    static Setup s;
    return s;
}

void report(benchmark::State& state, qint64 bytes)
{
    // SetBytesProcessed makes the library report bytes per second. MB is the size of a single
    // transfer.
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["MB"] = double(bytes) / 1e6;
}

void BM_SyncUpload(benchmark::State& state)
{
    Setup& s = setup();
    sync::SyncServices services;
    for (auto _ : state) {
        // Success is judged by the remote copy's size matching the local file's.
        sync::FtpSynchronize(sync::Upload, services);
        if (QFileInfo(s.server->root() + QStringLiteral("/notes/JOTBOX.TPS")).size() !=
            QFileInfo(s.notes()).size())
            state.SkipWithError("upload incomplete");
    }
    report(state, QFileInfo(s.notes()).size());
}

void BM_SyncDownload(benchmark::State& state)
{
    Setup& s = setup();
    sync::SyncServices services;
    const qint64 size = QFileInfo(s.notes()).size();
    for (auto _ : state) {
        // Set to 1 before each run. FtpSynchronize is expected to reset it to 0, and any other
        // value counts as a failure.
        ProgramState::instance().DownloadPending = 1;
        sync::FtpSynchronize(sync::Download, services);
        if (ProgramState::instance().DownloadPending != 0)
            state.SkipWithError("download failed");
    }
    // The ring of roll-back copies fills up: not part of the figure.
    for (int i = 1; i <= 10; ++i)
        QFile::remove(s.data + QStringLiteral("/JOTBOX.%1").arg(i, 3, 10, QLatin1Char('0')));
    report(state, size);
}

void curl(benchmark::State& state, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("curl"), QStringList{QStringLiteral("-sS"), QStringLiteral("-u"),
                                                QStringLiteral("user:secret")} +
                                        args);
    // Waits up to 600,000 ms (10 minutes). A timeout or a non-zero curl exit marks the benchmark
    // as failed. -sS silences progress but keeps error messages.
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        state.SkipWithError("curl failed");
}

void BM_CurlUpload(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state)
        curl(state, {QStringLiteral("-T"), s.notes(), s.url() + QStringLiteral("CURL.TPS")});
    report(state, QFileInfo(s.notes()).size());
}

void BM_CurlDownload(benchmark::State& state)
{
    Setup& s = setup();
    const QString out = s.home.filePath(QStringLiteral("curl-out"));
    // QFile::copy does not overwrite. If BM_CurlUpload, registered earlier, has already left
    // CURL.TPS on the server, that uploaded file, with the same contents, is the one downloaded.
    QFile::copy(s.notes(), s.server->root() + QStringLiteral("/notes/CURL.TPS"));
    for (auto _ : state)
        curl(state, {QStringLiteral("-o"), out, s.url() + QStringLiteral("CURL.TPS")});
    report(state, QFileInfo(s.notes()).size());
}

sync::FtpLogin benchLogin(const Setup& s)
{
    sync::FtpLogin login;
    login.host = QStringLiteral("127.0.0.1");
    login.port = s.server->port();
    login.user = QStringLiteral("user");
    login.password = QStringLiteral("secret");
    // Passive transfers, matching the FTPPassive setting stored in Setup.
    login.transfer = sync::FtpTransfer::Passive;
    return login;
}

// The client's transfers alone, one login for all, as curl's above.
void BM_ClientPut(benchmark::State& state)
{
    Setup& s = setup();
    sync::FtpClient ftp;
    // Login and change of folder happen once, outside the timed loop, so the figure holds only the
    // transfers.
    if (!ftp.connect(benchLogin(s)).ok() || !ftp.changeDirectory(QStringLiteral("notes")).ok()) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state)
        if (!ftp.put(s.notes(), QStringLiteral("CLIENT.TPS")).ok())
            state.SkipWithError("put failed");
    report(state, QFileInfo(s.notes()).size());
}

void BM_ClientGet(benchmark::State& state)
{
    Setup& s = setup();
    // Puts a file on the server to fetch. The copy is skipped if CLIENT.TPS is already there from
    // BM_ClientPut.
    QFile::copy(s.notes(), s.server->root() + QStringLiteral("/notes/CLIENT.TPS"));
    const QString out = s.home.filePath(QStringLiteral("client-out"));
    sync::FtpClient ftp;
    if (!ftp.connect(benchLogin(s)).ok() || !ftp.changeDirectory(QStringLiteral("notes")).ok()) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state)
        if (!ftp.get(QStringLiteral("CLIENT.TPS"), out).ok())
            state.SkipWithError("get failed");
    report(state, QFileInfo(s.notes()).size());
}

void BM_Snapshot(benchmark::State& state)
{
    Setup& s = setup();
    const QString copy = s.home.filePath(QStringLiteral("snapshot"));
    for (auto _ : state)
        CHECKED(store::Database::copySnapshot(s.notes(), copy));
    report(state, QFileInfo(s.notes()).size());
}

void BM_Integrity(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        // A database object is obtained for each iteration, so the cost of opening it is inside
        // the figure along with checkIntegrity.
        auto db = store::Database::forThread(s.notes());
        CHECKED(db->checkIntegrity());
    }
    report(state, QFileInfo(s.notes()).size());
}

void BM_SizeQuestion(benchmark::State& state)
{
    Setup& s = setup();
    // Gives SIZE a file to answer about. The copy is skipped if an earlier upload has already put
    // JOTBOX.TPS there.
    QFile::copy(s.notes(), s.server->root() + QStringLiteral("/notes/JOTBOX.TPS"));
    sync::FtpClient ftp;
    if (!ftp.connect(benchLogin(s)).ok() || !ftp.changeDirectory(QStringLiteral("notes")).ok()) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ftp.size(QStringLiteral("JOTBOX.TPS")));
}

} // namespace

// Registration order sets run order: each curl transfer runs just before the matching sync run,
// and the client transfers follow.
BENCHMARK(BM_CurlUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SyncUpload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SyncDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ClientPut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ClientGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Integrity)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SizeQuestion)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
