#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace pinwell {
struct Sticky;
}

namespace pinwell::notes {

// Asks for the password of a protected note before its window opens. OK
// answers 1 when the typed text matches the note's password and 0 when it
// does not, and closes either way: there is no second try. Cancel (and Escape
// or the close box) answers 0. Hint shows the note's stored hint and leaves
// the window open.
//
// The controls carry the object names "TRYPASSWORD", "OK", "CANCEL",
// "PROMPT1", "STRING1" and "HINT"; the accessors below reach them directly.
class GetPasswordWindow : public QDialog
{
    Q_OBJECT
public:
    // Keeps a copy of the note's password and hint, not the record.
    explicit GetPasswordWindow(const Sticky& note, QWidget* parent = nullptr);

    QLineEdit* passwordEntry() const { return m_entry; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* hintButton() const { return m_hint; }
    QLabel* promptText() const { return m_prompt; }
    QLabel* passwordLabel() const { return m_label; }

    // What the buttons do.
    void tryPassword();
    void showHint();

private:
    QString m_password;
    QString m_hintText;
    QLineEdit* m_entry;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_hint;
    QLabel* m_prompt;
    QLabel* m_label;
};

// Asks for the password of a protected note without waiting for the answer.
// The window opens modal to `noteWindow` alone (the note window that is
// opening, placed but not shown yet) and centred on the screen that window
// will appear on; the program's other windows, its timers and hot keys go on
// meanwhile. `answered` is called once: with 1 when the right password was
// typed, else 0 (a wrong password, Cancel, Escape, the close box); the
// window then goes. A note window that goes first takes the prompt with it,
// and `answered` is not called.
GetPasswordWindow* GetPassword(const Sticky& note, QWidget& noteWindow,
                               std::function<void(int)> answered);

} // namespace pinwell::notes
