#include "notes/widgets/NoteWindowLock.h"

#include "core/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/WindowActivation.h"
#include "platform/WindowRegistry.h"

#include <QEvent>
#include <QThread>
#include <QWidget>
#include <unistd.h>

namespace pinwell::notes {

namespace {
// A holder that has only just started has not shown its window yet.
constexpr int WaitSteps = 20;
constexpr int WaitStepMs = 100;
} // namespace

NoteWindowLock::NoteWindowLock(QWidget* window) : m_window(window)
{
    window->installEventFilter(this);
}

bool NoteWindowLock::take(const QString& dataDirectory, const QString& noteKey)
{
    for (int step = 0;; ++step) {
        if (m_lock.acquire(dataDirectory, noteKey) != NoteLock::Result::HeldElsewhere) {
            record();
            return true;
        }
        const NoteLockHolder holder = m_lock.holder();
        if (holder.pid == qint64(::getpid())) {
            // Another window of this process (one the list of open notes did
            // not know): it comes forward the way an open note always does,
            // or its password prompt does while it asks for that.
            const ProgramState& state = ProgramState::instance();
            int id = state.findOpenNote(noteKey);
            if (!id)
                id = state.findOpeningNote(noteKey);
            if (id) {
                platform::WindowRegistry::instance().post(id, platform::Event::Restore);
                platform::WindowRegistry::instance().post(id, platform::Event::GainFocus);
                return false;
            }
            break;
        }
        platform::WindowActivation& activation = platform::windowActivation();
        if (const quint64 window = holderWindow(activation.topLevelWindows(), holder);
            window && activation.activate(window))
            return false;
        // A holder with a window that is not on the screen (hidden) will not
        // show one by waiting.
        if (holder.windowId != 0 || step >= WaitSteps)
            break;
        QThread::msleep(WaitStepMs);
    }
    platform::Dialogs::instance().messageBox(
        QStringLiteral("This note is already open in another Pinwell window.|"
                       "Show that window to go on with the note."),
        QStringLiteral("Pinwell"), platform::Dialogs::Icon::Information, platform::Dialogs::Ok,
        platform::Dialogs::Ok);
    return false;
}

bool NoteWindowLock::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window &&
        (event->type() == QEvent::Show || event->type() == QEvent::WindowTitleChange ||
         event->type() == QEvent::WinIdChange))
        record();
    return QObject::eventFilter(watched, event);
}

void NoteWindowLock::record()
{
    if (m_lock.isHeld())
        m_lock.record(quint64(m_window->internalWinId()), m_window->windowTitle());
}

} // namespace pinwell::notes
