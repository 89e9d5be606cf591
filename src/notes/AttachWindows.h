#pragma once

#include "platform/WindowList.h"

#include <QString>
#include <functional>
#include <vector>

// What a note's attach dialog lists and shows, without widgets.
namespace pinwell::notes {

// One window a note can be attached to.
struct AttachableWindow
{
    QString title;   // first 100 characters of the title
    QString program; // base name of the program's file; empty when unknown
};

// Where the list is made: which process and host we are, and how a
// process's program file is found.
struct AttachContext
{
    qint64 ownPid = 0;
    QString hostName;
    std::function<QString(qint64 pid)> executable;

    // This process on this host, reading /proc.
    static AttachContext current();
};

// The program name of an executable path: its base name, without the
// " (deleted)" that /proc adds for a file replaced while it runs.
QString programName(const QString& executablePath);

// The windows a note can be attached to, sorted by title: visible ones with
// a title, except `dialogWindow` and every window of this program (of this
// process or of another jotbox on this host). A window's pid is used only
// when its WM_CLIENT_MACHINE is this host; a window of another host is
// listed without a program name.
std::vector<AttachableWindow> attachableWindows(const std::vector<platform::DesktopWindow>& windows,
                                                quint64 dialogWindow, const AttachContext& context);

// The line that tells what a note is attached to: message 205, ": ", then
// the title, the search text between asterisks, or message 206.
QString attachmentLabel(const QString& attachment);

} // namespace pinwell::notes
