/*
 * Keeps a plain-text box within the stored length the note allows, and hands chosen keys and right
 * clicks to callbacks that the note window sets. Typed keys, pastes and drops, and input-method
 * commits all pass through fitting(), which measures what replacing the selection would leave
 * free. A typed key that does not fit whole is refused with a beep, while pasted and composed text
 * is cut to what fits. In both cases inputCut is told how much was lost.
 */
#include "notes/widgets/NoteTextBox.h"

#include "core/NoteText.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QToolTip>

namespace pinwell::notes {

namespace {
// How long a tip stays up, in milliseconds: ten seconds.
constexpr int TipShownMs = 10000;

// What a key puts into the text, or nothing for keys that only move, delete
// or command.
QString typedText(const QKeyEvent* event)
{
    // Return and Enter count as a line end even with modifiers held, since they are checked before
    // Ctrl and Meta.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return QStringLiteral("\n");
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return {};
    const QString text = event->text();
    // Control characters other than tab yield nothing, so keys such as Backspace reach the box
    // without a length check.
    if (text.isEmpty() || (text.size() == 1 && text.at(0).category() == QChar::Other_Control &&
                           text.at(0) != QLatin1Char('\t')))
        return {};
    return text;
}
} // namespace

QString NoteTextBox::fitting(const QString& text, int* leftOut) const
{
    if (leftOut)
        *leftOut = 0;
    if (!room)
        return text;
    // The selection is subtracted because the new text replaces it. With room 100, a stored text
    // of 100 and 3 characters selected, 3 are free.
    const QTextCursor cursor = textCursor();
    const int used = storedLength(toPlainText()) - storedLength(cursor.selectedText());
    const int free = std::max(0, room() - used);
    const int wanted = storedLength(text);
    if (wanted <= free)
        return text;
    const QString kept = cutToStoredLength(text, free);
    if (leftOut)
        *leftOut = wanted - storedLength(kept);
    return kept;
}

void NoteTextBox::keyPressEvent(QKeyEvent* event)
{
    if (keyBefore && keyBefore(event)) {
        event->accept();
        return;
    }
    if (const QString typed = typedText(event); !typed.isEmpty()) {
        int leftOut = 0;
        // Typed text is all or nothing: a two-character key text with one character free is
        // refused, not cut.
        if (fitting(typed, &leftOut) != typed) {
            // Full: the key does nothing, as in any box with a length limit.
            event->accept();
            QApplication::beep();
            if (inputCut)
                inputCut(leftOut);
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
    if (keyAfter && keyAfter(event))
        event->accept(); // taken here: it must not reach the window a second time
}

void NoteTextBox::insertFromMimeData(const QMimeData* source)
{
    // Without text or without a limit, the base class inserts the data unchecked.
    if (!source || !source->hasText() || !room) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QString text = source->text();
    // Line ends are made single '\n's before counting, so a pasted CR LF is measured like a typed
    // line end.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    int leftOut = 0;
    const QString kept = fitting(text, &leftOut);
    if (!kept.isEmpty())
        textCursor().insertText(kept);
    ensureCursorVisible();
    if (leftOut > 0 && inputCut)
        inputCut(leftOut);
}

void NoteTextBox::inputMethodEvent(QInputMethodEvent* event)
{
    if (room && !event->commitString().isEmpty()) {
        int leftOut = 0;
        const QString kept = fitting(event->commitString(), &leftOut);
        if (leftOut > 0) {
            // A copy of the event carries the cut commit string with the same preedit, attributes
            // and replacement range, so composition goes on as before.
            QInputMethodEvent cut(event->preeditString(), event->attributes());
            cut.setCommitString(kept, event->replacementStart(), event->replacementLength());
            QPlainTextEdit::inputMethodEvent(&cut);
            if (inputCut)
                inputCut(leftOut);
            return;
        }
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void NoteTextBox::showTip(const QString& text)
{
    // Each tip is recorded before it is shown, and it appears just below the caret.
    m_tips << text;
    const QRect caret = cursorRect();
    QToolTip::showText(viewport()->mapToGlobal(caret.bottomLeft()), text, this, QRect(),
                       TipShownMs);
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
