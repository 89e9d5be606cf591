/*
 * Maps window names to help page files through one fixed table and turns a window name into the
 * file to open. pageForWindow scans the table, and resolveHelpFile uses its answer to prefer the
 * window's own page in the folder that holds the index file, falling back to the index itself.
 * Failures come back as text in HelpTarget's error field, never as an exception. The folder is
 * checked first, the page next, and the index only when no page file exists.
 */
#include "core/HelpPages.h"

#include <QDir>
#include <QFileInfo>
#include <array>

namespace pinwell::help {

namespace {
// Dialogs without a page of their own (a note's menu, its delete question,
// the tab-name window of the properties) point at the window they belong to.
constexpr std::array Pages{
    HelpPage{"Main", "Main.html"},
    HelpPage{"NoteMenu", "Main.html"},
    HelpPage{"DeleteNote", "Main.html"},
    HelpPage{"GetPassword", "GetPassword.html"},
    HelpPage{"MainProperties", "MainProperties.html"},
    HelpPage{"MainPropertiesTab", "MainProperties.html"},
    HelpPage{"AttachNote", "AttachNote.html"},
    HelpPage{"SearchValue", "SearchValue.html"},
    HelpPage{"DatePicker", "DatePicker.html"},
    HelpPage{"PrintOptions", "PrintOptions.html"},
    HelpPage{"MainTimeSlip", "MainTimeSlip.html"},
    HelpPage{"NewTimeSlip", "NewTimeSlip.html"},
    HelpPage{"GetEmailAddress", "GetEmailAddress.html"},
    HelpPage{"ConnectionBrowse", "ConnectionBrowse.html"},
    HelpPage{"ConnectionForm", "ConnectionForm.html"},
    HelpPage{"EntryWindow", "TrayMenu.html"},
    HelpPage{"TrayMenu", "TrayMenu.html"},
    HelpPage{"ManageNotes", "ManageNotes.html"},
    HelpPage{"GROUPHEADER", "GroupHeader.html"},
    HelpPage{"FindWindow", "FindWindow.html"},
    HelpPage{"ClipboardViewer", "ClipboardViewer.html"},
    HelpPage{"GetSyncType", "GetSyncType.html"},
    HelpPage{"SyncProgress", "SyncProgress.html"},
    HelpPage{"UserOptions", "UserOptions.html"},
    HelpPage{"AboutScreen", "AboutScreen.html"},
    // The first-run window shares the options window's name; its class
    // tells them apart.
    HelpPage{"FirstRunWindow", "FirstRun.html"},
    HelpPage{"GeneralError", "GeneralError.html"},
    HelpPage{"CrashWindow", "CrashWindow.html"},
    HelpPage{"ConvertProgressWindow", "Converter.html"},
};

const QString IndexName = QStringLiteral("index.html");
} // namespace

// The span views the namespace-scope array, so it stays valid for the whole run and needs no copy.
std::span<const HelpPage> helpPages()
{
    return Pages;
}

QString pageForWindow(const QString& windowName)
{
    // The comparison is exact and case sensitive, and the first entry that matches wins:
    // "NoteMenu" gives "Main.html", while "notemenu" or an unknown name gives an empty string.
    for (const HelpPage& p : Pages)
        if (windowName == QLatin1String(p.window))
            return QString::fromLatin1(p.page);
    return {};
}

HelpTarget resolveHelpFile(const QString& indexPath, const QString& windowName)
{
    const QFileInfo index(indexPath);
    // An empty path is reported as "(none)" instead of a folder name; any other path needs the
    // folder that would hold the index to exist.
    if (indexPath.isEmpty() || !index.dir().exists())
        return {{},
                QStringLiteral("The help folder is missing: ") +
                    (indexPath.isEmpty() ? QStringLiteral("(none)") : index.absolutePath())};
    const QString page = pageForWindow(windowName);
    if (!page.isEmpty()) {
        // The page is looked for beside the index; a page that is missing or is not a regular file
        // falls through to the index.
        const QFileInfo file(index.dir().filePath(page));
        if (file.isFile())
            return {file.absoluteFilePath(), {}};
    }
    // The index is tested only after the page lookup, so an existing page opens even when the
    // index file is absent.
    if (!index.isFile())
        return {{}, QStringLiteral("The help index is missing: ") + index.absoluteFilePath()};
    return {index.absoluteFilePath(), {}};
}

} // namespace pinwell::help
