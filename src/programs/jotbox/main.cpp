// jotbox: the notes application. Prepares the process, then runs the hidden
// control window until it closes.
#include "control/widgets/EntryWindow.h"
#include "core/CrashHandler.h"
#include "core/CrashTestSwitch.h"
#include "core/widgets/CrashEntry.h"
#include "platform/InstanceLock.h"
#include "core/StartSequence.h"
#include "platform/Dialogs.h"
#include "platform/PrivateFiles.h"
#include "platform/settings/SettingsStore.h"
#include "platform/widgets/Pictures.h"
#include "platform/widgets/WidgetDialogs.h"

#include <QApplication>
#include <QFont>

using namespace pinwell;

int main(int argc, char** argv)
{
    // Before anything is written: the notes files are the user's alone.
    platform::usePrivateUmask();
    QApplication app(argc, argv);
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
    crashForTestIfAsked(arguments);

    // Without anyone to answer (desktop tests), messages go to standard error.
    if (qgetenv("PINWELL_TEST_HOOKS") == "1")
        platform::Dialogs::install(std::make_unique<platform::LoggingDialogs>());
    else
        platform::Dialogs::install(std::make_unique<platform::WidgetDialogs>());

    platform::initPictures();
    QApplication::setWindowIcon(platform::picture(QStringLiteral("jotbox.ico")));

    const QString programDirectory = QApplication::applicationDirPath();
    StartEnvironment env{programDirectory, StartSequence::findStartDirectory(programDirectory),
                         arguments, StartSequence::currentLoginName()};

    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Tahoma"), font.family()});
    QApplication::setFont(font);

    EntryWindow control(platform::SettingsStore::user(), env);
    if (!control.start())
        return 0;
    QObject::connect(&control, &EntryWindow::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    return QApplication::exec();
}
