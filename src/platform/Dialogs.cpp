#include "platform/Dialogs.h"

#include <cstdio>

namespace pinwell::platform {

namespace {
std::unique_ptr<Dialogs>& current()
{
    static std::unique_ptr<Dialogs> dialogs = std::make_unique<LoggingDialogs>();
    return dialogs;
}
} // namespace

Dialogs& Dialogs::instance()
{
    return *current();
}

void Dialogs::install(std::unique_ptr<Dialogs> dialogs)
{
    if (dialogs)
        current() = std::move(dialogs);
}

QString Dialogs::lineBreaks(const QString& text)
{
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    out.replace(QLatin1Char('|'), QLatin1Char('\n'));
    return out;
}

void LoggingDialogs::generalError(const QString& mainText, const QString& secondLine,
                                  const QString& title)
{
    std::fprintf(stderr, "GeneralError: %s | %s | %s\n", qUtf8Printable(title),
                 qUtf8Printable(secondLine),
                 qUtf8Printable(lineBreaks(mainText).replace(QLatin1Char('\n'), QLatin1String("\\n"))));
    std::fflush(stderr);
}

int LoggingDialogs::messageBox(const QString& text, const QString& caption, Icon, int,
                               int defaultButton)
{
    std::fprintf(stderr, "MessageBox: %s | %s\n", qUtf8Printable(caption),
                 qUtf8Printable(lineBreaks(text).replace(QLatin1Char('\n'), QLatin1String("\\n"))));
    std::fflush(stderr);
    return defaultButton;
}

} // namespace pinwell::platform
