// jotbox: the notes application. Prepares the process, then runs the hidden
// control window until it closes.
#include "app/ShellCommands.h"
#include "app/widgets/Subsystems.h"
#include "control/widgets/EntryWindow.h"
#include "core/CommandLine.h"
#include "core/CrashHandler.h"
#include "core/CrashReportFolder.h"
#include "core/CrashTestSwitch.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/StartSequence.h"
#include "core/Tables.h"
#include "core/TestHooks.h"
#include "core/widgets/CrashContextRecorder.h"
#include "core/widgets/CrashEntry.h"
#include "core/widgets/WidgetDialogs.h"
#include "platform/Dialogs.h"
#include "platform/InstanceLock.h"
#include "platform/PrivateFiles.h"
#include "platform/SessionPlatform.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/KeyPreparation.h"
#include "platform/widgets/CaretBlinkTimeout.h"
#include "platform/widgets/Pictures.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QStringDecoder>
#include <algorithm>
#include <cstdio>

using namespace pinwell;

namespace {

// Exit code when there is no display the program can run on.
constexpr int NoDisplayExit = 1;

// Prints the usage or the refusal; -1 when the command line asks for a start.
int answerCommandLine(const CommandLine& line)
{
    switch (line.action) {
    case CommandLine::Action::Help:
        std::fputs(commandLineUsage().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Refuse:
        std::fprintf(stderr, "jotbox: %s\nTry \"jotbox --help\" for the forms it takes.\n",
                     line.error.toLocal8Bit().constData());
        return CommandLineRefused;
    case CommandLine::Action::Start:
    // The shell commands are answered before this (runShellCommand).
    case CommandLine::Action::Version:
    case CommandLine::Action::NewNote:
    case CommandLine::Action::List:
    case CommandLine::Action::Find:
    case CommandLine::Action::Export:
        break;
    }
    return -1;
}

// Where the start will find the data directory, for crashes before it has:
// the chosen directory when it exists, else the default one.
QString likelyDataDirectory()
{
    const QString chosen =
        settings::readText(platform::SettingsStore::user(), Setting::DefaultDirectory).trimmed();
    if (!chosen.isEmpty() && QFileInfo(chosen).isDir())
        return chosen;
    return StartSequence::defaultDataDirectory();
}

// The shell commands: a core application only, so they run without a
// display.
int runShellCommand(int argc, char** argv, const CommandLine& line)
{
    // A TEXT that does not decode would be stored with replacement
    // characters in place of what was meant.
    if (line.action == CommandLine::Action::NewNote && !line.commandArgument.isEmpty() &&
        argc > 2) {
        QStringDecoder local(QStringDecoder::System, QStringDecoder::Flag::Stateless);
        const QString decoded = local(QByteArrayView(argv[2]));
        if (local.hasError()) {
            std::fprintf(stderr, "jotbox: TEXT is not text in the encoding of the locale; no "
                                 "note was added\n");
            return app::ShellFailed;
        }
    }
    const QCoreApplication core(argc, argv);
    const QString programDirectory = QCoreApplication::applicationDirPath();
    const app::ShellEnvironment env{QCoreApplication::applicationFilePath(),
                                    StartSequence::findStartDirectory(programDirectory),
                                    QStringLiteral(PINWELL_VERSION)};
    app::ShellIo io;
    io.readInput = [] {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return QByteArray();
        QByteArray bytes;
        while (bytes.size() <= app::ShellInputLimit) {
            const QByteArray part = in.read(app::ShellInputLimit + 1 - bytes.size());
            if (part.isEmpty())
                break;
            bytes += part;
        }
        return bytes;
    };
    io.write = [](const QByteArray& bytes) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    };
    io.error = [](const QString& text) {
        std::fprintf(stderr, "jotbox: %s\n", text.toLocal8Bit().constData());
    };
    const int code = app::runShellCommand(line, env, io);
    // Output that cannot be written (a full disk, a closed pipe) is a failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "jotbox: the output could not be written\n");
        return code == 0 ? app::ShellFailed : code;
    }
    return code;
}

