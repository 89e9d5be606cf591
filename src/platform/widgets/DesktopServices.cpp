#include "platform/widgets/DesktopServices.h"

#include <QDesktopServices>
#include <QProcess>

namespace pinwell::platform {

namespace {
std::unique_ptr<DesktopServices>& current()
{
    static std::unique_ptr<DesktopServices> services = std::make_unique<DesktopServices>();
    return services;
}
} // namespace

bool DesktopServices::openUrl(const QUrl& url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool DesktopServices::startProgram(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

DesktopServices& DesktopServices::instance()
{
    return *current();
}

void DesktopServices::install(std::unique_ptr<DesktopServices> services)
{
    current() = services ? std::move(services) : std::make_unique<DesktopServices>();
}

} // namespace pinwell::platform
