#pragma once

#include "notes/NoteLock.h"

#include <QObject>

class QWidget;

namespace pinwell::notes {

// The note lock of one note window. It writes the window's id and title
// into the lock file as they become known, and when the note is open in
// another window it brings that window forward instead.
class NoteWindowLock : public QObject
{
public:
    explicit NoteWindowLock(QWidget* window);

    // True when this window may show the note (it then holds the lock, or
    // no lock can be had here). False when another window has the note: that
    // window has been brought forward, or, when it cannot be seen, the user
    // has been told.
    bool take(const QString& dataDirectory, const QString& noteKey);
    bool isHeld() const { return m_lock.isHeld(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void record();

    QWidget* m_window;
    NoteLock m_lock;
};

} // namespace pinwell::notes
