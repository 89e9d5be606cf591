/*
 * Looks up a process's program through its /proc exe link and the host name through QSysInfo.
 */
#include "platform/WindowList.h"

#include <QFileInfo>
#include <QSysInfo>

namespace pinwell::platform {

QString processExecutable(qint64 pid)
{
    // A pid of 0, which windows that do not say carry, gives an empty string without a lookup.
    if (pid <= 0)
        return {};
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

QString thisHostName()
{
    return QSysInfo::machineHostName();
}

} // namespace pinwell::platform
