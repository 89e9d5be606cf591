// Time slip and e-mail figures, offscreen unless QT_QPA_PLATFORM says otherwise:
//   build/bench/TimeSlipsUiBench
// - the list of a note's 10,000 slips shown with its totals (median of 10),
//   beside a plain SELECT HOURS, RATE of that range in the same file;
// - a note of 20,479 characters handed to the mail client: building the
//   address, and the whole hand-over through xdg-email (MAILER=true), beside
//   starting /bin/true with the same argument (median of 20).
#include "Checked.h"
#include "core/ProgramState.h"
#include "core/Tables.h"
#include "mail/MailHandOff.h"
#include "mail/MailMessage.h"
#include "platform/store/Database.h"
#include "platform/widgets/Pictures.h"
#include "timeslips/widgets/MainTimeSlip.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

using namespace pinwell;

namespace {

// A plain main program rather than a benchmark library run. It times each step with QElapsedTimer
// and prints the median of repeated runs. It stores three notes' slips, 30,000 rows, then times
// opening the time slip window for the middle note beside a raw prepared SELECT of the same key.
// Next it times building a mailto address, the MailHandOff hand-over, and starting /bin/true. The
// uri built in the encoding step is reused by both later steps, so the order of the steps is
// fixed.
constexpr int SlipCount = 10000;

// Takes the vector by value and sorts it. With an even count it returns the upper middle value:
// for 10 runs, index 5, the sixth smallest. It needs at least one value.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Returns the elapsed milliseconds, read at nanosecond resolution.
double timed(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    // Only sets a default. It has to happen before QApplication is constructed, which is when the
    // platform plugin is chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    platform::initPictures();
    ProgramState& state = ProgramState::instance();
    state.DataDirectory = home.path();
    state.EntryPer = QStringLiteral("BEN");

    Sticky note;
    note.ENTRYPER = state.EntryPer;
    note.ENTRYDATE = 80000;
    note.ENTRYTIME = 2;
    note.TITLEBAR = QStringLiteral("Busy client");
    {
        // The note's slips between those of two other notes.
        Sticky3Table t(home.path());
        CHECKED(t.open());
        CHECKED(t.beginBatch());
        // Slips for ENTRYTIME 1, 2 and 3. The measured note, ENTRYTIME 2, has its rows stored
        // between the other two notes' rows. LOGDATE cycles over 400 days, HOURS.units runs from
        // 25 to 824, and RATE.units grows by 17 per slip.
        for (int n = 1; n <= 3; ++n)
            for (int i = 0; i < SlipCount; ++i) {
                t.clear();
                t.rec.ENTRYPER = state.EntryPer;
                t.rec.ENTRYDATE = 80000;
                t.rec.ENTRYTIME = n;
                t.rec.SUBJECT =
                    QStringLiteral("Work item %1, with a comment of some length").arg(i);
                t.rec.LOGDATE = 80000 - i % 400;
                t.rec.LOGTIME = 100000 + i;
                t.rec.HOURS.units = 25 + i % 800;
                t.rec.RATE.units = 4000000 + i * 17;
                CHECKED(t.add());
            }
        CHECKED(t.flush());
    }

    std::vector<double> shows;
    for (int run = 0; run < 10; ++run)
        shows.push_back(timed([&] {
            timeslips::MainTimeSlipWindow w(note, home.path());
            w.show();
            QCoreApplication::processEvents();
        }));
    std::printf("time slips list of %d slips with totals shown: median %.1f ms\n", SlipCount,
                median(shows));

    auto db = store::Database::forThread(QDir(home.path()).filePath(QStringLiteral("JOTBOX.TPS")));
    CHECKED(db->ensureOpen(false));
    sqlite3* raw = db->handle();
    std::vector<double> selects;
    for (int run = 0; run < 10; ++run)
        selects.push_back(timed([&] {
            sqlite3_stmt* stmt = nullptr;
            // The statement is prepared inside every timed run. "BEN" is bound with length 3 and
            // SQLITE_STATIC because the literal outlives the statement.
            sqlite3_prepare_v2(raw,
                               "SELECT HOURS, RATE FROM STICKY3 WHERE ENTRYPER = ?1 AND "
                               "ENTRYDATE = ?2 AND ENTRYTIME = ?3",
                               -1, &stmt, nullptr);
            sqlite3_bind_text(stmt, 1, "BEN", 3, SQLITE_STATIC);
            sqlite3_bind_int(stmt, 2, 80000);
            sqlite3_bind_int(stmt, 3, 2);
            qint64 sink = 0;
            while (sqlite3_step(stmt) == SQLITE_ROW)
                sink += sqlite3_column_bytes(stmt, 0) + sqlite3_column_bytes(stmt, 1);
            sqlite3_finalize(stmt);
            if (sink == 0)
                std::printf("bench: no rows read\n");
        }));
    std::printf("plain SELECT HOURS, RATE of the same range: median %.1f ms\n", median(selects));

    // E-mail.
    QString body;
    // Repeats a line that contains non-ASCII characters until the body reaches mail::BodyLength
    // QString characters, then truncates it to exactly that length.
    while (body.size() < mail::BodyLength)
        body += QStringLiteral("Line of a note with some words in it, ü and 字.\n");
    body.truncate(mail::BodyLength);
    std::vector<double> encodes;
    QByteArray uri;
    for (int run = 0; run < 20; ++run)
        encodes.push_back(timed([&] {
            uri = mail::buildMailUri(QStringLiteral("ann@example.org"), QStringLiteral("Subject"),
                                     body)
                      .uri;
        }));
    std::printf("mailto: address of a %d-character body (%lld bytes): median %.2f ms\n",
                mail::BodyLength, static_cast<long long>(uri.size()), median(encodes));

    qputenv("MAILER", "true");
    std::vector<double> handOffs;
    for (int run = 0; run < 20; ++run)
        handOffs.push_back(timed([&] {
            QEventLoop loop;
            mail::MailHandOff* h = mail::MailHandOff::start(uri);
            // The queued connection delivers quit while loop.exec() is running, so the loop ends
            // only after ended is emitted.
            QObject::connect(h, &mail::MailHandOff::ended, &loop, &QEventLoop::quit,
                             Qt::QueuedConnection);
            loop.exec();
        }));
    std::printf("hand-over through xdg-email to MAILER=true, start to end: median %.1f ms\n",
                median(handOffs));

    std::vector<double> trues;
    for (int run = 0; run < 20; ++run)
        trues.push_back(timed([&] {
            // A separate QProcess in each run, started with the same address as its single
            // argument, gives the bare cost of starting a process.
            QProcess p;
            p.start(QStringLiteral("/bin/true"), {QString::fromLatin1(uri)});
            p.waitForFinished();
        }));
    std::printf("/bin/true with the same argument, start to end: median %.1f ms\n", median(trues));
    return 0;
}
