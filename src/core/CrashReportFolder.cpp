/*
 * Locates, lists and trims the folder in which crash reports are kept. keptCrashReports orders the
 * report files newest first by name. pruneCrashReports uses that order to delete every report
 * beyond the first keep and to tighten the permissions of the folder and of the reports it leaves.
 */
#include "core/CrashReportFolder.h"

#include <QDir>
#include <QFile>

namespace pinwell {

QString crashReportFolder(const QString& dataDirectory)
{
    return QDir(dataDirectory).filePath(QStringLiteral("crash"));
}

QStringList keptCrashReports(const QString& folder)
{
    QStringList names = QDir(folder).entryList({QStringLiteral("pinwell-crash-*.txt")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    // Sorted by the time in the name, newest first; the process id that
    // follows only orders reports of the same second.
    std::sort(names.begin(), names.end(), std::greater<>());
    QStringList paths;
    for (const QString& name : names)
        paths << QDir(folder).filePath(name);
    return paths;
}

int pruneCrashReports(const QString& folder, int keep)
{
    if (!QFileInfo(folder).isDir())
        return 0;
    // A permission change that fails is ignored; only removals are counted.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QStringList reports = keptCrashReports(folder);
    int removed = 0;
    for (qsizetype i = 0; i < reports.size(); ++i) {
        // A keep of 0 or less removes every report. A report that cannot be removed is not
        // counted.
        if (i >= keep) {
            if (QFile::remove(reports.at(i)))
                ++removed;
        } else {
            QFile::setPermissions(reports.at(i), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    return removed;
}

} // namespace pinwell
