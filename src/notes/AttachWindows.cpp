/*
 * Turns the desktop's window list into the windows a note can be attached to, and formats the line
 * naming a note's attachment. attachableWindows drops hidden and untitled windows and the dialog's
 * own, then, for windows whose client machine is this host, uses the pid to drop this process and
 * any process whose program name matches this program's; what remains is cut to the attachment
 * title length and sorted by title. AttachContext carries the pid, host name and executable
 * lookup, so the filter can be fed other values than the live ones.
 */
#include "notes/AttachWindows.h"

#include "core/NoteFileName.h"
#include "core/ProgramState.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>

namespace pinwell::notes {

namespace {
// Other copies of the program are told by the name of the file they run.
const QString OwnProgram = QStringLiteral("jotbox");
// Program names longer than this are cut to this many characters.
constexpr int ProgramNameLength = 128;
} // namespace

AttachContext AttachContext::current()
{
    return {QCoreApplication::applicationPid(), platform::thisHostName(),
            platform::processExecutable};
}

QString programName(const QString& executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    // e.g. "/usr/bin/jotbox (deleted)" gives "jotbox".
    const QString replaced = QStringLiteral(" (deleted)");
    if (name.endsWith(replaced))
        name.chop(replaced.size());
    return name.left(ProgramNameLength);
}

std::vector<AttachableWindow> attachableWindows(const std::vector<platform::DesktopWindow>& windows,
                                                quint64 dialogWindow, const AttachContext& context)
{
    std::vector<AttachableWindow> out;
    for (const platform::DesktopWindow& w : windows) {
        if (!w.visible || (dialogWindow != 0 && w.id == dialogWindow))
            continue;
        const QString title = readableWindowTitle(w.title);
        if (title.isEmpty())
            continue;
        // Another host's pid names some unrelated process here.
        const bool local = w.pid > 0 && !context.hostName.isEmpty() &&
                           w.clientMachine.compare(context.hostName, Qt::CaseInsensitive) == 0;
        QString program;
        if (local) {
            if (w.pid == context.ownPid)
                continue;
            // Without an executable lookup the program stays empty, and only this process's own
            // pid drops a window.
            if (context.executable)
                program = programName(context.executable(w.pid));
            if (program == OwnProgram)
                continue;
        }
        out.push_back({title.left(AttachmentTitleLength), program});
    }
    // Titles compare ignoring case first; ties fall back to exact comparison so "abc" and "ABC"
    // come in a fixed order, and stable_sort keeps identical titles in desktop order.
    std::stable_sort(out.begin(), out.end(),
                     [](const AttachableWindow& a, const AttachableWindow& b) {
                         const int c = a.title.compare(b.title, Qt::CaseInsensitive);
                         return c != 0 ? c < 0 : a.title < b.title;
                     });
    return out;
}

QString attachmentLabel(const QString& attachment)
{
    // The language table's texts, or the design texts when it is missing.
    const auto message = [](int number, const char* design) {
        const QString t = Translate(number);
        return t.trimmed().isEmpty() ? QString::fromUtf8(design) : t;
    };
    const QString head = message(205, "Attached to") + QStringLiteral(": ");
    const QString shown = attachmentForDisplay(attachment);
    // A blank display text shows as message 206.
    return head + (shown.trimmed().isEmpty() ? message(206, "(nothing)") : shown);
}

} // namespace pinwell::notes
