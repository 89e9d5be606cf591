/*
 * Shows the address book as a two-column list of nick names and locations, with buttons that add,
 * change, delete, import and export entries. Each action that may change the stored book ends in
 * reload(), which reads the whole Sticky4 table again in main-key order into m_entries and
 * rebuilds the list, one item per entry, so list row k is entry k of m_entries. current() relies
 * on that match to turn the selected row into an entry. Between reads, an entry is found again by
 * sameKey: name and location compared without trailing blanks and without case.
 */
#include "net/widgets/ConnectionBrowse.h"

#include "core/ProgramState.h"
#include "net/AddressBook.h"
#include "net/widgets/ConnectionForm.h"
#include "platform/Dialogs.h"
#include "platform/store/Blanks.h"
#include "platform/store/StoreError.h"
#include "platform/widgets/DialogUnits.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pinwell::net {

namespace {

// The language table's text for `message`, or the built-in design text when the table gives an
// empty or blank string.
QString text(int message, const char* design)
{
    const QString t = Translate(message);
    return t.trimmed().isEmpty() ? QString::fromUtf8(design) : t;
}

platform::Dialogs& dialogs()
{
    return platform::Dialogs::instance();
}

// Only the name and the location are compared, each right-trimmed and ignoring case; e.g. "Ann  "
// at "home" matches "ann" at "Home". Because no other field is looked at, a Sticky4 holding just a
// name and a location can find its stored row.
bool sameKey(const Sticky4& a, const Sticky4& b)
{
    return store::rightTrimmed(a.CONNECTIONNAME)
                   .compare(store::rightTrimmed(b.CONNECTIONNAME), Qt::CaseInsensitive) == 0 &&
           store::rightTrimmed(a.LOCATION)
                   .compare(store::rightTrimmed(b.LOCATION), Qt::CaseInsensitive) == 0;
}

} // namespace

// The data directory is read from the program state on each call; exec blocks until Close is
// pressed or the window is closed.
void runConnectionBrowse(QWidget* parent)
{
    ConnectionBrowse browse(ProgramState::instance().DataDirectory, parent);
    browse.exec();
}

