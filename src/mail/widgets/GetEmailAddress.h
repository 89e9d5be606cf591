#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

namespace pinwell::mail {

// Asks for the address a note is mailed to, offering the last ten
// addresses. OK remembers the address as the latest; Clear List forgets them
// all and the window stays open.
//
// Object names: "USEEMAIL", "OK", "CANCEL", "CLEARLIST".
class GetEmailAddressWindow : public QDialog
{
    Q_OBJECT
public:
    explicit GetEmailAddressWindow(QWidget* parent = nullptr);

    QComboBox* addressBox() const { return m_address; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* clearButton() const { return m_clear; }
    // The address typed or chosen, trimmed.
    QString address() const;

    void clearList();
    void done(int result) override;

private:
    QComboBox* m_address;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_clear;
};

// Runs the window modal to `parent`; the address, blank when cancelled.
QString GetEmailAddress(QWidget* parent);

} // namespace pinwell::mail
