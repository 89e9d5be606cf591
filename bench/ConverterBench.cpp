// Converting the older notes layout: records per second for 100,000 notes of
// 2,000 characters, beside a plain INSERT ... SELECT of the same rows into a
// table of the current layout in the same SQLCipher file, which is as fast as
// the file lets any conversion go. The converter's own line says how its
// speed compares (vs_insert_select: 0.5 = half as fast).
//   build/bench/ConverterBench
#include "Checked.h"
#include "converter/OldSticky.h"
#include "converter/StickyConverter.h"
#include "core/Tables.h"
#include "platform/store/Database.h"
#include "platform/store/SqlText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <map>

using namespace pinwell;

namespace {

constexpr int Notes = 100000;

QByteArray noteText(int i)
{
    QByteArray text = "Note " + QByteArray::number(i) + " ";
    while (text.size() < 2000)
        text += "the quick brown fox jumps over the lazy dog ";
    text.truncate(2000);
    return text;
}

// One data file of the older layout, copied afresh for every run.
struct OlderFile
{
    QTemporaryDir dir;
    OlderFile()
    {
        OldStickyTable t(dir.path());
        CHECKED(t.open());
        CHECKED(t.beginBatch());
        for (int i = 0; i < Notes; ++i) {
            t.clear();
            t.rec.ENTRYPER = QStringLiteral("U%1").arg(i % 100, 2, 10, QLatin1Char('0'));
            t.rec.ENTRYDATE = 80000 + i / 1000;
            t.rec.ENTRYTIME = 1 + i;
            t.rec.WARNDATE = i % 4 ? 0 : 81000 + i / 1000;
            t.rec.SUBJECT = QStringLiteral("Subject %1").arg(i % 17);
            t.rec.TITLEBAR = QStringLiteral("Title %1").arg(i);
            t.rec.FILENAME =
                QStringLiteral("000100000200000300000400").leftJustified(152) + QLatin1Char('Y');
            t.rec.NOTETEXT = noteText(i);
            CHECKED(t.add());
        }
        CHECKED(t.flush());
    }
    QString file() const { return QDir(dir.path()).filePath(QStringLiteral("JOTBOX.TPS")); }
};

OlderFile& olderFile()
{
    static OlderFile file;
    return file;
}

// Seconds of one INSERT ... SELECT, once it has run, on the clock and of
// the processor's time.
double insertSelectSeconds = 0;
double insertSelectCpuSeconds = 0;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The processor's time this process has used. On a machine that others
// share, the clock measures them too; this does not.
double cpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// The same rows, the change stamp taken from the entry stamp, copied by
// SQLite alone into a table of the current layout with its four keys.
void InsertSelectLimit(benchmark::State& state)
{
    const QString source = olderFile().file();
    store::TableDef target = Sticky::definition();
    target.label = QStringLiteral("STICKYCOPY");
    QByteArray select;
    for (const store::FieldDef& f : target.fields) {
        QString from = f.label;
        if (from == QLatin1String("CHANGEDATE"))
            from = QStringLiteral("ENTRYDATE");
        else if (from == QLatin1String("CHANGETIME"))
            from = QStringLiteral("ENTRYTIME");
        select += (select.isEmpty() ? "" : ", ") + store::sql::quoted(from);
    }
    const QByteArray copy = "INSERT INTO \"STICKYCOPY\" (" + store::sql::fieldList(target) +
                            ") SELECT " + select + " FROM \"STICKY\" ORDER BY \"RECNO\";";
    double copySeconds = 0;
    double copyCpuSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<QTemporaryDir>();
        const QString file = QDir(data->path()).filePath(QStringLiteral("JOTBOX.TPS"));
        QFile::copy(source, file);
        auto db = store::Database::forThread(file);
        db->ensureOpen(false); // the key derivation is not the copy's cost
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        int rc = db->beginBatch();
        for (const QByteArray& stmt : store::sql::createStatements(target))
            rc = rc ? rc : db->exec(stmt.constData());
        rc = rc ? rc : db->exec(copy.constData());
        rc = rc ? rc : db->flush();
        if (rc != 0)
            state.SkipWithError("INSERT ... SELECT failed");
        copySeconds += secondsSince(start);
        copyCpuSeconds += cpuSeconds() - cpuStart;

        state.PauseTiming();
        db.reset();
        data.reset();
        state.ResumeTiming();
    }
    state.counters["records/s"] =
        benchmark::Counter(Notes * double(state.iterations()), benchmark::Counter::kIsRate);
    insertSelectSeconds = copySeconds / double(state.iterations());
    insertSelectCpuSeconds = copyCpuSeconds / double(state.iterations());
    state.counters["cpu_s"] = insertSelectCpuSeconds;
}
BENCHMARK(InsertSelectLimit)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

// The converter as jotboxcvt runs it, without its window. Beside records
// per second: the processor's seconds of each step, and vs_insert_select,
// its speed as a fraction of the INSERT ... SELECT run just before it (1 =
// as fast), by the clock and by the processor's time (_cpu).
void ConvertHundredThousandNotes(benchmark::State& state)
{
    const QString source = olderFile().file();
    // Where the time goes: each checkpoint ends the processor's time of its
    // step.
    using converter::Step;
    const std::vector<std::pair<std::vector<Step>, const char*>> phases = {
        {{Step::OpenInput, Step::CreateOutput, Step::OpenOutput, Step::BatchMode}, "open_s"},
        {{Step::Copy}, "copy_s"},        // every record into CONV0001.TPS
        {{Step::Flush}, "flush_s"},      // its commit
        {{Step::RebuildKeys}, "keys_s"}, // its keys
        {{Step::Verify}, "check_s"},     // the copy against the older table
        {{Step::Replace}, "rewrite_s"},  // drop, copy back, keys
    };
    std::map<Step, double> seconds;
    double commit = 0;
    double total = 0;
    double totalCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<QTemporaryDir>();
        QFile::copy(source, QDir(data->path()).filePath(QStringLiteral("JOTBOX.TPS")));
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        double last = cpuStart;
        converter::StickyConverter cvt(data->path());
        cvt.setCheckpoint([&](Step step, qint64) {
            const double now = cpuSeconds();
            seconds[step] += now - last;
            last = now;
            return 0;
        });
        const converter::ConversionResult result = cvt.run();
        if (!result.ok || result.records != Notes)
            state.SkipWithError(qPrintable(result.errorText));
        commit += cpuSeconds() - last;
        total += secondsSince(start);
        totalCpu += cpuSeconds() - cpuStart;

        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
    const double runs = double(state.iterations());
    state.counters["records/s"] = benchmark::Counter(Notes * runs, benchmark::Counter::kIsRate);
    for (const auto& [steps, name] : phases) {
        double sum = 0;
        for (Step step : steps)
            sum += seconds[step];
        state.counters[name] = sum / runs;
    }
    state.counters["commit_s"] = commit / runs; // commit, remove the staging file
    state.counters["cpu_s"] = totalCpu / runs;
    if (insertSelectSeconds > 0 && total > 0 && totalCpu > 0) {
        state.counters["vs_insert_select"] = insertSelectSeconds / (total / runs);
        state.counters["vs_insert_select_cpu"] = insertSelectCpuSeconds / (totalCpu / runs);
    }
}
BENCHMARK(ConvertHundredThousandNotes)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
