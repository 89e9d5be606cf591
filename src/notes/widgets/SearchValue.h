#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace pinwell::notes {

// Asks for the text a note is attached to windows by: any window whose title
// contains it brings the note up. One entry of 32 characters, OK and Cancel.
// OK is greyed while the entry is blank, as a blank search would match every
// window; Cancel, Escape and the close box leave the text as it was.
//
// The controls carry the object names "SEARCH", "OK" and "CANCEL".
class SearchValueWindow : public QDialog
{
    Q_OBJECT
public:
    static constexpr int TextLength = 32;

    // text: what the entry starts with (the note window's last search).
    explicit SearchValueWindow(const QString& text, QWidget* parent = nullptr);

    // The text typed, as the entry holds it.
    QString text() const;

    QLineEdit* entry() const { return m_entry; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void updateOk();

    QLineEdit* m_entry;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// Runs the window modal to parent. True when completed with OK; `text` then
// holds what was typed. Cancelled, `text` is left as it was.
bool SearchValue(QString& text, QWidget* parent);

} // namespace pinwell::notes
