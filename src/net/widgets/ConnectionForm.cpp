/*
 * Builds the form that inserts, changes or views one address-book entry, and the delete that needs
 * no form. runConnectionForm sends Delete to deleteEntry, which asks Yes or No, finds the entry by
 * name and location and removes it; the other requests open the form. The constructor fills the
 * fields from the entry except for Insert, and pressOk checks the port, then adds a record for
 * Insert, or for Change finds the stored record by the key m_entry was read with and puts the
 * edited one in its place. A duplicate key or store error keeps the form open; an entry gone from
 * the book closes it with reject.
 */
#include "net/widgets/ConnectionForm.h"

#include "core/ProgramState.h"
#include "net/AddressBook.h"
#include "platform/Dialogs.h"
#include "platform/store/Blanks.h"
#include "platform/store/StoreError.h"
#include "platform/widgets/DialogUnits.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pinwell::net {

namespace {

// The language table's text, or the design text when the table is missing.
QString text(int message, const char* design)
{
    const QString t = Translate(message);
    return t.trimmed().isEmpty() ? QString::fromUtf8(design) : t;
}

platform::Dialogs& dialogs()
{
    return platform::Dialogs::instance();
}

// The form's warnings, titled with the address book's name, with only an OK button.
void tell(const QString& message)
{
    dialogs().messageBox(message, text(251, "Address Book"), platform::Dialogs::Icon::Exclamation,
                         platform::Dialogs::Ok, platform::Dialogs::Ok);
}

// Store failures go to the program's general error window with the store's text for the code.
void reportStoreError(const QString& what, int rc)
{
    dialogs().generalError(what, store::storeErrorText(rc), QStringLiteral("Pinwell"));
}

const QString GoneText = QStringLiteral(
    "This entry is no longer in the address book: it was deleted or changed elsewhere.");

// Positions `book` on the entry with the key of `entry`.
int findEntry(Sticky4Table& book, const Sticky4& entry)
{
    // clear() empties the record so only the two key fields reach get(); on success book.rec holds
    // the whole stored record, which pressOk reads MISC from.
    book.clear();
    book.rec.CONNECTIONNAME = entry.CONNECTIONNAME;
    book.rec.LOCATION = entry.LOCATION;
    return book.get(Sticky4::MAIN_KEY);
}

bool deleteEntry(const QString& dataDirectory, const Sticky4& entry)
{
    // No is the default button, so Enter alone does not delete.
    const int answer =
        dialogs().messageBox(text(11, "Are you sure you want to delete this item?"),
                             text(12, "Confirm Delete"), platform::Dialogs::Icon::Question,
                             platform::Dialogs::Yes | platform::Dialogs::No, platform::Dialogs::No);
    if (answer != platform::Dialogs::Yes)
        return false;
    Sticky4Table book(dataDirectory);
    int rc = book.open();
    if (rc == store::NoError)
        rc = findEntry(book, entry);
    // An entry already gone is told as such, not as a store error, and false keeps the browser
    // from reselecting as after a deletion.
    if (rc == store::RecordNotFound) {
        tell(GoneText);
        return false;
    }
    // remove() acts on the record findEntry just read.
    if (rc == store::NoError)
        rc = book.remove();
    if (rc != store::NoError) {
        reportStoreError(QStringLiteral("The entry could not be deleted."), rc);
        return false;
    }
    return true;
}

QLineEdit* entryField(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
    return e;
}

} // namespace

// Delete never builds a form; the other requests count as done only when the form closes through
// accept.
bool runConnectionForm(QWidget* parent, ConnectionRequest request, const QString& dataDirectory,
                       const Sticky4& entry)
{
    if (request == ConnectionRequest::Delete)
        return deleteEntry(dataDirectory, entry);
    ConnectionForm form(request, dataDirectory, entry, parent);
    return form.exec() == QDialog::Accepted;
}

