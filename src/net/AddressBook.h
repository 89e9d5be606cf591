#pragma once

#include "core/Tables.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// The address book's records and its export file: every entry as one
// "Connection" element under "Pinwell" / "Connections", one child element a
// field.
namespace pinwell::net {

inline constexpr qint64 MaxAddressBookFileBytes = 1024 * 1024;

// A port as typed or read from a file: a whole number from 0 to 65535, kept
// as its 16 bits in the record's signed field. Nothing for anything else.
std::optional<qint16> parsePort(const QString& text);
// The port as shown: the 16 bits as an unsigned number.
QString portText(qint16 port);

// The name an export is written to: ".PWL" is added unless the name already
// holds it in some letter case.
QString exportFileName(const QString& chosen);

// The export document of these records.
QByteArray writeAddressBookDocument(const std::vector<Sticky4>& records);

struct AddressBookReadError
{
    QString text;
    qint64 line = 0;
    qint64 column = 0;
};
// The records of an export document; false, with where and why, for a
// document that is not one (not XML, another root, a DOCTYPE, a cut file, a
// port outside 0-65535). Texts are cut to their fields' sizes.
bool readAddressBookDocument(const QByteArray& document, std::vector<Sticky4>& out,
                             AddressBookReadError* error = nullptr);

// Every record in stored order to the file, which is replaced whole or not
// at all and readable by its owner only (it holds passwords). False with the
// reason when it could not be written.
bool exportAddressBook(const QString& dataDirectory, const QString& path, QString* error);

struct ImportResult
{
    bool ok = false;
    AddressBookReadError error; // when not ok
    int added = 0;
    int duplicates = 0; // entries already in the book (name and location), left out
};
// Reads the whole file first: a file that is not a whole export (or larger
// than MaxAddressBookFileBytes) adds nothing. Then adds its entries in one
// transaction: when the store fails on any of them, none is added.
ImportResult importAddressBook(const QString& dataDirectory, const QString& path);

} // namespace pinwell::net
