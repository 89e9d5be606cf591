// Printing figures, offscreen unless QT_QPA_PLATFORM says otherwise:
//   build/bench/PrintUiBench [--runs N]
// Time and the growth of resident memory to print a note of 25,000
// characters with 50 time slips into a PDF file, beside QTextDocument::print
// of the same plain text into a PDF file (the bare Qt floor). Medians of the
// runs (10 unless given).
#include "Measure.h"
#include "notes/NotePrint.h"
#include "notes/widgets/NoteReport.h"
#include "platform/StdDate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace pinwell;

namespace {

// Run count for each measure call; --runs replaces it.
int g_runs = 10;

struct Figure
{
    double ms = 0;
    long growthKiB = 0;
};

// Times each run and reads resident memory after it. Growth is the highest reading minus the one
// taken before the first run: 80,000 KiB before and readings up to 95,000 give +15,000. With 10
// runs the median is element 5 of the sorted times.
Figure measure(const std::function<void()>& run)
{
    std::vector<double> ms;
    const long before = residentKiB();
    long peak = before;
    for (int i = 0; i < g_runs; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        peak = std::max(peak, residentKiB());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], peak - before};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The bound i + 1 < argc makes sure --runs has a value after it. A value that is not a number
    // reads as 0 and is raised to 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--runs")
            g_runs = std::max(1, QByteArray(argv[i + 1]).toInt());
    QTemporaryDir dir;

    QString text;
    // Numbered lines are appended until the text reaches 25,000 characters, then cut to exactly
    // that.
    for (int n = 1; text.size() < 25000; ++n)
        text += QStringLiteral("Line %1 of a long note, with a few more words to wrap.\n").arg(n);
    text.truncate(25000);
    std::vector<Sticky3> slips(50);
    // Each slip gets its own day, subject and hours, all with one rate.
    for (size_t i = 0; i < slips.size(); ++i) {
        slips[i].LOGDATE = StdDate::fromYmd(2026, 1, 1) + int(i);
        slips[i].SUBJECT = QStringLiteral("Work item %1, described in a line or two").arg(i);
        slips[i].HOURS.units = 25 + qint64(i);
        slips[i].RATE.units = 4000000;
    }
    notes::NoteReport::Content content;
    content.title = QStringLiteral("A long note");
    content.text = text;
    content.sheet = notes::timesheetOf(slips);
    content.stamp = QStringLiteral("Created:01/01/2026 09:00");

    const QString ours = dir.filePath(QStringLiteral("note.pdf"));
    int pages = 0;
    // Each run makes a new printer and report writing to the same file. A failed print is reported
    // on stderr but its time still counts, and pages keeps the last run's page count.
    const Figure report = measure([&] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(ours);
        notes::NoteReport r(content);
        QString error;
        if (!r.print(printer, {}, &error))
            std::fprintf(stderr, "bench: %s\n", qPrintable(error));
        pages = r.pageCount();
    });
    const QString floorFile = dir.filePath(QStringLiteral("floor.pdf"));
    // The floor is measured after the report, so its memory growth starts from whatever level the
    // report runs left.
    const Figure floor = measure([&] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(floorFile);
        QTextDocument doc;
        doc.setPlainText(text);
        doc.print(&printer);
    });
    std::printf("note of 25,000 characters, 50 slips, %d pages: %8.1f ms, +%ld KiB\n", pages,
                report.ms, report.growthKiB);
    // The ratio is the report's median over the floor's, left at 0 when the floor's is 0.
    std::printf("QTextDocument::print, same text:           %8.1f ms, +%ld KiB   (%.2fx)\n",
                floor.ms, floor.growthKiB, floor.ms > 0 ? report.ms / floor.ms : 0.0);
    return 0;
}
