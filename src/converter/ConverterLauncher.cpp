#include "converter/ConverterLauncher.h"

#include <QDir>
#include <QProcess>

namespace pinwell {

int launchConverter(const QString& programDirectory, const QString& dataDirectory)
{
    QProcess process;
    process.setProgram(QDir(programDirectory).filePath(QString::fromLatin1(ConverterProgramName)));
    process.setArguments({});
    process.setWorkingDirectory(dataDirectory);
    // Its reports on standard error belong in ours.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(-1))
        return ConverterDidNotStart;
    // A large file takes as long as it takes: never time the conversion out.
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit)
        return ConverterDidNotEnd;
    return process.exitCode();
}

} // namespace pinwell
