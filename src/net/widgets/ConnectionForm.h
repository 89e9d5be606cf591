#pragma once

#include "core/Tables.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;

// The form for one address-book entry.
namespace pinwell::net {

enum class ConnectionRequest { Insert, Change, Delete, View };

// Runs the form modally over `parent` for `entry` (the entry's name and
// location find it; ignored for Insert). Delete shows no form: it asks
// first, then deletes. True when the request was completed. Store errors
// and a name and location the book holds already are told to the user.
bool runConnectionForm(QWidget* parent, ConnectionRequest request, const QString& dataDirectory,
                       const Sticky4& entry = {});

// The form itself (runConnectionForm builds and runs it; tests reach the
// controls). Object names: "NAME", "LOCATION", "FULLNAME", "ADDRESS", "PORT",
// "PASSWORD", "OK", "CANCEL".
class ConnectionForm : public QDialog
{
    Q_OBJECT
public:
    ConnectionForm(ConnectionRequest request, QString dataDirectory, const Sticky4& entry,
                   QWidget* parent = nullptr);

    QLineEdit* nameEntry() const { return m_name; }
    QComboBox* locationEntry() const { return m_location; }
    QLineEdit* fullNameEntry() const { return m_fullName; }
    QLineEdit* addressEntry() const { return m_address; }
    QLineEdit* portEntry() const { return m_port; }
    QLineEdit* passwordEntry() const { return m_password; }
    QPushButton* okButton() const { return m_ok; }

    // OK: checks the port and writes the entry; the form stays open when
    // that fails.
    void pressOk();

private:
    ConnectionRequest m_request;
    QString m_dataDirectory;
    Sticky4 m_entry; // as read: its key finds it again, its MISC is kept
    QLineEdit* m_name = nullptr;
    QComboBox* m_location = nullptr;
    QLineEdit* m_fullName = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace pinwell::net
