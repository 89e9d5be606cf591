#pragma once

#include "core/Tables.h"

#include <QDialog>
#include <QString>
#include <vector>

class QPushButton;
class QTreeWidget;

// The address book: the other users notes can be sent to, kept, exported
// and imported.
namespace pinwell::net {

// Runs the address book modally over `parent` (may be null).
void runConnectionBrowse(QWidget* parent);

// Object names: "LIST", "INSERT", "CHANGE", "DELETE", "IMPORT", "EXPORT",
// "CLOSE".
class ConnectionBrowse : public QDialog
{
    Q_OBJECT
public:
    explicit ConnectionBrowse(QString dataDirectory, QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_list; }
    // The entries as listed, in name and location order.
    const std::vector<Sticky4>& entries() const { return m_entries; }

    // What the buttons do.
    void insertEntry();
    void changeEntry();
    void deleteEntry();
    void exportBook();
    void importBook();

    // Reads the book again, keeping the entry with this name and location
    // selected when it is still there.
    void reload(const Sticky4* select = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    const Sticky4* current() const;

    QString m_dataDirectory;
    QTreeWidget* m_list = nullptr;
    std::vector<Sticky4> m_entries;
};

} // namespace pinwell::net
