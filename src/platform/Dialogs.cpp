/*
 * Holds the process's one Dialogs object, which starts as a LoggingDialogs, and gives the base
 * class its defaults for the optional dialogs. Each default writes one line to standard error and
 * answers as if cancelled: an empty path, nullopt, or the request's cancelAnswer. LoggingDialogs
 * does the same for the error window and the message box, returning the caller's default button.
 * Every log line first passes its text through lineBreaks and then escapes the newlines, so each
 * message stays on one line of the log.
 */
#include "platform/Dialogs.h"

#include <QFileInfo>
#include <cstdio>

namespace pinwell::platform {

namespace {
std::unique_ptr<Dialogs>& current()
{
    // Created on first use, so instance() works before anything has been installed.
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
    // A null pointer is ignored and the current dialogs stay. A replacement destroys the previous
    // object, so references taken earlier from instance() must not be used after install.
    if (dialogs)
        current() = std::move(dialogs);
}

namespace {
void logDialog(const char* kind, const QString& title, const QString& text)
{
    std::fprintf(
        stderr, "%s: %s | %s (cancelled)\n", kind, qUtf8Printable(title),
        qUtf8Printable(Dialogs::lineBreaks(text).replace(QLatin1Char('\n'), QLatin1String("\\n"))));
    std::fflush(stderr);
}
} // namespace

QString Dialogs::saveFileName(const FileRequest& request)
{
    logDialog("SaveFile", request.title, request.fileName);
    return {};
}

QString Dialogs::openFileName(const FileRequest& request)
{
    logDialog("OpenFile", request.title, request.fileName);
    return {};
}

QString Dialogs::directoryName(const FileRequest& request)
{
    logDialog("Directory", request.title, request.directory);
    return {};
}

std::optional<Dialogs::FontChoice> Dialogs::chooseFont(const FontChoice& initial,
                                                       const QString& title)
{
    logDialog("Font", title, initial.face);
    return std::nullopt;
}

std::optional<int> Dialogs::chooseColor(int initialColor, const QString& title)
{
    logDialog("Color", title, QString::number(initialColor));
    return std::nullopt;
}

std::optional<Dialogs::PrinterChoice> Dialogs::choosePrinter(const PrinterChoice& current,
                                                             const QString& title)
{
    logDialog("Printer", title, current.shownName());
    return std::nullopt;
}

QString Dialogs::PrinterChoice::shownName() const
{
    // A PDF target shows only its file name, so "/tmp/out.pdf" shows as "out.pdf"; otherwise the
    // printer name is shown, which may be empty.
    if (!outputFile.isEmpty())
        return QFileInfo(outputFile).fileName();
    return printerName;
}

std::optional<QString> Dialogs::askText(const TextRequest& request)
{
    logDialog("AskText", request.title, request.prompt);
    return std::nullopt;
}

int Dialogs::askChoice(const ChoiceRequest& request)
{
    logDialog("AskChoice", request.title, request.text);
    // The answer is the request's own cancel answer, the same one Escape or the close box would
    // give.
    return request.cancelAnswer;
}

QString Dialogs::lineBreaks(const QString& text)
{
    QString out = text;
    // "\r\n" is replaced before a lone "\r"; in the other order "a\r\nb" would become "a\n\nb",
    // with two breaks.
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    out.replace(QLatin1Char('|'), QLatin1Char('\n'));
    return out;
}

void LoggingDialogs::generalError(const QString& mainText, const QString& secondLine,
                                  const QString& title)
{
    std::fprintf(
        stderr, "GeneralError: %s | %s | %s\n", qUtf8Printable(title), qUtf8Printable(secondLine),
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
