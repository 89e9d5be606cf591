// The crash window: its texts and buttons, the copy of the whole report, and
// the two-minute count that a copy starts again.
#include "core/widgets/CrashWindow.h"

#include "core/CrashHandler.h"
#include "core/CrashReportFolder.h"
#include "core/widgets/CrashContextRecorder.h"
#include "core/widgets/CrashEntry.h"
#include "platform/WindowRegistry.h"
#include "support/QtPrint.h"
#include "support/ScopedEnv.h"
#include "support/WarningGuard.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace pinwell;

namespace {

// A sample report with CRLF line ends. The tests expect parsing to pick line1, line2 and line3
// from it, and the copy to give back these exact bytes.
const QByteArray kReport =
    "Pinwell\r\n\r\n"
    "Access Violation at Address: 00005555DEADBEEF on Thread 4242\r\n"
    "Field: 12  Lastfield: 11  Event: 1281  Keycode: 65  Accepted: 10\r\n\r\n"
    "Debian GNU/Linux 12 (bookworm), Linux 6.1.0 x86_64\r\n"
    "Lib Version: Qt 6.4.2  Exe Version: 5.03\r\n\r\n"
    "Registers:\r\nEAX=0000000000000001   EBX=0000000000000002";

// If kReport does not parse, the current test fails, but the partly filled report is still
// returned.
CrashReport sampleReport()
{
    CrashReport report;
    EXPECT_TRUE(parseCrashReport(kReport, report));
    return report;
}

// Returns <missing> instead of null when no such label exists, which the reportPath case compares
// against directly.
QString labelText(const QWidget& w, const char* name)
{
    const auto* label = w.findChild<QLabel*>(QLatin1String(name));
    return label != nullptr ? label->text() : QStringLiteral("<missing>");
}

// Null when no button has that name; callers assert where a click follows.
QPushButton* button(const QWidget& w, const char* name)
{
    return w.findChild<QPushButton*>(QLatin1String(name));
}

// The offscreen platform cannot pass size hints on or raise a window and says
// so when a window is shown; anything else Qt warns about fails the test.
class CrashWindowTest : public ::testing::Test
{
protected:
    // Only the offscreen plugin's own messages are allowed; each other gathered warning fails the
    // test with its text.
    void TearDown() override
    {
        for (const QString& message : offscreenLimits.messages())
            EXPECT_TRUE(message.startsWith(QLatin1String("This plugin does not support")))
                << message;
    }

    // Gathers Qt warnings from the fixture's construction until TearDown reads them.
    pinwell::testing::ExpectWarnings offscreenLimits;
};

// Runs check on the crash window once runCrashWindow has shown it.
void whenShown(std::function<void(CrashWindow&)> check)
{
    // The zero timer fires once the blocking call's event loop is running, when the window is
    // already shown. check is expected to close the window; otherwise the run waits for the
    // window's own two-minute close.
    QTimer::singleShot(0, [check] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<CrashWindow*>(w); window && window->isVisible()) {
                check(*window);
                return;
            }
        }
        // With no visible crash window, the failure is recorded and every window is closed, so the
        // blocking call can return.
        ADD_FAILURE() << "no crash window shown";
        QApplication::closeAllWindows();
    });
}

