#pragma once

#include "platform/WindowList.h"

#include <QString>
#include <optional>
#include <vector>

namespace pinwell::notes {

// Who holds a note: the process, and, once its window is shown, that
// window and its title, so that a second opener can bring it forward.
struct NoteLockHolder
{
    qint64 pid = 0;
    quint64 windowId = 0;
    QString title;
};

// Keeps a note open in one window for the user: a lock file per note (and
// notes file) in the runtime folder, held while the window is open. The
// kernel drops the lock when its process dies, so a crashed window never
// keeps a note closed; the file itself goes when the lock is let go.
class NoteLock
{
public:
    enum class Result {
        Taken,         // this window has the note
        HeldElsewhere, // another window has it: see holder()
        Unavailable,   // no lock file can be made here: the note opens without one
    };

    NoteLock() = default;
    ~NoteLock();
    NoteLock(const NoteLock&) = delete;
    NoteLock& operator=(const NoteLock&) = delete;

    Result acquire(const QString& dataDirectory, const QString& noteKey);
    bool isHeld() const { return m_fd >= 0; }
    // After HeldElsewhere: who has it, as far as the holder has written it.
    const NoteLockHolder& holder() const { return m_holder; }
    // Writes this process, the window and its title into the lock file.
    void record(quint64 windowId, const QString& title);
    void release();

    // The lock file of a note: one per notes file and note key, the initials
    // without regard to case as the key compares them.
    static QString lockPath(const QString& dataDirectory, const QString& noteKey);

private:
    int m_fd = -1;
    QString m_path;
    NoteLockHolder m_holder;
};

// The holder's window among the desktop's windows: the one it recorded, when
// that is on the screen and still its process's; before it recorded one, its
// process's window with its title, else its process's only window. 0 when
// there is none to be seen.
quint64 holderWindow(const std::vector<platform::DesktopWindow>& windows,
                     const NoteLockHolder& holder);

} // namespace pinwell::notes
