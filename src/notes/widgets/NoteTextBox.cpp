#include "notes/widgets/NoteTextBox.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

namespace pinwell::notes {

void NoteTextBox::keyPressEvent(QKeyEvent* event)
{
    if (keyBefore && keyBefore(event)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    if (keyAfter && keyAfter(event))
        event->accept(); // taken here: it must not reach the window a second time
}

void NoteTextBox::contextMenuEvent(QContextMenuEvent* event)
{
    if (contextMenu && contextMenu(event->globalPos())) {
        event->accept();
        return;
    }
    QPlainTextEdit::contextMenuEvent(event);
}

} // namespace pinwell::notes
