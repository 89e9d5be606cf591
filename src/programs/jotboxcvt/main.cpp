// jotboxcvt: rewrites the notes table of JOTBOX.TPS in the current directory
// from the older layout into the current one. jotbox starts it with the data
// directory as the current directory and waits for it; it takes no arguments.
//
// Exit codes (see converter/ConverterLauncher.h): 0 converted, 1 failed and
// the user was told, 2 the older table could not be replaced (nothing is
// shown then: the table is still there and the next start tries again),
// 3 there was nothing to convert (the user was told). What it tells the user
// also goes to standard error, so jotbox can say why a start cannot go on.
//
// For tests, PINWELL_TEST_HOOKS=1 writes what a message box would say to
// standard error instead of waiting for its OK button, and enables:
//   PINWELL_CVT_FAIL_AFTER=N        the copy fails with a file system error past N records
//   PINWELL_CVT_KILL_BEFORE_COMMIT=1  the process kills itself inside the
//                                     replacing transaction, before its commit
#include "ConvertProgressWindow.h"
#include "converter/ConverterLauncher.h"
#include "converter/StickyConverter.h"
#include "core/TestHooks.h"
#include "platform/PrivateFiles.h"
#include "platform/store/StoreError.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <csignal>
#include <cstdio>
#include <memory>

using namespace pinwell;
using namespace pinwell::converter;

namespace {

void report(QWidget* over, const QString& text, QMessageBox::Icon icon = QMessageBox::Critical)
{
    if (testHooks()) {
        std::fprintf(stderr, "jotboxcvt: message box: %s\n", qPrintable(text));
        return;
    }
    std::fprintf(stderr, "jotboxcvt: %s\n", qPrintable(text));
    const QString title = QStringLiteral("Converting File");
    QMessageBox box(icon, title, text, QMessageBox::Ok, over);
    // A short text makes a box narrower than its title, which the window
    // manager then cuts ("Conv... g File"): keep room for the title and the
    // frame's buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int titleWidth =
            box.fontMetrics().horizontalAdvance(title) + 12 * box.fontMetrics().height();
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
}

std::function<int(Step, qint64)> testCheckpoint()
{
    bool failSet = false;
    const int failAfter = qEnvironmentVariableIntValue("PINWELL_CVT_FAIL_AFTER", &failSet);
    const bool kill = qEnvironmentVariable("PINWELL_CVT_KILL_BEFORE_COMMIT") == QLatin1String("1");
    return [=](Step step, qint64 count) {
        if (failSet && step == Step::Copy && count > failAfter)
            return int(store::FileSystemError);
        if (kill && step == Step::Replace)
            std::raise(SIGKILL);
        return int(store::NoError);
    };
}

} // namespace

int main(int argc, char* argv[])
{
    // The converted file and its staging copy are the user's alone.
    platform::usePrivateUmask();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(ConverterProgramName));

    StickyConverter converter; // the current directory
    std::unique_ptr<ConvertProgressWindow> window;
    converter.setStartedHandler([&] {
        window = std::make_unique<ConvertProgressWindow>();
        window->show();
        window->showCount(0);
    });
    converter.setProgressHandler([&](qint64 count) { window->setCount(count); });
    if (testHooks())
        converter.setCheckpoint(testCheckpoint());

    const ConversionResult result = converter.run();
    if (window)
        window->showCount(result.records);
    if (result.nothingToConvert) {
        report(window.get(), result.message(), QMessageBox::Information);
    } else if (result.reportable()) {
        report(window.get(), result.message());
    } else if (!result.ok) {
        std::fprintf(stderr, "jotboxcvt: the notes table was not replaced: %s\n",
                     qPrintable(result.errorText));
    }
    window.reset();
    if (result.ok)
        return ConverterConverted;
    if (result.nothingToConvert)
        return ConverterNothingToDo;
    return result.reportable() ? ConverterFailed : ConverterNotReplaced;
}
