// Web page figures:  build/bench/WebPagesBench
// - an initialisation (every page) for 10,000 notes, desktop and phone
//   style, beside a raw SELECT of the same columns plus writing the same
//   number of bytes, and beside writing those bytes as plain files, one per
//   page;
// - a later run with 10 changed notes among 100,000.
#include "Checked.h"
#include "core/ProgramState.h"
#include "core/Tables.h"
#include "platform/StdDate.h"
#include "platform/store/Database.h"
#include "sync/WebPages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

using namespace pinwell;

namespace {

// A plain main program that times sync::BuildWebPages on generated data. It runs a full
// initialisation of 10,000 notes in desktop and phone form. Each of those is compared with two
// floors: a raw SELECT plus writing the same bytes to one file, and the same bytes written as one
// file per page. It then times a later run over 100,000 notes, 10 of them marked as changed. The
// printed ratios are the page time divided by each floor. Today is a fixed date, so the stored
// dates and the pages are the same on every run.
const qint32 Today = StdDate::fromYmd(2026, 12, 13);

// Writes one Sticky2 record per subject, then the notes. Note i takes subject i % subjects, so
// every subject has notes.
void fill(const QString& dir, int notes, int subjects)
{
    {
        Sticky2Table t(dir);
        CHECKED(t.open());
        CHECKED(t.beginBatch());
        for (int s = 0; s < subjects; ++s) {
            t.rec.ENTRYPER = QStringLiteral("BEN");
            t.rec.SUBJECT = QStringLiteral("Subject %1").arg(s);
            CHECKED(t.add());
        }
        CHECKED(t.flush());
    }
    StickyTable t(dir);
    CHECKED(t.open());
    CHECKED(t.beginBatch());
    for (int i = 0; i < notes; ++i) {
        t.clear();
        t.rec.ENTRYPER = QStringLiteral("BEN");
        // 1000 notes per day, starting 400 days before Today, with ENTRYTIME 1 to 1000, so keys
        // never repeat: i = 12345 gives Today - 388 and time 346.
        t.rec.ENTRYDATE = Today - 400 + i / 1000;
        t.rec.ENTRYTIME = 1 + i % 1000;
        t.rec.CHANGEDATE = Today - 30;
        t.rec.CHANGETIME = 1;
        t.rec.SUBJECT = QStringLiteral("Subject %1").arg(i % subjects);
        t.rec.TITLEBAR = QStringLiteral("Note number %1").arg(i);
        t.rec.NOTETEXT = "A note of a few lines.\r\nSecond line with <angle> & ampersand.\r\n";
        // Only the first ten notes get a 'Y' after 152 spaces and today's change date. These are
        // the 10 changed notes of the later run. All the others were changed 30 days ago.
        t.rec.FILENAME = QString(152, QLatin1Char(' ')) + QLatin1Char(i < 10 ? 'Y' : ' ');
        if (i < 10)
            t.rec.CHANGEDATE = Today;
        CHECKED(t.add());
    }
    CHECKED(t.flush());
}

// Sums the sizes of the .htm files directly in the folder. Subfolders are not searched.
qint64 directoryBytes(const QString& dir)
{
    qint64 n = 0;
    for (const QFileInfo& f : QDir(dir).entryInfoList({QStringLiteral("*.htm")}, QDir::Files))
        n += f.size();
    return n;
}

void removePages(const QString& dir)
{
    // Run before each pass, so every pass builds its pages from empty and directoryBytes counts
    // only that pass's output.
    for (const QString& f : QDir(dir).entryList({QStringLiteral("*.htm")}, QDir::Files))
        QFile::remove(QDir(dir).filePath(f));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir small, large;
    fill(small.path(), 10000, 50);
    sync::WebRun run;
    run.dataDirectory = small.path();
    run.user = QStringLiteral("BEN");
    run.userName = QStringLiteral("Bench User");
    run.baseName = QStringLiteral("notes");
    run.today = Today;
    run.mode = 3;

    for (const bool mobile : {false, true}) {
        removePages(small.path());
        run.mobile = mobile;
        QElapsedTimer t;
        t.start();
        const sync::WebPagesResult result = sync::BuildWebPages(run);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const qint64 bytes = directoryBytes(small.path());

        // The floor: the same columns read raw, the same bytes written.
        t.restart();
        {
            // StickyTable is built only to get the store file's path.
            auto db = store::Database::forThread(StickyTable(small.path()).filePath());
            CHECKED(db->ensureOpen(false));
            sqlite3_stmt* stmt =
                db->statement("SELECT ENTRYDATE, ENTRYTIME, SUBJECT, TITLEBAR, NOTETEXT, FILENAME "
                              "FROM \"STICKY\" WHERE ENTRYPER = 'BEN';");
            qint64 read = 0;
            while (sqlite3_step(stmt) == SQLITE_ROW)
                read += sqlite3_column_bytes(stmt, 4);
            sqlite3_reset(stmt);
            QFile out(QDir(small.path()).filePath(QStringLiteral("floor.bin")));
            out.open(QIODevice::WriteOnly);
            // One chunk per note page, each one byte over the average page size, so the total is
            // at least bytes: 1,000,000 bytes over 10,000 pages gives 101-byte chunks and
            // 1,010,000 bytes.
            const QByteArray chunk(int(bytes / result.notePages + 1), 'x');
            for (int i = 0; i < result.notePages; ++i)
                out.write(chunk);
            out.close();
            (void)read;
        }
        const double floorMs = double(t.nsecsElapsed()) / 1e6;
        // A ratio is printed as 0 when the floor time is 0.
        std::printf("%-8s initialisation, 10,000 notes: %8.1f ms (%d note pages, %lld bytes); "
                    "raw select + write: %7.1f ms  (%.1fx)\n",
                    mobile ? "phone" : "desktop", ms, result.notePages, bytes, floorMs,
                    floorMs > 0 ? ms / floorMs : 0.0);

        // The same bytes as one plain file per page, written in place: what
        // the file system alone costs for a page set of this size.
        QTemporaryDir plain;
        t.restart();
        // std::max(1, ...) keeps the divisor at least 1. The files go into a fresh temporary
        // folder, which is removed at the end of each pass.
        const QByteArray page(int(bytes / std::max(1, result.notePages) + 1), 'x');
        for (int i = 0; i < result.notePages; ++i) {
            QFile out(QDir(plain.path()).filePath(QStringLiteral("p%1.htm").arg(i)));
            if (out.open(QIODevice::WriteOnly))
                out.write(page);
        }
        const double filesMs = double(t.nsecsElapsed()) / 1e6;
        std::printf("%-8s   the same bytes as %d plain files: %7.1f ms  (%.1fx)\n",
                    mobile ? "phone" : "desktop", result.notePages, filesMs,
                    filesMs > 0 ? ms / filesMs : 0.0);
    }

    // The large folder is filled only after both initialisation passes. The later run is then
    // timed with run.mode set to 1 and the desktop form.
    fill(large.path(), 100000, 50);
    run.dataDirectory = large.path();
    run.mode = 1;
    run.mobile = false;
    QElapsedTimer t;
    t.start();
    const sync::WebPagesResult result = sync::BuildWebPages(run);
    std::printf("later run, 10 changed among 100,000: %8.1f ms (%d note pages)\n",
                double(t.nsecsElapsed()) / 1e6, result.notePages);
    return 0;
}