ConnectionForm::ConnectionForm(ConnectionRequest request, QString dataDirectory,
                               const Sticky4& entry, QWidget* parent)
    : QDialog(parent), m_request(request), m_dataDirectory(std::move(dataDirectory)), m_entry(entry)
{
    setObjectName(QStringLiteral("ConnectionForm"));
    switch (request) {
    case ConnectionRequest::Insert:
        setWindowTitle(QStringLiteral("New Address Book Entry"));
        break;
    case ConnectionRequest::Change:
    case ConnectionRequest::Delete:
        setWindowTitle(QStringLiteral("Change Address Book Entry"));
        break;
    case ConnectionRequest::View:
        setWindowTitle(QStringLiteral("View Record"));
        break;
    }

    m_name = entryField(this, "NAME", 64);
    m_location = new QComboBox(this);
    m_location->setObjectName(QStringLiteral("LOCATION"));
    m_location->setEditable(true);
    // The location offers three names but takes any text up to 20 characters; NoInsert keeps typed
    // text out of the drop-down list.
    m_location->addItems(
        {QStringLiteral("Home"), QStringLiteral("Work"), QStringLiteral("Laptop")});
    m_location->lineEdit()->setMaxLength(20);
    m_location->setInsertPolicy(QComboBox::NoInsert);
    m_fullName = entryField(this, "FULLNAME", 64);
    m_address = entryField(this, "ADDRESS", 32);
    m_port = entryField(this, "PORT", 7);
    m_password = entryField(this, "PASSWORD", 30);

    auto* group = new QGroupBox(text(251, "Address Book"), this);
    auto* fields = new QFormLayout(group);
    // Each label gets its field as buddy, so the label's mnemonic focuses the field; plain text
    // format keeps a translated text from being read as rich text.
    const auto row = [&](int message, const char* design, QWidget* field) {
        auto* label = new QLabel(text(message, design) + QLatin1Char(':'), group);
        label->setTextFormat(Qt::PlainText);
        label->setBuddy(field);
        fields->addRow(label, field);
    };
    row(252, "Nick Name", m_name);
    row(253, "Location", m_location);
    row(254, "Full Name", m_fullName);
    row(255, "Network Address", m_address);
    row(256, "Port", m_port);
    row(257, "Password", m_password);

    m_ok = new QPushButton(text(4, "OK"), this);
    m_ok->setObjectName(QStringLiteral("OK"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(text(5, "Cancel"), this);
    cancel->setObjectName(QStringLiteral("CANCEL"));
    cancel->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &ConnectionForm::pressOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    const platform::DialogUnits units(font());
    m_name->setMinimumWidth(units.x(140));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    // A fixed-size layout makes the window exactly as big as its contents, and it cannot be
    // resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (request == ConnectionRequest::Insert) {
        // For Insert the given entry is dropped, so the new record, MISC included, starts from a
        // default Sticky4.
        m_entry = Sticky4{};
        m_location->setEditText(QStringLiteral("Home"));
    } else {
        m_name->setText(store::rightTrimmed(entry.CONNECTIONNAME));
        m_location->setEditText(store::rightTrimmed(entry.LOCATION));
        m_fullName->setText(store::rightTrimmed(entry.FULLNAME));
        m_address->setText(store::rightTrimmed(entry.IPADDRESS));
        m_port->setText(portText(entry.IPPORT));
        m_password->setText(store::rightTrimmed(entry.IPPASSWORD));
    }
    if (request == ConnectionRequest::View) {
        // View shows the same form read-only; the location box is disabled, since choosing from
        // its list would still change the text.
        for (QLineEdit* e : {m_name, m_fullName, m_address, m_port, m_password})
            e->setReadOnly(true);
        m_location->setEnabled(false);
    }
    m_name->setFocus();
}

void ConnectionForm::pressOk()
{
    if (m_request == ConnectionRequest::View) {
        accept();
        return;
    }
    // Checked before anything is written, so a bad port leaves the book untouched and the port
    // text selected for retyping.
    const std::optional<qint16> port = parsePort(m_port->text());
    if (!port) {
        tell(QStringLiteral("The port must be a number from 0 to 65535 (0 for the usual port)."));
        m_port->selectAll();
        m_port->setFocus();
        return;
    }
    Sticky4 edited = m_entry; // MISC is not on the form and stays as it is
    edited.CONNECTIONNAME = store::rightTrimmed(m_name->text());
    edited.LOCATION = store::rightTrimmed(m_location->currentText());
    edited.FULLNAME = store::rightTrimmed(m_fullName->text());
    // The address is trimmed at both ends, the other texts only on the right.
    edited.IPADDRESS = m_address->text().trimmed();
    edited.IPPORT = *port;
    edited.IPPASSWORD = store::rightTrimmed(m_password->text());

    Sticky4Table book(m_dataDirectory);
    int rc = book.open();
    // Change looks the record up by the key as it was read, not as edited, so a renamed entry
    // still finds its old record; put then writes the edited record, new key included, in its
    // place.
    if (rc == store::NoError && m_request == ConnectionRequest::Change) {
        rc = findEntry(book, m_entry);
        if (rc == store::RecordNotFound) {
            tell(GoneText);
            reject();
            return;
        }
        if (rc == store::NoError) {
            // MISC comes from the stored record, not from m_entry, so a change made to it
            // elsewhere since the form opened is kept.
            edited.MISC = book.rec.MISC;
            book.rec = edited;
            rc = book.put();
        }
    } else if (rc == store::NoError) {
        book.rec = edited;
        rc = book.add();
    }
    // Nothing was written; the form stays open with focus on the name so the user can pick another
    // name or location.
    if (rc == store::DuplicateKey) {
        tell(QStringLiteral("The address book has an entry named \"%1\" at \"%2\" already.|"
                            "Please choose another name or location.")
                 .arg(edited.CONNECTIONNAME, edited.LOCATION));
        m_name->setFocus();
        return;
    }
    if (rc != store::NoError) {
        reportStoreError(QStringLiteral("The entry could not be saved."), rc);
        return;
    }
    m_entry = edited;
    accept();
}

} // namespace pinwell::net
