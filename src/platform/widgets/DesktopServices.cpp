#include "platform/widgets/DesktopServices.h"

#include "platform/PrivateFiles.h"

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

// The programs started here (a browser, a mail program) are the user's own:
// they get the user's umask, not the private one this program runs with.
bool DesktopServices::openUrl(const QUrl& url)
{
    const UserUmaskScope userUmask;
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool DesktopServices::startProgram(const QString& program, const QStringList& arguments)
{
    const UserUmaskScope userUmask;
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