TEST_F(CrashWindowTest, ShowsTheReportLinesTheFixedTextAndTwoButtons)
{
    CrashWindow window(sampleReport());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pinwell"));
    EXPECT_EQ(labelText(window, "line1"),
              QStringLiteral("Access Violation at Address: 00005555DEADBEEF on Thread 4242"));
    // Only the first line is bold.
    EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("line1"))->font().bold());
    EXPECT_FALSE(window.findChild<QLabel*>(QStringLiteral("line2"))->font().bold());
    EXPECT_EQ(labelText(window, "line2"),
              QStringLiteral("Field: 12  Lastfield: 11  Event: 1281  Keycode: 65  Accepted: 10"));
    EXPECT_EQ(labelText(window, "line3"),
              QStringLiteral("Lib Version: Qt 6.4.2  Exe Version: 5.03"));
    EXPECT_EQ(labelText(window, "explanation"),
              QStringLiteral("An eror occurred where there was no resolution to recover.\n\n"
                             "Please note exactly what window you were in and the exact function "
                             "you were trying to perform.\n\n"
                             "Report the error to your software vendor."));
    const auto* picture = window.findChild<QLabel*>(QStringLiteral("picture"));
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->pixmap().isNull());
    ASSERT_NE(button(window, "closeButton"), nullptr);
    ASSERT_NE(button(window, "copyButton"), nullptr);
    EXPECT_EQ(button(window, "closeButton")->text(), QStringLiteral("&Close Application"));
    EXPECT_EQ(button(window, "copyButton")->text(),
              QStringLiteral("Copy Full &Error to Clipboard"));

    // Found by name; it is already active right after construction, without show, and ticks every
    // 1000 ms.
    const auto* timer = window.findChild<QTimer*>(QStringLiteral("tickTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);

    // Without a report the first line keeps its design text.
    CrashWindow blank(CrashReport{});
    // An empty CrashReport leaves line1 with its design text.
    EXPECT_EQ(labelText(blank, "line1"), QStringLiteral("An Exception Error Has Occurred!"));
}

TEST_F(CrashWindowTest, CopyPutsTheWholeReportOnTheClipboard)
{
    // Seeded with other text, so the check proves that the copy wrote to the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    CrashWindow window(sampleReport());
    window.show();
    button(window, "copyButton")->click();
    // The clipboard gets the raw report, CRLF endings and register lines included, not just the
    // lines shown in the window.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(kReport));
    EXPECT_TRUE(window.isVisible()) << "copying leaves the window open";
}

TEST_F(CrashWindowTest, ClosesAfterTwoMinutesAndACopyStartsTheTwoMinutesAgain)
{
    // Each row gives the tick at which Copy is clicked and the first tick after which the window
    // is hidden. With no copy, the window closes at 120. A copy starts the count again, so a copy
    // at 100 closes at 100 + 120 = 220, and one at 119 closes at 239.
    const struct
    {
        const char* what;
        int copyAtTick; // 0: never
        int closesAtTick;
    } cases[] = {
        {"no copy", 0, 120},
        {"copy at tick 100", 100, 220},
        {"copy at tick 119", 119, 239},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CrashWindow window(sampleReport());
        window.show();
        int closedAt = 0;
        // tick() is called directly, so no real time passes; the loop ends at the first hidden
        // tick, or after 400 with closedAt still 0.
        for (int tick = 1; tick <= 400 && closedAt == 0; ++tick) {
            window.tick();
            // Visibility is checked before the copy, so each copy lands after that tick has been
            // counted, as if it were clicked between ticks.
            if (!window.isVisible())
                closedAt = tick;
            else if (tick == c.copyAtTick)
                button(window, "copyButton")->click();
        }
        EXPECT_EQ(closedAt, c.closesAtTick);
    }
}

TEST_F(CrashWindowTest, CloseButtonClosesTheWindow)
{
    CrashWindow window(sampleReport());
    window.show();
    button(window, "closeButton")->click();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(CrashWindowTest, TheCrashReportSwitchShowsTheReportFileUntilClosed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("pinwell-crash-1.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kReport);
    file.close();

    // -1 shows whether handleCrashArguments set an exit code at all.
    int exitCode = -1;
    // Arguments without --crash-report are not handled: false comes back and exitCode stays at -1.
    EXPECT_FALSE(
        handleCrashArguments({QStringLiteral("jotbox"), QStringLiteral("/USELOADICON")}, exitCode));
    EXPECT_EQ(exitCode, -1);

    QString shownLine1;
    QString copied;
    // Registered before the blocking call. The clipboard is read right after the copy click, and
    // Close then ends the run.
    whenShown([&](CrashWindow& window) {
        shownLine1 = labelText(window, "line1");
        button(window, "copyButton")->click();
        copied = QGuiApplication::clipboard()->text();
        button(window, "closeButton")->click();
    });
    // The switch shows the window for the file and blocks until it closes; closing it with the
    // button gives exit code 0.
    ASSERT_TRUE(handleCrashArguments(
        {QStringLiteral("jotbox"), QStringLiteral("--crash-report"), path}, exitCode));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(shownLine1,
              QStringLiteral("Access Violation at Address: 00005555DEADBEEF on Thread 4242"));
    EXPECT_EQ(copied, QString::fromUtf8(kReport));

    // A report that is gone still shows the window, with its design text.
    whenShown([&](CrashWindow& window) {
        shownLine1 = labelText(window, "line1");
        button(window, "closeButton")->click();
    });
    // A missing file still shows the window. After the same Close click, runCrashWindow returns 1,
    // while handleCrashArguments above set 0.
    EXPECT_EQ(runCrashWindow(dir.filePath(QStringLiteral("missing.txt"))), 1);
    EXPECT_EQ(shownLine1, QStringLiteral("An Exception Error Has Occurred!"));
}

TEST_F(CrashWindowTest, ItsOwnTimerClosesTheWindowAfterTheLastTick)
{
    // Ticks of 5 ms instead of a second: 120 of them close the window.
    pinwell::testing::ScopedEnv hooks("PINWELL_TEST_HOOKS", "1");
    pinwell::testing::ScopedEnv tick("PINWELL_CRASH_TICK_MS", "5");
    QElapsedTimer clock;
    clock.start();
    // No one clicks, so the window's own timer closes it and the call returns 1.
    EXPECT_EQ(runCrashWindow(QStringLiteral("/nonexistent/report.txt")), 1);
    // At least 120 ticks of 5 ms must have passed; the 30 s bound shows that the one-second tick
    // was not used.
    EXPECT_GE(clock.elapsed(), 120 * 5);
    EXPECT_LT(clock.elapsed(), 30000);
}

TEST_F(CrashWindowTest, AKeptReportShowsWhereItStaysAndTheFolderKeepsTen)
{
    QTemporaryDir dir;
    const QString folder = crashReportFolder(dir.path());
    ASSERT_TRUE(QDir().mkpath(folder));
    // n % 10 makes the tenth file's date 20250100, the lowest name of all, and that file is the
    // one expected to be gone after pruning.
    for (int n = 1; n <= 10; ++n) {
        QFile old(QDir(folder).filePath(
            QStringLiteral("pinwell-crash-2025010%1-000000-%2.txt").arg(n % 10).arg(n)));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(kReport);
    }
    // The 2026 report makes eleven files in the folder.
    const QString path =
        QDir(folder).filePath(QStringLiteral("pinwell-crash-20260101-000000-99.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kReport);
    file.close();

    const struct
    {
        const char* what;
        QStringList args;
        QString shown;
    } cases[] = {
        {"kept",
         {QStringLiteral("--crash-report"), path, QStringLiteral("--kept")},
         QStringLiteral("The report is kept in:\n") + path},
        {"not kept", {QStringLiteral("--crash-report"), path}, QStringLiteral("<missing>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString shown;
        whenShown([&](CrashWindow& window) {
            shown = labelText(window, "reportPath");
            button(window, "closeButton")->click();
        });
        int exitCode = -1;
        ASSERT_TRUE(handleCrashArguments(c.args, exitCode));
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(shown, c.shown);
        // Showing the report leaves the file in place in both cases.
        EXPECT_TRUE(QFile::exists(path));
    }
    // Showing a kept report pruned the folder to the newest ten, this one among them.
    const QStringList kept = keptCrashReports(folder);
    // The eleven files come down to KeptCrashReports, with the 2026 report listed first.
    EXPECT_EQ(kept.size(), KeptCrashReports);
    EXPECT_EQ(kept.first(), path);
    EXPECT_FALSE(QFile::exists(
        QDir(folder).filePath(QStringLiteral("pinwell-crash-20250100-000000-10.txt"))));
}

TEST_F(CrashWindowTest, TheContextLineFollowsFocusKeysAndEvents)
{
    CrashContextRecorder::install();
    CrashContextRecorder::install(); // once is enough; a second call changes nothing
    CrashContext& c = crashContext();
    // The counters are zeroed because crashContext() is shared by the whole process, and earlier
    // tests may have set them.
    c.field = c.lastField = c.event = c.lastKey = c.accepted = 0;

    QWidget window;
    window.setObjectName(QStringLiteral("someWindow"));
    auto* first = new QLineEdit(&window);
    first->setObjectName(QStringLiteral("first"));
    auto* second = new QLineEdit(&window);
    second->setObjectName(QStringLiteral("second"));
    window.show();
    window.activateWindow();
    // Waits until the window is active, so that setFocus really moves the focus: first and then
    // second give field = second and lastField = first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus();
    second->setFocus();
    // Q is typed into second, so lastKey gets its Qt key code and accepted the control that took
    // it.
    QTest::keyClick(second, Qt::Key_Q);

    EXPECT_EQ(c.field.load(), CrashContextRecorder::controlNumber(second));
    EXPECT_EQ(c.lastField.load(), CrashContextRecorder::controlNumber(first));
    EXPECT_NE(c.field.load(), 0);
    EXPECT_NE(c.field.load(), c.lastField.load());
    EXPECT_EQ(c.lastKey.load(), int(Qt::Key_Q));
    EXPECT_EQ(c.accepted.load(), c.field.load());
    EXPECT_NE(c.event.load(), 0);
    EXPECT_EQ(second->text(), QStringLiteral("q")); // the filter takes nothing away
    char text[CrashContext::WindowTextSize];
    // Copies into the fixed-size buffer the window's class and the focused control's name.
    c.readWindowText(text);
    EXPECT_STREQ(text, "QWidget > second");

    // A posted numbered event is recorded by its number.
    QCoreApplication::postEvent(second, new platform::NumberedEvent(0x501));
    QCoreApplication::sendPostedEvents(second);
    EXPECT_EQ(c.event.load(), 0x501);

    // The report's line 2 now says all that.
    FaultFacts facts;
    facts.field = c.field;
    facts.lastField = c.lastField;
    facts.event = c.event;
    facts.keyCode = c.lastKey;
    facts.accepted = c.accepted;
    facts.window = text;
    // One byte more than the longest report; formatCrashReport returns the length written, which
    // sets the QByteArray's size.
    char out[MaxCrashReportLength + 1];
    const std::size_t n = formatCrashReport(facts, FixedTexts{}, out, sizeof out);
    CrashReport report;
    parseCrashReport(QByteArray(out, qsizetype(n)), report);
    // Keycode 81 is Qt::Key_Q, and the window text follows Accepted.
    EXPECT_EQ(report.line2, QStringLiteral("Field: %1  Lastfield: %2  Event: 1281  Keycode: 81  "
                                           "Accepted: %1  Window: QWidget > second")
                                .arg(c.field.load())
                                .arg(c.lastField.load()));
}

} // namespace
