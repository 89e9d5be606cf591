#pragma once

#include <QString>
#include <span>

namespace pinwell::help {

// One window and the help page that tells about it. A window is known by
// its name (the object name it registers, or its class name where that name
// is shared or missing); the page is a file of the help directory.
struct HelpPage
{
    const char* window;
    const char* page;
};

// Every window of the program that has a help page of its own.
std::span<const HelpPage> helpPages();

// The page for a window name; empty when the window has none.
QString pageForWindow(const QString& windowName);

// The file F1 or a Help button opens: the window's page beside the index
// (`indexPath`, the program's HelpFilePath), or the index when that page is
// missing. When the help directory or its index is missing, `file` is empty
// and `error` says what is missing.
struct HelpTarget
{
    QString file;
    QString error;
};
HelpTarget resolveHelpFile(const QString& indexPath, const QString& windowName);

} // namespace pinwell::help
