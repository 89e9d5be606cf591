/*
 * Shows a crash report in a small always-on-top dialog and sets the process exit code.
 * runCrashWindow reads and parses the report file, falling back to its raw text. For a kept report
 * it shows where the report lies and prunes that folder, then runs CrashWindow modally. The dialog
 * beeps on first show and copies the full text to the clipboard on request. It closes itself after
 * CloseAfterTicks timer ticks, a count that each copy starts again.
 */
#include "core/widgets/CrashWindow.h"

#include "core/CrashReportFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace pinwell {

namespace {

// Wording as the program has always shown it, typo included.
const char kExplanation[] =
    "An eror occurred where there was no resolution to recover.\r\n\r\n"
    "Please note exactly what window you were in and the exact function you were "
    "trying to perform.\r\n\r\n"
    "Report the error to your software vendor.";

// Plain text that can be selected with the mouse, so report text is never read as markup and can
// be copied in part.
QLabel* addLine(QWidget* parent, QVBoxLayout* layout, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
    return label;
}

} // namespace

// The full text is kept for the clipboard, while only three lines are shown.
CrashWindow::CrashWindow(const CrashReport& report, const QString& keptAt, QWidget* parent)
    : QDialog(parent), reportText_(report.fullText)
{
    setWindowTitle(QStringLiteral("Pinwell"));
    // A separate process with nothing else on screen of its own: keep it in
    // front of the windows the user was working in.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picture"));
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    picture->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(iconSize));
    picture->setAlignment(Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    // A blank first line is replaced by a generic heading, which is then made bold.
    QLabel* first = addLine(
        this, texts, "line1",
        report.line1.isEmpty() ? QStringLiteral("An Exception Error Has Occurred!") : report.line1);
    QFont bold = first->font();
    bold.setBold(true);
    first->setFont(bold);
    addLine(this, texts, "line2", report.line2);
    addLine(this, texts, "line3", report.line3);
    if (!keptAt.isEmpty()) {
        // Copying is not the only way to get at the report any more: say
        // where it stays, so it can still be sent after the window is gone.
        texts->addSpacing(8);
        QLabel* kept =
            addLine(this, texts, "reportPath",
                    QStringLiteral("The report is kept in:\n") + QDir::toNativeSeparators(keptAt));
        kept->setWordWrap(true);
    }
    texts->addSpacing(8);
    // The \r characters are removed, leaving the \n\n breaks as the label's paragraph gaps.
    QLabel* explanation = addLine(this, texts, "explanation",
                                  QString::fromLatin1(kExplanation).remove(QLatin1Char('\r')));
    explanation->setWordWrap(true);

    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addLayout(texts, 1);

    auto* closeButton = new QPushButton(QStringLiteral("&Close Application"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setDefault(true);
    auto* copyButton = new QPushButton(QStringLiteral("Copy Full &Error to Clipboard"), this);
    copyButton->setObjectName(QStringLiteral("copyButton"));
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(copyButton, &QPushButton::clicked, this, &CrashWindow::copyReport);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(copyButton);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // Gives the word-wrapped explanation a floor width so it is not squeezed into a narrow column.
    explanation->setMinimumWidth(360);

    timer_.setObjectName(QStringLiteral("tickTimer"));
    // Ticks once a second until tick() reaches CloseAfterTicks and closes the window.
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &CrashWindow::tick);
    timer_.start();
}

void CrashWindow::tick()
{
    // Stops the timer before closing, so no further tick arrives.
    if (++ticks_ >= CloseAfterTicks) {
        timer_.stop();
        close();
    }
}

void CrashWindow::copyReport()
{
    QGuiApplication::clipboard()->setText(reportText_);
    // Copying restarts the countdown, giving the user the full time again before the window
    // closes.
    ticks_ = 0;
}

void CrashWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // showEvent runs on every show; sounded_ limits the beep to the first.
    if (!sounded_) {
        sounded_ = true;
        QApplication::beep();
    }
}

int runCrashWindow(const QString& reportFile, bool kept)
{
    CrashReport report;
    QFile file(reportFile);
    bool read = false;
    if (file.open(QIODevice::ReadOnly)) {
        // The handler writes at most 2047 characters; never read more than a
        // little beyond that from whatever the file turned out to be.
        const QByteArray text = file.read(4 * (MaxCrashReportLength + 1));
        read = parseCrashReport(text, report);
        // An unparsable file is still shown from its raw text, and the exit code becomes 1.
        if (!read)
            report = CrashReport{QString(), QString(), QString(), QString::fromUtf8(text)};
    }
    QString keptAt;
    // The kept path is shown only while the file still exists; pruning runs on the report's own
    // folder.
    if (kept && QFileInfo(reportFile).isFile()) {
        keptAt = QFileInfo(reportFile).absoluteFilePath();
        pruneCrashReports(QFileInfo(reportFile).absolutePath());
    }
    CrashWindow window(report, keptAt);
    // Under the test hooks, PINWELL_CRASH_TICK_MS shortens the tick so tests need not wait whole
    // seconds. A non-number or a value of zero or less is ignored.
    if (qgetenv("PINWELL_TEST_HOOKS") == "1") {
        bool ok = false;
        const int tick = qEnvironmentVariableIntValue("PINWELL_CRASH_TICK_MS", &ok);
        if (ok && tick > 0)
            window.setTickInterval(tick);
    }
    window.show();
    window.raise();
    window.activateWindow();
    // Blocks until the dialog closes, by button or by the countdown.
    window.exec();
    // The exit code is 0 only when the report parsed; a missing or unreadable file also gives 1.
    return read ? 0 : 1;
}

} // namespace pinwell
