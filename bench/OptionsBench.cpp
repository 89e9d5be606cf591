// Backup, the restore check, Clean and Reindex and the About box's count on
// a notes file of 100,000 notes, each beside the plain operation it is built
// on.
//   build/bench/OptionsBench [--benchmark_filter=...]
#include "Checked.h"
#include "core/Tables.h"
#include "options/AboutText.h"
#include "options/DataFiles.h"
#include "platform/store/Database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <filesystem>

using namespace pinwell;

namespace {

constexpr int BigCount = 100000;

// Fills one notes file in a temporary folder with 100 entry-per values (U0 to U99) and 100
// distinct ENTRYDATE values (i / 1000 runs 0 to 99). Each note also gets a unique ENTRYTIME and
// 1,000 bytes of one letter as text, about 100 MB of note text in all.
struct BigFile
{
    QTemporaryDir dir;
    BigFile()
    {
        StickyTable t(dir.path());
        CHECKED(t.open());
        CHECKED(t.beginBatch());
        for (int i = 0; i < BigCount; ++i) {
            t.clear();
            t.rec.ENTRYPER = QStringLiteral("U%1").arg(i % 100);
            t.rec.ENTRYDATE = 80000 + i / 1000;
            t.rec.ENTRYTIME = 1 + i;
            t.rec.TITLEBAR = QStringLiteral("Title %1").arg(i);
            t.rec.NOTETEXT = QByteArray(1000, char('a' + i % 26));
            CHECKED(t.add());
        }
        CHECKED(t.flush());
    }
    // Every benchmark reads the notes from this one file name in the folder.
    QString notes() const { return QDir(dir.path()).filePath(QStringLiteral("JOTBOX.TPS")); }
};

// The file is built on the first call and shared by every benchmark after it. Its folder goes away
// when the static is destroyed at exit.
BigFile& bigFile()
{
    static BigFile file;
    return file;
}

void Backup(benchmark::State& state)
{
    QTemporaryDir target;
    for (auto _ : state)
        CHECKED(options::backupDataFiles(bigFile().dir.path(), target.path()).rc);
}
BENCHMARK(Backup)->Unit(benchmark::kMillisecond)->Iterations(5);

// The plain file copy set beside Backup. overwrite_existing is needed because the second iteration
// finds the first one's copy, and copy_file would otherwise throw.
void PlainCopy(benchmark::State& state)
{
    QTemporaryDir target;
    const std::string from = QFile::encodeName(bigFile().notes()).toStdString();
    const std::string to =
        QFile::encodeName(target.filePath(QStringLiteral("JOTBOX.TPS"))).toStdString();
    for (auto _ : state)
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}
BENCHMARK(PlainCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

void RestoreCheck(benchmark::State& state)
{
    for (auto _ : state)
        CHECKED(options::checkDataFile(bigFile().notes()).rc);
}
BENCHMARK(RestoreCheck)->Unit(benchmark::kMillisecond)->Iterations(5);

void KeyedOpen(benchmark::State& state)
{
    // Each iteration opens the file and makes sure of the notes table, the plain work RestoreCheck
    // is set beside.
    for (auto _ : state) {
        auto db = store::Database::forThread(bigFile().notes());
        CHECKED(db->ensureOpen(false));
        CHECKED(db->ensureTable(Sticky::definition(), false));
    }
}
BENCHMARK(KeyedOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

// Both work on a fresh copy, made outside the timing.
template <class F> void onCopies(benchmark::State& state, F&& run)
{
    QTemporaryDir work;
    const QString copy = work.filePath(QStringLiteral("JOTBOX.TPS"));
    // Pausing the timer around copySnapshot keeps the copy out of the figure. A fresh copy each
    // iteration means every timed run starts from the original file, not one already rebuilt or
    // vacuumed.
    for (auto _ : state) {
        state.PauseTiming();
        CHECKED(store::Database::copySnapshot(bigFile().notes(), copy));
        state.ResumeTiming();
        run(copy);
    }
}

void CleanAndReindex(benchmark::State& state)
{
    onCopies(state, [](const QString& copy) { CHECKED(store::Database::rebuild(copy)); });
}
BENCHMARK(CleanAndReindex)->Unit(benchmark::kMillisecond)->Iterations(3);

void VacuumOfCopy(benchmark::State& state)
{
    onCopies(state, [](const QString& copy) {
        auto db = store::Database::forThread(copy);
        CHECKED(db->ensureOpen(false));
        // The plain operation beside CleanAndReindex: a bare VACUUM of the same copy.
        CHECKED(db->exec("VACUUM;"));
    });
}
BENCHMARK(VacuumOfCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

void AboutCount(benchmark::State& state)
{
    for (auto _ : state) {
        qint64 n = 0;
        CHECKED(options::countAllNotes(bigFile().dir.path(), n));
        // Any count other than 100,000 marks the benchmark as failed instead of reporting a time.
        if (n != BigCount)
            state.SkipWithError("wrong count");
    }
}
BENCHMARK(AboutCount)->Unit(benchmark::kMillisecond)->Iterations(10);

void SelectCount(benchmark::State& state)
{
    // The database is opened once before the loop, so only the count query is timed.
    auto db = store::Database::forThread(bigFile().notes());
    CHECKED(db->ensureOpen(false));
    for (auto _ : state)
        CHECKED(db->exec("SELECT count(*) FROM STICKY;"));
}
BENCHMARK(SelectCount)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
