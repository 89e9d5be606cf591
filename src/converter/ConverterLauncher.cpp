#include "converter/ConverterLauncher.h"

#include <QDir>
#include <QProcess>
#include <cstdio>

namespace pinwell {

namespace {

// The last line the converter wrote, without its "jotboxcvt: " and a
// test run's "message box: ".
QString lastLine(const QByteArray& err)
{
    const QList<QByteArray> lines = err.trimmed().split('\n');
    QString line = QString::fromLocal8Bit(lines.isEmpty() ? QByteArray() : lines.last()).trimmed();
    for (const QLatin1String prefix :
         {QLatin1String("jotboxcvt: "), QLatin1String("message box: ")})
        if (line.startsWith(prefix))
            line = line.mid(prefix.size());
    return line;
}

} // namespace

int launchConverter(const QString& programDirectory, const QString& dataDirectory, QString* report)
{
    QProcess process;
    process.setProgram(QDir(programDirectory).filePath(QString::fromLatin1(ConverterProgramName)));
    process.setArguments({});
    process.setWorkingDirectory(dataDirectory);
    // Its reports on standard error belong in ours, and the last says why it
    // failed.
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.start();
    if (!process.waitForStarted(-1)) {
        if (report)
            *report = process.errorString();
        return ConverterDidNotStart;
    }
    // A large file takes as long as it takes: never time the conversion out.
    process.waitForFinished(-1);
    const QByteArray err = process.readAllStandardError();
    std::fwrite(err.constData(), 1, size_t(err.size()), stderr);
    std::fflush(stderr);
    if (report)
        *report = lastLine(err);
    if (process.exitStatus() != QProcess::NormalExit)
        return ConverterDidNotEnd;
    return process.exitCode();
}

} // namespace pinwell
