/*
 * Routes a "--crash-report" command line to the crash window instead of the normal start.
 */
#include "core/widgets/CrashEntry.h"

#include "core/widgets/CrashWindow.h"

namespace pinwell {

bool handleCrashArguments(const QStringList& args, int& exitCode)
{
    const qsizetype at = args.indexOf(QStringLiteral("--crash-report"));
    if (at < 0)
        return false;
    // A missing file name after the switch passes an empty path. "--kept" counts only when it
    // comes after the switch.
    exitCode = runCrashWindow(at + 1 < args.size() ? args.at(at + 1) : QString(),
                              args.indexOf(QStringLiteral("--kept"), at + 1) > at);
    return true;
}

} // namespace pinwell
