// Clipboard log figures over a log of 100,000 entries, offscreen unless
// QT_QPA_PLATFORM says otherwise:
//   build/bench/ClipboardUiBench [--runs N]
// Each beside its limit in the same run:
// - one recorded change vs a raw SQLCipher INSERT of the same row;
// - the window opened to its first drawn rows vs an empty QTableView window;
// - a search for a text in no entry vs a raw instr(upper(CONTENTS), ?) scan;
// - purging 10,000 entries vs a raw DELETE of them;
// - resident memory with the window open.
// Figures are medians of the runs (15 unless given).
#include "Checked.h"
#include "Measure.h"
#include "cliplog/ClipboardLog.h"
#include "cliplog/ClipboardRecorder.h"
#include "cliplog/ClipboardState.h"
#include "cliplog/widgets/ClipboardListModel.h"
#include "cliplog/widgets/ClipboardViewer.h"
#include "core/NoteText.h"
#include "core/ProgramState.h"
#include "core/Tables.h"
#include "platform/Clock.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Database.h"
#include "platform/widgets/Pictures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

using namespace pinwell;

namespace {

int g_runs = 15;

void report(const char* what, double ours, const char* limit, double theirs)
{
    std::printf("%-40s %9.2f ms   %-34s %9.2f ms   %.2fx\n", what, ours, limit, theirs,
                theirs > 0 ? ours / theirs : 0.0);
}

QString entryText(int i)
{
    return QStringLiteral("Entry %1: copied from a page, https://example.org/item/%1 with a few "
                          "words around it, as texts on a clipboard go.")
        .arg(i);
}

// 100,000 entries over 100 days, newest today.
void fill(const QString& dir, qint32 today)
{
    Sticky5Table t(dir);
    CHECKED(t.open());
    CHECKED(t.beginBatch());
    for (int i = 0; i < 100000; ++i) {
        t.rec.LOGUSER = QStringLiteral("BEN");
        t.rec.LOGDATE = today - i / 1000;
        t.rec.LOGTIME = StdTime::fromHms(20, 0) - (i % 1000) * 100;
        t.rec.FAVORITE = quint8(i % 50 == 0);
        const QString text = entryText(i);
        t.rec.SORTFIELD = text.left(255);
        t.rec.CONTENTS = notes::toStoredText(text);
        CHECKED(t.add());
    }
    CHECKED(t.flush());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--runs")
            g_runs = std::max(1, QByteArray(argv[i + 1]).toInt());
    platform::initPictures();

    ProgramState& state = ProgramState::instance();
    state.DataDirectory = home.path();
    state.EntryPer = QStringLiteral("BEN");
    const qint32 today = StdDate::fromYmd(2026, 12, 13);
    platform::ScopedClock clock(today, StdTime::fromHms(21, 0));
    fill(home.path(), today);
    const QString file = Sticky5Table(home.path()).filePath();

    // One recorded change beside a raw INSERT of the same row.
    cliplog::ClipboardRecorder recorder(home.path());
    (void)recorder.record(QString()); // the watch joining
    int n = 0;
    const double record = medianMs(g_runs, [&] {
        platform::Clock::advance(1000);
        (void)recorder.record(entryText(200000 + n++));
    });
    double insert = 0;
    {
        auto db = store::Database::forThread(file);
        CHECKED(db->ensureOpen(false));
        sqlite3_stmt* stmt = db->statement(
            "INSERT INTO \"STICKY5\" (LOGDATE, LOGTIME, LOGUSER, EXTRACODE, FAVORITE, SORTFIELD, "
            "CONTENTS) VALUES (?1, ?2, 'BEN', '', 0, ?3, ?4);");
        int m = 0;
        insert = medianMs(g_runs, [&] {
            const QByteArray text = entryText(300000 + m).toUtf8();
            sqlite3_bind_int(stmt, 1, today + 1);
            sqlite3_bind_int(stmt, 2, ++m);
            sqlite3_bind_text(stmt, 3, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(stmt, 4, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        });
    }
    report("record one change", record, "raw INSERT of the row", insert);

    // The window to its first rows beside an empty table window.
    platform::SettingsStore settings(home.filePath(QStringLiteral("bench.conf")));
    long rssOpen = 0;
    const double window = medianMs(g_runs, [&] {
        cliplog::ClipboardViewer w({}, settings);
        w.show();
        QApplication::processEvents();
        rssOpen = std::max(rssOpen, residentKiB());
        w.close();
    });
    const double empty = medianMs(g_runs, [&] {
        QTableView v;
        QStandardItemModel m(0, 3);
        v.setModel(&m);
        v.resize(800, 500);
        v.show();
        QApplication::processEvents();
    });
    report("window shown with its first rows", window, "empty QTableView window", empty);

    // A search through every entry (a text in none of them).
    cliplog::LogReader reader(home.path());
    CHECKED(reader.open());
    cliplog::LogFilter filter;
    filter.user = QStringLiteral("BEN");
    filter.today = today;
    filter.search = QStringLiteral("nowhere to be found");
    const double search = medianMs(g_runs, [&] {
        reader.restart();
        int rc = 0;
        (void)reader.nextPage(filter, cliplog::ClipboardListModel::PageRows, &rc);
    });
    double scan = 0;
    {
        auto db = store::Database::forThread(file);
        sqlite3_stmt* stmt = db->statement(
            "SELECT RECNO FROM \"STICKY5\" WHERE instr(upper(CONTENTS), ?1) > 0 LIMIT 300;");
        scan = medianMs(g_runs, [&] {
            sqlite3_bind_text(stmt, 1, "NOWHERE TO BE FOUND", -1, SQLITE_STATIC);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
            }
            sqlite3_reset(stmt);
        });
    }
    report("search 100,000 entries", search, "raw instr(upper()) scan", scan);

    // Purging the oldest 10,000 (ten days) beside a raw DELETE of the same.
    g_runs = 1;
    const double purge = medianMs(g_runs, [&] {
        int deleted = 0;
        CHECKED(reader.purge(QStringLiteral("BEN"), today, 89, &deleted));
        if (deleted < 9000)
            std::fprintf(stderr, "bench: the purge deleted %d entries\n", deleted);
    });
    double rawDelete = 0;
    {
        auto db = store::Database::forThread(file);
        sqlite3_stmt* stmt = db->statement(
            "DELETE FROM \"STICKY5\" WHERE LOGUSER = 'BEN' AND FAVORITE = 0 AND LOGDATE < ?1;");
        rawDelete = medianMs(g_runs, [&] {
            sqlite3_bind_int(stmt, 1, today - 79);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        });
    }
    report("purge 10,000 entries", purge, "raw DELETE of 10,000", rawDelete);
    std::printf("resident memory with the window open: %.1f MB\n", double(rssOpen) / 1024.0);
    return 0;
}
