#pragma once

#include <QPlainTextEdit>
#include <functional>

class QKeyEvent;

namespace pinwell::notes {

// The text box of a note window. The window takes some keys before the box
// sees them and acts on others after the box has had them, and with its
// toolbar hidden the right mouse button opens the note menu instead of the
// box's own.
class NoteTextBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

    // Each returns true when the window took the key (or the click).
    std::function<bool(QKeyEvent*)> keyBefore;
    std::function<bool(QKeyEvent*)> keyAfter;
    std::function<bool(const QPoint& globalPos)> contextMenu;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

} // namespace pinwell::notes
