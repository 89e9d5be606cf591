#pragma once

#include <QStringList>

namespace pinwell {

// When args hold "--crash-report FILE" (the crash handler starts the program
// so; "--kept" after it says the report stays), shows the crash window for that report and returns
// true with the process's exit code; returns false, leaving exitCode alone, otherwise. Needs the
// QApplication to exist already.
bool handleCrashArguments(const QStringList& args, int& exitCode);

} // namespace pinwell
