#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <functional>

class QKeyEvent;

namespace pinwell::notes {

// The text box of a note window. The window takes some keys before the box
// sees them and acts on others after the box has had them, and with its
// toolbar hidden the right mouse button opens the note menu instead of the
// box's own. The box holds no more than the note's stored text has room for:
// typing past it is refused and a paste or a drop is cut there.
class NoteTextBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

    // Each returns true when the window took the key (or the click).
    std::function<bool(QKeyEvent*)> keyBefore;
    std::function<bool(QKeyEvent*)> keyAfter;
    std::function<bool(const QPoint& globalPos)> contextMenu;
    // The characters the box's text may take once stored (line ends count
    // two); unset means no limit.
    std::function<int()> room;
    // Told how many characters of a paste, a drop or a typed text were left out.
    std::function<void(int leftOut)> inputCut;

    // Of `text` about to replace the selection, what fits; `leftOut` gets
    // how many stored characters did not.
    QString fitting(const QString& text, int* leftOut = nullptr) const;

    // A short message by the caret that goes by itself.
    void showTip(const QString& text);
    // Every tip shown, for tests.
    const QStringList& tipsShown() const { return m_tips; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    QStringList m_tips;
};

} // namespace pinwell::notes