ConnectionBrowse::ConnectionBrowse(QString dataDirectory, QWidget* parent)
    : QDialog(parent), m_dataDirectory(std::move(dataDirectory))
{
    setObjectName(QStringLiteral("ConnectionBrowse"));
    setWindowTitle(QStringLiteral("Pinwell - ") + text(251, "Address Book"));
    // Above every other window while it is open.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    // Sizes are in dialog units of the dialog's font, so the list grows with larger fonts: the
    // minimum width is the name column's 160 units, plus 80 for the location and 12 to spare.
    const platform::DialogUnits units(font());
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("LIST"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({text(252, "Nick Name"), text(253, "Location")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->header()->setStretchLastSection(true);
    m_list->setColumnWidth(0, units.x(160));
    m_list->setMinimumSize(units.x(160 + 80 + 12), units.y(120));
    // A double-click does the same as the Change button.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { changeEntry(); });

    // Builds each action button; autoDefault is off so a focused button does not become the
    // dialog's default, and the object name lets tests find it.
    const auto button = [this](const char* name, int message, const char* design,
                               void (ConnectionBrowse::*slot)()) {
        auto* b = new QPushButton(text(message, design), this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    QPushButton* insert = button("INSERT", 225, "&New", &ConnectionBrowse::insertEntry);
    QPushButton* change = button("CHANGE", 226, "&Change", &ConnectionBrowse::changeEntry);
    QPushButton* remove = button("DELETE", 227, "&Delete", &ConnectionBrowse::deleteEntry);
    QPushButton* import =
        button("IMPORT", 292, "Import Address Book", &ConnectionBrowse::importBook);
    QPushButton* exportButton =
        button("EXPORT", 293, "Export Address Book", &ConnectionBrowse::exportBook);
    auto* close = new QPushButton(text(78, "Close"), this);
    close->setObjectName(QStringLiteral("CLOSE"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* edits = new QHBoxLayout;
    edits->addWidget(insert);
    edits->addWidget(change);
    edits->addWidget(remove);
    edits->addStretch(1);
    auto* files = new QHBoxLayout;
    files->addWidget(import);
    files->addWidget(exportButton);
    files->addStretch(1);
    files->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(edits);
    layout->addLayout(files);

    // Filled before it is shown; with nothing selected yet, reload picks the first row.
    reload();
    m_list->setFocus();
}

void ConnectionBrowse::reload(const Sticky4* select)
{
    // The key to keep is copied before the clear below, because current() points into m_entries.
    // It is the entry asked for, else the one selected now; with neither, keepOne is false and the
    // empty record is never compared.
    const Sticky4 keep = select ? *select : (current() ? *current() : Sticky4{});
    const bool keepOne = select || current();
    m_entries.clear();
    m_list->clear();
    Sticky4Table book(m_dataDirectory);
    int rc = book.open();
    if (rc == store::NoError)
        rc = book.setToStart(Sticky4::MAIN_KEY);
    // Reaching the end makes next() return NoMoreRecords, the one normal way out; any other code,
    // including a failed open or setToStart, is reported. Entries read before a failure stay
    // listed.
    while (rc == store::NoError && (rc = book.next()) == store::NoError)
        m_entries.push_back(book.rec);
    if (rc != store::NoMoreRecords)
        dialogs().generalError(QStringLiteral("The address book could not be read."),
                               store::storeErrorText(rc), QStringLiteral("Pinwell"));
    QTreeWidgetItem* chosen = nullptr;
    for (const Sticky4& e : m_entries) {
        auto* item = new QTreeWidgetItem(
            m_list, {store::rightTrimmed(e.CONNECTIONNAME), store::rightTrimmed(e.LOCATION)});
        // Only the first matching row is taken.
        if (keepOne && !chosen && sameKey(e, keep))
            chosen = item;
    }
    // When the kept entry is gone, or none was asked for, the first row is selected; an empty book
    // leaves chosen null and so no current item.
    if (!chosen && m_list->topLevelItemCount() > 0)
        chosen = m_list->topLevelItem(0);
    m_list->setCurrentItem(chosen);
}

const Sticky4* ConnectionBrowse::current() const
{
    // The current item's row, or -1 without one; the bounds check keeps the index inside
    // m_entries. The pointer stays valid only until the next reload clears m_entries.
    const int row = m_list ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    return row >= 0 && row < int(m_entries.size()) ? &m_entries[size_t(row)] : nullptr;
}

void ConnectionBrowse::insertEntry()
{
    // The form writes the new entry itself; on OK only its name and location are read back, which
    // is enough for sameKey to select the new row.
    ConnectionForm form(ConnectionRequest::Insert, m_dataDirectory, {}, this);
    if (form.exec() != QDialog::Accepted)
        return;
    Sticky4 added;
    added.CONNECTIONNAME = form.nameEntry()->text();
    added.LOCATION = form.locationEntry()->currentText();
    reload(&added);
}

void ConnectionBrowse::changeEntry()
{
    const Sticky4* entry = current();
    if (!entry)
        return;
    ConnectionForm form(ConnectionRequest::Change, m_dataDirectory, *entry, this);
    // Reloaded on Cancel too: the form rejects when it finds the entry gone, and the list should
    // then show the book as it is now.
    if (form.exec() != QDialog::Accepted) {
        reload();
        return;
    }
    Sticky4 changed;
    changed.CONNECTIONNAME = form.nameEntry()->text();
    changed.LOCATION = form.locationEntry()->currentText();
    reload(&changed);
}

void ConnectionBrowse::deleteEntry()
{
    const Sticky4* entry = current();
    if (!entry)
        return;
    // The row is taken before the delete so the selection stays in place: deleting index 2 of five
    // selects the entry that moved up to index 2; deleting index 4, the last, selects index 3.
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    // runConnectionForm asks for confirmation and deletes; it returns false on No or on a failure,
    // when the list is left as it is.
    if (!runConnectionForm(this, ConnectionRequest::Delete, m_dataDirectory, *entry))
        return;
    reload();
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(
            m_list->topLevelItem(std::min(row, m_list->topLevelItemCount() - 1)));
}

void ConnectionBrowse::exportBook()
{
    platform::Dialogs::FileRequest request;
    request.title = text(293, "Export Address Book");
    request.filters = {{text(293, "Export Address Book"), QStringLiteral("*.PWL")}};
    const QString chosen = dialogs().saveFileName(request);
    if (chosen.isEmpty())
        return;
    // The messages below name this returned path rather than the typed one.
    const QString path = exportFileName(chosen);
    QString error;
    if (!exportAddressBook(m_dataDirectory, path, &error)) {
        dialogs().messageBox(QStringLiteral("The address book could not be exported.||") + path +
                                 QLatin1Char('|') + error,
                             request.title, platform::Dialogs::Icon::Exclamation,
                             platform::Dialogs::Ok, platform::Dialogs::Ok);
        return;
    }
    dialogs().messageBox(QStringLiteral("Export completed successfully.||") +
                             text(174, "File Name") + QStringLiteral(": ") + path,
                         request.title, platform::Dialogs::Icon::Information, platform::Dialogs::Ok,
                         platform::Dialogs::Ok);
}

void ConnectionBrowse::importBook()
{
    platform::Dialogs::FileRequest request;
    request.title = text(292, "Import Address Book");
    request.filters = {{text(292, "Import Address Book"), QStringLiteral("*.PWL")}};
    const QString path = dialogs().openFileName(request);
    if (path.isEmpty())
        return;
    // On failure the message gives the file, the reason and, when line is above zero, the line and
    // column.
    const ImportResult result = importAddressBook(m_dataDirectory, path);
    if (!result.ok) {
        QString where;
        if (result.error.line > 0)
            where = QStringLiteral("|Line %1, column %2.")
                        .arg(result.error.line)
                        .arg(result.error.column);
        dialogs().messageBox(QStringLiteral("The file could not be imported; nothing was "
                                            "added.||") +
                                 path + QLatin1Char('|') + result.error.text + where,
                             request.title, platform::Dialogs::Icon::Exclamation,
                             platform::Dialogs::Ok, platform::Dialogs::Ok);
    }
    // Reloaded after a failure as well, so the list matches the stored book whatever happened.
    reload();
}

void ConnectionBrowse::changeEvent(QEvent* event)
{
    // Brought to the top again whenever it becomes the active window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        raise();
    // Passed on after raising so QDialog's own activation handling still runs.
    QDialog::changeEvent(event);
}

} // namespace pinwell::net
