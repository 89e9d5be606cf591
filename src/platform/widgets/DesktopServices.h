#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace pinwell::platform {

// What the program asks of the desktop: open an address with the user's
// handler (web pages in the browser, "mailto:" in the mail program, files in
// their application) and start another program without waiting for it.
// Tests install a replacement that records the requests instead.
class DesktopServices
{
public:
    virtual ~DesktopServices() = default;

    // Through the desktop's own handlers (xdg-open, xdg-email). False when
    // no handler took the address.
    virtual bool openUrl(const QUrl& url);
    // Starts the program detached from this process; false when it could
    // not be started.
    virtual bool startProgram(const QString& program, const QStringList& arguments);

    static DesktopServices& instance();
    // Replaces the process's services (takes ownership); nullptr puts the
    // desktop's own back.
    static void install(std::unique_ptr<DesktopServices> services);
};

} // namespace pinwell::platform
