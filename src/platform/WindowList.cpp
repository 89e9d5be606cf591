#include "platform/WindowList.h"

#include <QFileInfo>

namespace pinwell::platform {

QString processExecutable(qint64 pid)
{
    if (pid <= 0)
        return {};
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

} // namespace pinwell::platform
