// Record store figures on a real SQLCipher file in a temporary folder.
//   build/bench/StoreBench [--benchmark_filter=...]
#include "Checked.h"
#include "core/Tables.h"
#include "platform/store/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace pinwell;

namespace {

// Times the note store through StickyTable on real files in temporary folders: batch and
// one-by-one writes, keyed reads on a large and a small file, a range read of one user's notes, a
// full scan in physical order, and store::Database's page check and roll-back copies. fill derives
// each note's key and text from its index alone, so the read benchmarks can rebuild any note's key
// without keeping a list. The 100,000-note file is built once, on the first call of bigFile, and
// shared by every benchmark that reads it. With Users at 100, each user owns BigCount / Users =
// 1000 notes.
constexpr int BigCount = 100000;
constexpr int Users = 100;

// Returns exactly 2000 bytes: the numbered prefix, then the repeated sentence, cut to 2000. Only
// notes with i % 1000 == 7 get "NEEDLE" over bytes 1000 to 1005, so 100,000 notes hold 100 of
// them, the count ScanAllForUpperCaseText expects.
QByteArray noteText(int i)
{
    QByteArray text = "Note " + QByteArray::number(i) + " ";
    while (text.size() < 2000)
        text += "the quick brown fox jumps over the lazy dog ";
    text.truncate(2000);
    if (i % 1000 == 7)
        text.replace(1000, 6, "NEEDLE");
    return text;
}

// Gives two-digit, zero-padded owners U00 to U99 by i % Users; for example i = 1234 gives 34 and
// "U34".
QString userOf(int i)
{
    return QStringLiteral("U%1").arg(i % Users, 2, 10, QLatin1Char('0'));
}

// The key (ENTRYPER, ENTRYDATE, ENTRYTIME) is unique per i because ENTRYTIME is 1 + i. ENTRYDATE
// steps once per 1000 notes, so i = 2500 gives 80002. GetByKey rebuilds the key with these same
// formulas.
void fill(StickyTable& t, int i)
{
    t.clear();
    t.rec.ENTRYPER = userOf(i);
    t.rec.ENTRYDATE = 80000 + i / 1000;
    t.rec.ENTRYTIME = 1 + i;
    t.rec.SUBJECT = QStringLiteral("Subject %1").arg(i % 17);
    t.rec.TITLEBAR = QStringLiteral("Title %1").arg(i);
    t.rec.NOTETEXT = noteText(i);
}

// One file of 100,000 notes shared by the read benchmarks.
struct BigFile
{
    // Declared before the constructor body runs, so its path exists when the table is created; the
    // folder and file go when the static is destroyed at exit.
    QTemporaryDir dir;
    double addSeconds = 0;
    // Adds all BigCount notes in one batch between beginBatch and flush. The time runs from just
    // after open to the end of flush.
    BigFile()
    {
        StickyTable t(dir.path());
        CHECKED(t.open());
        const auto start = std::chrono::steady_clock::now();
        CHECKED(t.beginBatch());
        for (int i = 0; i < BigCount; ++i) {
            fill(t, i);
            CHECKED(t.add());
        }
        CHECKED(t.flush());
        addSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

BigFile& bigFile()
{
    // A function-local static, so the 100,000-note fill is paid once, by whichever read benchmark
    // runs first, and not at all when the filter skips every reader.
    static BigFile file;
    return file;
}

// Each iteration builds a new file in a new folder. kIsRate divides BigCount times the iteration
// count by the elapsed time, which gives notes per second.
void AddHundredThousandInOneBatch(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        StickyTable t(dir.path());
        CHECKED(t.open());
        CHECKED(t.beginBatch());
        for (int i = 0; i < BigCount; ++i) {
            fill(t, i);
            CHECKED(t.add());
        }
        CHECKED(t.flush());
    }
    state.counters["notes/s"] = benchmark::Counter(double(BigCount) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(AddHundredThousandInOneBatch)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The clock brackets only add and put, so fill's cost stays out. The sums are divided by the 1000
// notes and by the iteration count to give milliseconds per call. put runs after TITLEBAR changes,
// so it rewrites the note that add has just stored.
void AddAndPutOneByOne(benchmark::State& state)
{
    double addMs = 0, putMs = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        StickyTable t(dir.path());
        CHECKED(t.open());
        for (int i = 0; i < 1000; ++i) {
            fill(t, i);
            const auto a = std::chrono::steady_clock::now();
            CHECKED(t.add());
            const auto b = std::chrono::steady_clock::now();
            t.rec.TITLEBAR = QStringLiteral("changed");
            CHECKED(t.put());
            const auto c = std::chrono::steady_clock::now();
            addMs += std::chrono::duration<double, std::milli>(b - a).count();
            putMs += std::chrono::duration<double, std::milli>(c - b).count();
        }
    }
    state.counters["ms_per_add"] = addMs / 1000.0 / double(state.iterations());
    state.counters["ms_per_put"] = putMs / 1000.0 / double(state.iterations());
}
BENCHMARK(AddAndPutOneByOne)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void GetByKey(benchmark::State& state)
{
    StickyTable t(bigFile().dir.path());
    CHECKED(t.open());
    int i = 0;
    for (auto _ : state) {
        // 7919 is prime and shares no factor with 100,000, so n visits every index once per
        // 100,000 iterations in scattered order: i = 1 gives 7919, i = 2 gives 15838.
        const int n = (i++ * 7919) % BigCount;
        t.clear();
        t.rec.ENTRYPER = userOf(n);
        t.rec.ENTRYDATE = 80000 + n / 1000;
        t.rec.ENTRYTIME = 1 + n;
        if (t.get(Sticky::ENTRY_KEY) != 0)
            state.SkipWithError("get failed");
    }
}
BENCHMARK(GetByKey)->Unit(benchmark::kMicrosecond);

// The same on a file of 1,000 notes, the size of a typical user's file, whose
// pages stay deciphered in the page cache.
void GetByKeySmallFile(benchmark::State& state)
{
    QTemporaryDir dir;
    StickyTable t(dir.path());
    CHECKED(t.open());
    CHECKED(t.beginBatch());
    for (int i = 0; i < 1000; ++i) {
        fill(t, i);
        CHECKED(t.add());
    }
    CHECKED(t.flush());
    int i = 0;
    for (auto _ : state) {
        // The same stride over 1000 notes. Here n / 1000 is always 0, so ENTRYDATE is always
        // 80000.
        const int n = (i++ * 7919) % 1000;
        t.clear();
        t.rec.ENTRYPER = userOf(n);
        t.rec.ENTRYDATE = 80000 + n / 1000;
        t.rec.ENTRYTIME = 1 + n;
        if (t.get(Sticky::ENTRY_KEY) != 0)
            state.SkipWithError("get failed");
    }
}
BENCHMARK(GetByKeySmallFile)->Unit(benchmark::kMicrosecond);

void ReadOneUsersNotesByEntryKey(benchmark::State& state)
{
    StickyTable t(bigFile().dir.path());
    CHECKED(t.open());
    int user = 0;
    for (auto _ : state) {
        const QString per = userOf(user++);
        int seen = 0;
        t.clear();
        t.rec.ENTRYPER = per;
        // Positions on ENTRY_KEY from this user. next then walks forward, and the case-insensitive
        // owner compare stops the count at the first note of another user; it should reach 1000.
        CHECKED(t.set(Sticky::ENTRY_KEY, 1));
        while (t.next() == 0 && t.rec.ENTRYPER.compare(per, Qt::CaseInsensitive) == 0)
            ++seen;
        if (seen != BigCount / Users)
            state.SkipWithError("wrong count");
    }
    state.counters["notes"] = BigCount / Users;
}
BENCHMARK(ReadOneUsersNotesByEntryKey)->Unit(benchmark::kMillisecond);

void ScanAllForUpperCaseText(benchmark::State& state)
{
    StickyTable t(bigFile().dir.path());
    CHECKED(t.open());
    for (auto _ : state) {
        int found = 0;
        // Reads every note in physical order. toUpper makes the match case-blind, and 100 hits are
        // expected, BigCount / 1000.
        CHECKED(t.setPhysical());
        while (t.next() == 0)
            if (t.rec.NOTETEXT.toUpper().contains("NEEDLE"))
                ++found;
        if (found != BigCount / 1000)
            state.SkipWithError("wrong count");
    }
    state.counters["notes"] = BigCount;
}
BENCHMARK(ScanAllForUpperCaseText)->Unit(benchmark::kMillisecond)->Iterations(3);

// The check of every page that the start runs on a worker thread once the
// notes are up, and that each exit's roll-back copy waits for; while it runs,
// a note's save waits for it (it holds a read lock).
void QuickCheckWholeFile(benchmark::State& state)
{
    // The store file that StickyTable wrote into the shared folder. The MB counter reports its
    // size in millions of bytes.
    const QString file = QDir(bigFile().dir.path()).filePath(QStringLiteral("JOTBOX.TPS"));
    for (auto _ : state)
        if (store::Database::quickCheck(file) != 0)
            state.SkipWithError("check failed");
    state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
}
BENCHMARK(QuickCheckWholeFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The exit step's roll-back copy: the plain snapshot and the checked one.
void RollBackCopy(benchmark::State& state)
{
    const QDir dir(bigFile().dir.path());
    const QString file = dir.filePath(QStringLiteral("JOTBOX.TPS"));
    const QString copy = dir.filePath(QStringLiteral("JOTBOX.001"));
    for (auto _ : state) {
        // range(0) comes from Arg(0) or Arg(1): 0 times copySnapshot and 1 times
        // copyCheckedSnapshot. Each iteration writes to the same JOTBOX.001 path.
        const int rc = state.range(0) ? store::Database::copyCheckedSnapshot(file, copy)
                                      : store::Database::copySnapshot(file, copy);
        if (rc != 0)
            state.SkipWithError("copy failed");
    }
    state.SetLabel(state.range(0) ? "checked" : "plain");
}
BENCHMARK(RollBackCopy)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
