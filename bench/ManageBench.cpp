// Manage notes figures: the loader's searches and views over 100,000 notes
// of one user (2,000 characters each), beside plain SQL over the same file.
//   build/bench/ManageBench [--runs N] [--keep DIR] [--only TEXT]
// With --keep the data file is made in DIR once and read again by later runs;
// --only measures just the rows whose label contains TEXT.
#include "Checked.h"
#include "core/Tables.h"
#include "manage/ManageLoader.h"
#include "platform/store/Database.h"
#include "platform/store/SqlText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <sqlite3.h>
#include <vector>

using namespace pinwell;
using namespace pinwell::manage;

namespace {

// Each entry date gets twenty notes (ENTRYDATE = 70000 + i / 20), so the 100,000 notes cover 5,000
// dates.
constexpr int NoteCount = 100000;
// Subjects are given out by i % SubjectCount, so each of the 50 subjects holds 2,000 notes.
constexpr int SubjectCount = 50;
// This must stay the same text as the literal "ABC" that bindUser binds for the raw SQL, or the
// two sides would read different users.
const QString User = QStringLiteral("ABC");

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Builds close to 2,000 bytes of UTF-8 and then adds the fixed bytes after the cut. One note in
// every thousand gets the searched ASCII word and another gets the non-ASCII one, which gives the
// "1 in 1,000" rows 100 matches each.
QByteArray noteText(int i)
{
    QByteArray text = "Note " + QByteArray::number(i) + " café crème à la carte, ";
    while (text.size() < 2000)
        text += "the quick brown fox jumps over the lazy dog; déjà vu. ";
    // Cut on a character boundary.
    text.truncate(2000);
    // Drops trailing continuation bytes (10xxxxxx) left by the cut. The next test then drops a
    // lead byte (11xxxxxx) that lost its tail. For example, a cut just after the first byte of "é"
    // leaves C3, which the loop keeps and the following test removes.
    while (!text.isEmpty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.chop(1);
    if ((static_cast<unsigned char>(text.back()) & 0xC0) == 0xC0)
        text.chop(1);
    // Matched by the "needle" search because both the loader request and searchSql compare without
    // case.
    if (i % 1000 == 7)
        text.replace(1000, 6, "NEEDLE");
    if (i % 1000 == 507)
        text.replace(1200, 6, "ÉTÉ"); // six bytes
    return text + "\xFC\xFB" + "Note" + "\xFD";
}

// Zero-padded to two digits (7 gives "Subject 07"), so text order is the same as number order.
QString subjectName(int s)
{
    return QStringLiteral("Subject %1").arg(s, 2, 10, QLatin1Char('0'));
}

// Fills STICKY2 with the 50 subject rows and STICKY with the notes, each in its own batch that is
// flushed before the next begins. Any store error ends the process through CHECKED.
void makeFile(const QString& dir)
{
    StickyTable t(dir);
    Sticky2Table s(dir);
    CHECKED(t.open());
    CHECKED(s.open());
    std::printf("making %d notes ...\n", NoteCount);
    std::fflush(stdout);
    CHECKED(s.beginBatch());
    for (int i = 0; i < SubjectCount; ++i) {
        s.clear();
        s.rec.ENTRYPER = User;
        s.rec.SUBJECT = subjectName(i);
        CHECKED(s.add());
    }
    CHECKED(s.flush());
    CHECKED(t.beginBatch());
    for (int i = 0; i < NoteCount; ++i) {
        t.clear();
        t.rec.ENTRYPER = User;
        t.rec.ENTRYDATE = 70000 + i / 20;
        t.rec.ENTRYTIME = 1 + (i % 20) * 1000;
        // Multiplying by 7919 scatters the change dates over 5,000 days, so change order differs
        // from entry order. For example, i = 1 gives 77919 and i = 2 gives 75838. The largest
        // product, 99,999 × 7919, still fits in an int.
        t.rec.CHANGEDATE = 75000 + (i * 7919) % 5000;
        t.rec.CHANGETIME = 1 + i % 1000;
        t.rec.USECOLOR = quint8(1 + i % 7);
        t.rec.SUBJECT = subjectName(i % SubjectCount);
        t.rec.TITLEBAR = QStringLiteral("Title %1").arg(i);
        t.rec.NOTETEXT = noteText(i);
        CHECKED(t.add());
    }
    CHECKED(t.flush());
}

// Takes a copy and sorts it. For an even count it returns the upper middle, so {3, 1, 2, 4} gives
// 3. An empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct LoadFigures
{
    double first = 0; // to the first batch
    double end = 0;   // to finished
    int matches = 0;
    double longestStall = 0; // longest gap between ticks of a 1 ms timer
};

// Runs one load and waits for its end, with a 1 ms timer on this thread to
// see how long its event loop is ever kept from running.
LoadFigures timeLoad(ManageLoader& loader, const LoadRequest& request)
{
    // The fields are filled from signals that arrive while this thread's event loop runs below.
    LoadFigures f;
    bool ended = false;
    std::optional<Clock::time_point> firstAt;
    // Every connection below has this local object as its context, so all of them are cut when the
    // function returns. Without that, later loads would call lambdas that hold references to this
    // frame's dead locals.
    QObject context;
    const auto onBatch = [&] {
        // The first batch of either kind sets the time only once. Later batches change nothing.
        if (!firstAt)
            firstAt = Clock::now();
    };
    QObject::connect(&loader, &ManageLoader::notesLoaded, &context, onBatch);
    QObject::connect(&loader, &ManageLoader::subjectsLoaded, &context, onBatch);
    QObject::connect(&loader, &ManageLoader::finished, &context, [&](quint64, int matches) {
        f.matches = matches;
        ended = true;
    });
    // A failed load would leave `ended` false forever, so the process reports the failure and
    // exits.
    QObject::connect(&loader, &ManageLoader::failed, &context, [&](quint64, int code) {
        std::fprintf(stderr, "bench: load failed with store error %d\n", code);
        std::exit(1);
    });
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    Clock::time_point lastTick = Clock::now();
    QObject::connect(&ticker, &QTimer::timeout, &context, [&] {
        const Clock::time_point now = Clock::now();
        f.longestStall = std::max(
            f.longestStall, std::chrono::duration<double, std::milli>(now - lastTick).count());
        lastTick = now;
    });
    ticker.start();
    const Clock::time_point start = Clock::now();
    // Resetting the tick here keeps setup time out of the first gap.
    lastTick = start;
    loader.load(request);
    // The loader's signals only arrive on this thread while events are processed, so the wait must
    // pump the event loop.
    while (!ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    f.end = msSince(start);
    // A load that sends no batch counts its end as its first time.
    f.first = firstAt ? std::chrono::duration<double, std::milli>(*firstAt - start).count() : f.end;
    return f;
}

struct SqlFigures
{
    double first = 0;
    double end = 0;
    int rows = 0;
};

// Steps a statement to its end, touching every column of every row.
SqlFigures timeSql(sqlite3* db, const QByteArray& sql,
                   const std::function<void(sqlite3_stmt*)>& bind)
{
    // Preparing and binding happen before the clock starts, so only the stepping is timed.
    SqlFigures f;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "bench: %s: %s\n", sql.constData(), sqlite3_errmsg(db));
        std::exit(1);
    }
    if (bind)
        bind(stmt);
    const Clock::time_point start = Clock::now();
    int rc;
    qint64 sink = 0;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // Asking for each column's byte count makes SQLite produce every value. The sum goes into
        // sink so that the reads have a use.
        if (f.rows++ == 0)
            f.first = msSince(start);
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            sink += sqlite3_column_bytes(stmt, i);
    }
    f.end = msSince(start);
    // As with loads, a statement that returns no rows counts its end as its first time.
    if (f.rows == 0)
        f.first = f.end;
    if (rc != SQLITE_DONE) {
        std::fprintf(stderr, "bench: %s: %s\n", sql.constData(), sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_finalize(stmt);
    (void)sink;
    return f;
}

void bindUser(sqlite3_stmt* stmt)
{
    // SQLITE_STATIC is enough here because the literal lives for the whole program.
    sqlite3_bind_text(stmt, 1, "ABC", 3, SQLITE_STATIC);
}

const QByteArray NoteColumns = "RECNO, ENTRYPER, ENTRYDATE, ENTRYTIME, WARNDATE, CHANGEDATE, "
                               "USECOLOR, SUBJECT, TITLEBAR, FILED, FILENAME, STOREDID, NOTETEXT";

// Returns the SQL text that store::sql::keyFilter builds for key number `key` of the current notes
// table definition.
QByteArray keyFilter(int key)
{
    const store::TableDef& def = Sticky::definition();
    return store::sql::keyFilter(def, def.keys[size_t(key)]);
}

// Times are medians of the runs, but the match and row counts come from the first run only. This
// needs at least one run, which main's clamp guarantees. The ratio is load end over SQL end, so
// 120 ms against 40 ms prints 3.00, and a zero SQL end prints 0.
void printRow(const char* what, const std::vector<LoadFigures>& loads,
              const std::vector<SqlFigures>& sql)
{
    std::vector<double> first, end, stall, sqlFirst, sqlEnd;
    for (const LoadFigures& l : loads) {
        first.push_back(l.first);
        end.push_back(l.end);
        stall.push_back(l.longestStall);
    }
    for (const SqlFigures& s : sql) {
        sqlFirst.push_back(s.first);
        sqlEnd.push_back(s.end);
    }
    const double e = median(end), se = median(sqlEnd);
    std::printf("%-34s %9.1f %9.1f %8d %9.1f %9.1f %8d %6.2f %8.1f\n", what, median(first), e,
                loads.front().matches, median(sqlFirst), se, sql.front().rows,
                se > 0 ? e / se : 0.0, median(stall));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Both --runs branches clamp to at least one, so printRow's front() always has an element.
    int runs = 3;
    QString keep;
    QString only;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--keep") && i + 1 < args.size())
            keep = args[++i];
        else if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            only = args[++i];
    }
    QTemporaryDir temp;
    const QString dir = keep.isEmpty() ? temp.path() : keep;
    QDir().mkpath(dir);
    // The file is only made when it is absent. A kept directory from an earlier run is read as it
    // stands, whatever it holds.
    if (!QFileInfo::exists(QDir(dir).filePath(QStringLiteral("JOTBOX.TPS"))))
        makeFile(dir);

    auto db = store::Database::forThread(QDir(dir).filePath(QStringLiteral("JOTBOX.TPS")));
    CHECKED(db->ensureOpen(false));
    sqlite3* raw = db->handle();
    ManageLoader loader(dir);

    const auto request = [](View view, const char* search, bool expandAll = false) {
        LoadRequest r;
        r.view = view;
        r.entryPer = User;
        r.search = QString::fromUtf8(search);
        r.expandAll = expandAll;
        return r;
    };
    // An empty --only matches every label, since every string contains the empty string. In each
    // run the raw SQL goes first and then the load, so the two warm the cache for each other in
    // turn.
    const auto measure = [&](const char* what, const LoadRequest& r,
                             const std::function<SqlFigures()>& sql) {
        if (!QString::fromUtf8(what).contains(only))
            return;
        std::vector<LoadFigures> loads;
        std::vector<SqlFigures> sqls;
        for (int i = 0; i < runs; ++i) {
            sqls.push_back(sql());
            loads.push_back(timeLoad(loader, r));
        }
        printRow(what, loads, sqls);
    };

    // Warm the page cache and the key.
    timeSql(raw, "SELECT count(*) FROM STICKY WHERE length(NOTETEXT) > 0;", {});
    // Its figures are thrown away. The load only makes the loader's first counted run start warm,
    // like the later ones.
    timeLoad(loader, request(View::All, ""));

    std::printf("\n%d notes of one user, 2,000 characters each; medians of %d runs (ms)\n",
                NoteCount, runs);
    std::printf("%-34s %9s %9s %8s %9s %9s %8s %6s %8s\n", "", "first", "end", "rows", "sql first",
                "sql end", "sql rows", "ratio", "stall");

    // Upper-casing both the note and the needle makes the raw scan match without case, as the
    // loader's searches do.
    const QByteArray searchSql = "SELECT RECNO FROM STICKY WHERE ENTRYPER = ?1 AND "
                                 "instr(upper(NOTETEXT), upper(?2));";
    for (const auto& [what, needle] :
         std::vector<std::pair<const char*, const char*>>{{"search ascii, 1 in 1,000", "needle"},
                                                          {"search ascii, absent", "absent"},
                                                          {"search non-ascii, 1 in 1,000", "été"},
                                                          {"search non-ascii, absent", "ôté"}}) {
        const QByteArray n(needle);
        measure(what, request(View::All, needle), [&] {
            return timeSql(raw, searchSql, [&](sqlite3_stmt* s) {
                bindUser(s);
                sqlite3_bind_text(s, 2, n.constData(), int(n.size()), SQLITE_TRANSIENT);
            });
        });
    }

    // The raw equivalent of the collapsed view is the subject list plus one LIMIT 1 probe for each
    // subject. The probes lengthen end but add neither rows nor a first time.
    measure("subjects, collapsed", request(View::Subjects, ""), [&] {
        SqlFigures f = timeSql(raw,
                               "SELECT RECNO, ENTRYPER, SUBJECT FROM STICKY2 WHERE ENTRYPER = ?1 "
                               "ORDER BY ENTRYPER, SUBJECT, RECNO;",
                               bindUser);
        const Clock::time_point start = Clock::now();
        for (int s = 0; s < SubjectCount; ++s) {
            const QByteArray name = subjectName(s).toUtf8();
            timeSql(raw,
                    "SELECT RECNO FROM STICKY WHERE ENTRYPER = ?1 AND SUBJECT = ?2 AND " +
                        keyFilter(Sticky::SUBJECT_KEY) + " LIMIT 1;",
                    [&](sqlite3_stmt* st) {
                        bindUser(st);
                        sqlite3_bind_text(st, 2, name.constData(), int(name.size()),
                                          SQLITE_TRANSIENT);
                    });
        }
        // This span includes preparing each of the 50 probes, unlike a single timeSql call.
        f.end += msSince(start);
        return f;
    });
    measure("subjects, expanded", request(View::Subjects, "", true), [&] {
        return timeSql(raw,
                       "SELECT " + NoteColumns + " FROM STICKY WHERE ENTRYPER = ?1 AND " +
                           keyFilter(Sticky::SUBJECT_KEY) +
                           " ORDER BY ENTRYPER, SUBJECT, TITLEBAR, ENTRYDATE, ENTRYTIME, RECNO;",
                       bindUser);
    });
    measure("by created", request(View::ByCreated, ""), [&] {
        return timeSql(raw,
                       "SELECT " + NoteColumns + " FROM STICKY WHERE ENTRYPER = ?1 AND " +
                           keyFilter(Sticky::ENTRY_KEY) +
                           " ORDER BY ENTRYPER DESC, ENTRYDATE DESC, ENTRYTIME DESC, RECNO DESC;",
                       bindUser);
    });
    // No user filter here. Every note belongs to User anyway.
    measure("all (stored order)", request(View::All, ""), [&] {
        return timeSql(raw, "SELECT " + NoteColumns + " FROM STICKY ORDER BY RECNO;", {});
    });
    LoadRequest bare = request(View::All, "");
    // The load without previews is set beside the same SELECT with NOTETEXT left out.
    bare.previews = false;
    measure("all, no previews", bare, [&] {
        return timeSql(raw,
                       "SELECT RECNO, ENTRYPER, ENTRYDATE, ENTRYTIME, WARNDATE, CHANGEDATE, "
                       "USECOLOR, SUBJECT, TITLEBAR, FILED, FILENAME, STOREDID FROM STICKY "
                       "ORDER BY RECNO;",
                       {});
    });

    // The same timer with nothing loading: the floor the machine sets.
    if (only.isEmpty()) {
        // Ticks a 1 ms timer for two seconds with no load running. This gives the gap the machine
        // causes by itself, to set beside the stall column.
        double idleStall = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        Clock::time_point lastTick = Clock::now();
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            idleStall = std::max(idleStall,
                                 std::chrono::duration<double, std::milli>(now - lastTick).count());
            lastTick = now;
        });
        ticker.start();
        const Clock::time_point start = Clock::now();
        lastTick = start;
        while (msSince(start) < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        std::printf("\nlongest gap of the 1 ms timer in 2 s without a load: %.1f ms\n", idleStall);
    }

    // A new request while a search runs: the old scan has to stop before
    // the new one's first rows can come.
    std::vector<double> idle, replacing;
    // Runs only when --only is empty, with the same count as the other rows.
    for (int i = 0; i < (only.isEmpty() ? runs : 0); ++i) {
        idle.push_back(timeLoad(loader, request(View::ByCreated, "")).first);
        // "absent" matches no note, so this search scans all 100,000. Pumping events for 200 ms in
        // slices of at most 5 ms leaves it mid-scan when the next request comes.
        loader.load(request(View::All, "absent"));
        const Clock::time_point wait = Clock::now();
        while (msSince(wait) < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The same view as the idle figure just before it, so the difference is the cost of
        // stopping the running scan.
        replacing.push_back(timeLoad(loader, request(View::ByCreated, "")).first);
    }
    if (!idle.empty())
        std::printf("\nnew request to its first rows: %.1f ms while a search runs, %.1f ms idle\n",
                    median(replacing), median(idle));
    return 0;
}
