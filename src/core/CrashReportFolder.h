#pragma once

#include <QString>
#include <QStringList>

namespace pinwell {

// Crash reports outlive the crash window: they are kept in a folder of the
// data directory, readable by the user alone, the newest few of them.
inline constexpr int KeptCrashReports = 10;

// The folder reports are kept in for a data directory: "<dataDirectory>/crash".
QString crashReportFolder(const QString& dataDirectory);

// The kept reports of a folder ("pinwell-crash-*.txt"), newest first. Their
// names start with the time of the crash, so name order is time order.
QStringList keptCrashReports(const QString& folder);

// Removes all but the newest `keep` reports and makes sure what stays is the
// user's alone (folder 0700, reports 0600). Returns how many were removed;
// a folder that does not exist is left alone.
int pruneCrashReports(const QString& folder, int keep = KeptCrashReports);

} // namespace pinwell
