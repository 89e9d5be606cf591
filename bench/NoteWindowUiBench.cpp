// Note window figures, offscreen unless QT_QPA_PLATFORM says otherwise:
//   build/bench/NoteWindowUiBench
// - time from the start of a note window to the window shown, for a note of
//   25,000 characters in 12 tabs (median of 30 opens);
// - CPU time used by 50 open, idle notes over 10 s;
// - resident memory with 1 and with 50 notes open.
#include "Checked.h"
#include "Measure.h"
#include "core/NoteKey.h"
#include "core/ProgramState.h"
#include "core/Tables.h"
#include "notes/widgets/NoteWindow.h"
#include "platform/widgets/Pictures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace pinwell;

namespace {

// Runs a local event loop for `ms` milliseconds, so timers, paints and posted events keep being
// handled while the benchmark waits. A plain sleep would freeze the windows and show no idle CPU
// at all.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    // Only an unset or empty QT_QPA_PLATFORM is replaced, so a real platform can still be chosen
    // from the shell.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    // Settings written during the run go under the temporary folder and vanish with it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    platform::initPictures();
    // A flash time of zero stops the caret blinking, which takes its timer out of the idle CPU
    // figures.
    if (qEnvironmentVariableIsSet("BENCH_NO_CARET"))
        QApplication::setCursorFlashTime(0);

    ProgramState& state = ProgramState::instance();
    state.DataDirectory = home.path();
    state.EntryPer = QStringLiteral("BEN");

    // 60 notes: one big one of 12 tabs, the rest a few lines each.
    QByteArray big;
    // Each tab's text is the sentence repeated until it reaches 2,070 bytes, then cut to exactly
    // that, so the 12 tabs hold 24,840 bytes of text before their labels.
    for (int t = 1; t <= 12; ++t) {
        QByteArray text;
        while (text.size() < 2070)
            text += "Lorem ipsum dolor sit amet, consectetur adipiscing elit.\r\n";
        text.truncate(2070);
        big += text +
               "\xFC\xFB"
               "Tab " +
               QByteArray::number(t) + "\xFD";
    }
    {
        StickyTable t(home.path());
        CHECKED(t.open());
        CHECKED(t.beginBatch());
        for (int i = 0; i <= 60; ++i) {
            t.clear();
            t.rec.ENTRYPER = state.EntryPer;
            t.rec.ENTRYDATE = 80000;
            // ENTRYTIME starts at 1, so the big note (i = 0) gets time 1, which bigKey names. The
            // short notes get times 2 upward, which the later windows open.
            t.rec.ENTRYTIME = i + 1;
            t.rec.TITLEBAR = QStringLiteral("Note %1").arg(i);
            t.rec.NOTETEXT = i == 0 ? big : QByteArray("A short note\r\nwith two lines");
            CHECKED(t.add());
        }
        CHECKED(t.flush());
    }
    const QString bigKey = NoteKey(80000, 1, state.EntryPer).toString();
    // The control window keeps the notes file open for the whole run, so
    // note windows share its connection instead of keying their own.
    StickyTable control(home.path());
    CHECKED(control.open());

    {
        const double before = cpuSeconds();
        idle(5000);
        std::printf("no notes: %.3f s CPU in 5 s\n", cpuSeconds() - before);
    }

    std::vector<double> opens;
    // Each run times construction, open, show and one pass of events. Closing and sending deferred
    // deletes happen after the timing, so anything that closing queued for deletion is gone before
    // the next open.
    for (int run = 0; run < 30; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto* w = new NoteWindow(NoteMode::Normal, *NoteArgument::parse(bigKey));
        w->open();
        w->show();
        QCoreApplication::processEvents();
        opens.push_back(double(timer.nsecsElapsed()) / 1e6);
        w->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // With 30 runs the median is element 15 of the sorted list, the upper of the two middle
    // values.
    std::sort(opens.begin(), opens.end());
    std::printf("open a 25,000-character note in 12 tabs: median %.1f ms (min %.1f, max %.1f)\n",
                opens[opens.size() / 2], opens.front(), opens.back());

    std::vector<NoteWindow*> open;
    auto* first = new NoteWindow(NoteMode::Normal, {NoteKey(80000, 2, state.EntryPer), 0});
    first->open();
    first->show();
    open.push_back(first);
    idle(500);
    const long oneNote = residentKiB();
    // Times 3 to 51 add 49 windows to the first one, 50 in all.
    for (int i = 3; i <= 51; ++i) {
        auto* w = new NoteWindow(NoteMode::Normal, {NoteKey(80000, i, state.EntryPer), 0});
        w->open();
        w->show();
        open.push_back(w);
    }
    idle(1000);
    const long fiftyNotes = residentKiB();
    if (qEnvironmentVariableIsSet("BENCH_DEBUG")) {
        int active = 0, focused = 0;
        for (NoteWindow* w : open) {
            active += w->isActiveWindow();
            focused += w->textBox()->hasFocus();
        }
        std::printf("active windows %d, focused text boxes %d\n", active, focused);
    }
    // Wall time is measured apart from the 10,000 ms asked of idle, since the loop can run longer.
    // For example, 0.050 s CPU in 10.0 s prints 0.500 % of one core.
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    idle(10000);
    const double cpu = cpuSeconds() - cpuBefore;
    const double seconds = double(wall.elapsed()) / 1000.0;
    std::printf("50 idle notes: %.3f s CPU in %.1f s (%.3f %% of one core)\n", cpu, seconds,
                100.0 * cpu / seconds);
    // The difference is split over 49 because that many windows opened between the two readings.
    // For example, 60,000 and 109,000 KiB give 1,000 KiB a note.
    std::printf("resident memory: %ld KiB with 1 note, %ld KiB with 50 notes (%.0f KiB a note)\n",
                oneNote, fiftyNotes, double(fiftyNotes - oneNote) / 49.0);
    for (NoteWindow* w : open)
        w->close();
    QCoreApplication::processEvents();
    return 0;
}