// Picks the toolkit's platform before the application object exists (see
// platform/SessionPlatform.h); false when there is no display to run on.
// `setXcb` tells whether QT_QPA_PLATFORM was set here.
bool prepareDisplay(const QStringList& raw, bool& setXcb, QString& notice)
{
    platform::SessionEnvironment env = platform::SessionEnvironment::current();
    env.platformOption =
        raw.contains(QStringLiteral("-platform")) || raw.contains(QStringLiteral("--platform"));
    const platform::SessionPlatform session = platform::chooseSessionPlatform(env);
    setXcb = session.useXcb;
    if (session.useXcb)
        qputenv("QT_QPA_PLATFORM", "xcb");
    notice = session.notice;
    if (!session.notice.isEmpty())
        std::fprintf(stderr, "jotbox: %s\n", session.notice.toLocal8Bit().constData());
    if (session.needsXDisplay && !platform::xDisplayReachable()) {
        const QByteArray display = qgetenv("DISPLAY");
        std::fprintf(stderr,
                     "jotbox: no X display to run on (%s): Pinwell needs an X11 session, or "
                     "XWayland on a Wayland session\n",
                     display.isEmpty() ? "DISPLAY is not set"
                                       : ("DISPLAY=" + display + " does not answer").constData());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything is written: the notes files are the user's alone.
    platform::usePrivateUmask();

    // The usage, and a refusal that cannot be about one of the toolkit's own
    // options (those all begin with "-"), need no display: answer them first.
    QStringList raw;
    for (int i = 1; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    if (!raw.contains(QStringLiteral("--crash-report"))) {
        const CommandLine early = CommandLine::parse(raw, testHooks());
        const bool toolkitOption = std::any_of(raw.cbegin(), raw.cend(), [](const QString& a) {
            return a.startsWith(QLatin1Char('-')) && a != QLatin1String("--help") &&
                   !CommandLine::isShellCommandWord(a);
        });
        if (early.isShellCommand())
            return runShellCommand(argc, argv, early);
        const bool shellWord = !raw.isEmpty() && CommandLine::isShellCommandWord(raw.first());
        if (early.action == CommandLine::Action::Help ||
            (early.action == CommandLine::Action::Refuse && (!toolkitOption || shellWord)))
            return answerCommandLine(early);
    }

    // Each data file's key takes tens of milliseconds to derive: a worker
    // derives those of the notes file and the clipboard log while the
    // toolkit starts, and the start's first opens find them ready.
    QStringList dataFiles;
    if (!raw.contains(QStringLiteral("--crash-report"))) {
        const QString dataDirectory = likelyDataDirectory();
        dataFiles << StickyTable(dataDirectory).filePath()
                  << Sticky5Table(dataDirectory).filePath();
    }
    const store::KeyPreparation keys(dataFiles);

    bool setXcb = false;
    QString sessionNotice;
    if (!prepareDisplay(raw, setXcb, sessionNotice))
        return NoDisplayExit;
    QApplication app(argc, argv);
    // The choice was for this process: the programs it starts (the mail
    // client, the help browser) run the way the session runs them. A jotbox
    // it starts chooses again.
    if (setXcb)
        qunsetenv("QT_QPA_PLATFORM");
    QApplication::setApplicationName(QStringLiteral("Pinwell"));
    QApplication::setOrganizationName(QStringLiteral("Hollin"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationVersion(QStringLiteral(PINWELL_VERSION));
    const QStringList arguments = QApplication::arguments().mid(1);

    // A crashed jotbox starts a fresh one just to show its report.
    int exitCode = 0;
    if (handleCrashArguments(arguments, exitCode))
        return exitCode;
    installCrashHandler(QCoreApplication::applicationFilePath(),
                        platform::InstanceLock::runtimeDirectory());
    setCrashReportFolder(crashReportFolder(likelyDataDirectory()));
    CrashContextRecorder::install();
    crashForTestIfAsked(arguments);
    const CommandLine commandLine = CommandLine::parse(arguments, testHooks());
    if (const int code = answerCommandLine(commandLine); code >= 0)
        return code;

    // Without anyone to answer (desktop tests), messages go to standard error.
    if (testHooks())
        platform::Dialogs::install(std::make_unique<platform::LoggingDialogs>());
    else
        platform::Dialogs::install(std::make_unique<WidgetDialogs>());

    platform::initPictures();
    QApplication::setWindowIcon(platform::picture(QStringLiteral("jotbox.ico")));

    const QString programDirectory = QApplication::applicationDirPath();
    StartEnvironment env{programDirectory, StartSequence::findStartDirectory(programDirectory),
                         commandLine.startArguments(), StartSequence::currentLoginName()};

    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Tahoma"), font.family()});
    QApplication::setFont(font);

    const platform::CaretBlinkTimeout caretBlink;

    EntryWindow control(platform::SettingsStore::user(), env, app::controlServices());
    if (!control.start())
        return control.startExitCode();
    setCrashReportFolder(crashReportFolder(ProgramState::instance().DataDirectory));
    platform::recordSessionNotice(ProgramState::instance().DataDirectory, sessionNotice);
    QObject::connect(&control, &EntryWindow::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    return QApplication::exec();
}
