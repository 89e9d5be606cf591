/*
 * Moves address book records (Sticky4) to and from an XML document with a Pinwell root, a
 * Connections list and one Connection element per record holding one child element per field.
 * writeAddressBookDocument and readAddressBookDocument convert between records and bytes;
 * exportAddressBook reads every record of the Sticky4Table and writes the document through
 * QSaveFile, and importAddressBook reads a size-limited file, parses all of it, then adds the rows
 * in one store batch that is kept only if no add fails except as a duplicate. Element names are
 * matched without regard to case.
 */
#include "net/AddressBook.h"

#include "net/NoteMessage.h"
#include "platform/store/Blanks.h"
#include "platform/store/Utf8Cut.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace pinwell::net {

namespace {

constexpr char RootName[] = "Pinwell";
constexpr char ListName[] = "Connections";
constexpr char EntryName[] = "Connection";
constexpr char PortName[] = "IPPORT";

// Ties an element name to a QString member of Sticky4 through a pointer to member, with the most
// characters kept on import.
struct TextField
{
    const char* name;
    int size;
    QString Sticky4::*member;
};

// The writer takes these by position and puts IPPORT between IPADDRESS and IPPASSWORD; the reader
// matches by name, so element order does not matter on import.
const TextField textFields[] = {
    {"CONNECTIONNAME", 64, &Sticky4::CONNECTIONNAME},
    {"LOCATION", 20, &Sticky4::LOCATION},
    {"FULLNAME", 64, &Sticky4::FULLNAME},
    {"IPADDRESS", 32, &Sticky4::IPADDRESS},
    {"IPPASSWORD", 30, &Sticky4::IPPASSWORD},
    {"MISC", 200, &Sticky4::MISC},
};

bool named(QStringView name, const char* expected)
{
    return name.compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
}

// Returns false so callers can write return fail(...); the reader's line and column point at where
// reading stopped.
bool fail(AddressBookReadError* error, const QXmlStreamReader& r, const QString& text)
{
    if (error)
        *error = {text, r.lineNumber(), r.columnNumber()};
    return false;
}

} // namespace

std::optional<qint16> parsePort(const QString& text)
{
    // Blank text gives port 0. Values above 32767 are kept as negative qint16 through the quint16
    // cast: 65535 becomes -1, and portText turns -1 back into 65535.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return qint16(0);
    bool ok = false;
    const int port = t.toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        return std::nullopt;
    return qint16(quint16(port));
}

QString portText(qint16 port)
{
    return QString::number(quint16(port));
}

QString exportFileName(const QString& chosen)
{
    // The test is case-insensitive and anywhere in the name: "book.pwl" stays as it is, "book"
    // becomes "book.PWL".
    if (chosen.toUpper().contains(QLatin1String(".PWL")))
        return chosen;
    return chosen + QStringLiteral(".PWL");
}

QByteArray writeAddressBookDocument(const std::vector<Sticky4>& records)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QLatin1String(RootName));
    w.writeStartElement(QLatin1String(ListName));
    for (const Sticky4& r : records) {
        w.writeStartElement(QLatin1String(EntryName));
        // Each text field is right-trimmed and passed through xmlSafe before it is written.
        const auto text = [&](const TextField& f) {
            w.writeTextElement(QLatin1String(f.name), xmlSafe(store::rightTrimmed(r.*f.member)));
        };
        text(textFields[0]);
        text(textFields[1]);
        text(textFields[2]);
        text(textFields[3]);
        w.writeTextElement(QLatin1String(PortName), portText(r.IPPORT));
        text(textFields[4]);
        text(textFields[5]);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool readAddressBookDocument(const QByteArray& document, std::vector<Sticky4>& out,
                             AddressBookReadError* error)
{
    // Rows collect in a local vector moved into out only on success, so any failure leaves out
    // empty.
    out.clear();
    std::vector<Sticky4> rows;
    QXmlStreamReader r(document);
    QStringList path;
    QString value;
    Sticky4 row;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        // A document type or entity reference rejects the whole file before any entity text can be
        // read into a record.
        case QXmlStreamReader::DTD:
            return fail(error, r, QStringLiteral("The file declares a document type."));
        case QXmlStreamReader::EntityReference:
            return fail(error, r, QStringLiteral("The file refers to an entity."));
        case QXmlStreamReader::StartElement:
            if (path.isEmpty() && !named(r.name(), RootName))
                return fail(error, r, QStringLiteral("The file is not an address book."));
            // Depth is capped at root, list, entry and field; an element below a field fails the
            // read.
            if (path.size() >= 4)
                return fail(error, r, QStringLiteral("The file nests elements too deep."));
            path << r.name().toString();
            // Cleared at every start tag, so the value holds only the text of the innermost field.
            value.clear();
            if (path.size() == 3 && named(path.at(1), ListName) && named(path.at(2), EntryName))
                row = Sticky4{};
            break;
        case QXmlStreamReader::Characters:
            // Only text directly inside a field (depth 4) is collected.
            if (path.size() == 4)
                value += r.text();
            break;
        case QXmlStreamReader::EndElement: {
            // After popping, path holds the ancestors: ending IPPORT leaves Pinwell, Connections,
            // Connection (size 3, a field of an entry); ending Connection leaves size 2 with name
            // Connection (the entry itself).
            const QString name = path.isEmpty() ? QString() : path.takeLast();
            const bool inEntry =
                path.size() >= 2 && named(path.at(1), ListName) &&
                (path.size() == 2 ? named(name, EntryName) : named(path.at(2), EntryName));
            if (inEntry && path.size() == 3) {
                if (named(name, PortName)) {
                    const std::optional<qint16> port = parsePort(value);
                    // One bad port fails the whole import, naming the trimmed text.
                    if (!port)
                        return fail(error, r,
                                    QStringLiteral("The port %1 is not one from 0 to 65535.")
                                        .arg(value.trimmed()));
                    row.IPPORT = *port;
                }
                // Unknown field names are ignored; text is cut to the field's size in characters
                // then right-trimmed, and a field given twice keeps the last value.
                for (const TextField& f : textFields)
                    if (named(name, f.name))
                        row.*f.member = store::rightTrimmed(store::cutToCharacters(value, f.size));
            } else if (inEntry && path.size() == 2) {
                // The entry is kept at its end tag; entries outside a Connections list are not
                // collected.
                rows.push_back(row);
            }
            value.clear();
            break;
        }
        default:
            break;
        }
    }
    // Malformed XML reported by the reader fails the read even though the loop reached its end.
    if (r.hasError())
        return fail(error, r, r.errorString());
    out = std::move(rows);
    return true;
}

bool exportAddressBook(const QString& dataDirectory, const QString& path, QString* error)
{
    std::vector<Sticky4> records;
    Sticky4Table book(dataDirectory);
    // The read loop ends normally with NoMoreRecords; any other code, including one from open or
    // setPhysical, is reported and nothing is written.
    int rc = book.open();
    if (rc == store::NoError)
        rc = book.setPhysical();
    while (rc == store::NoError && (rc = book.next()) == store::NoError)
        records.push_back(book.rec);
    if (rc != store::NoMoreRecords) {
        if (error)
            *error = store::storeErrorText(rc);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The passwords are in it: the owner's alone.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // QSaveFile writes to a temporary file and replaces the file at path only on commit, so a
    // failed export leaves an earlier file there unchanged.
    file.write(writeAddressBookDocument(records));
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

ImportResult importAddressBook(const QString& dataDirectory, const QString& path)
{
    ImportResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error.text = file.errorString();
        return result;
    }
    // The size is checked up front and again on the bytes read, capped at one byte over the limit;
    // a file of exactly MaxAddressBookFileBytes is accepted.
    if (file.size() > MaxAddressBookFileBytes) {
        result.error.text = QStringLiteral("The file is larger than an address book can be.");
        return result;
    }
    const QByteArray bytes = file.read(MaxAddressBookFileBytes + 1);
    if (bytes.size() > MaxAddressBookFileBytes) {
        result.error.text = QStringLiteral("The file is larger than an address book can be.");
        return result;
    }
    std::vector<Sticky4> rows;
    // The whole document is parsed before the store is opened, so a bad file adds nothing.
    if (!readAddressBookDocument(bytes, rows, &result.error))
        return result;

    Sticky4Table book(dataDirectory);
    int rc = book.open();
    if (rc == store::NoError)
        rc = book.handle().beginBatch();
    if (rc != store::NoError) {
        result.error.text = store::storeErrorText(rc);
        return result;
    }
    for (const Sticky4& row : rows) {
        book.rec = row;
        rc = book.add();
        // A record whose key is already there is counted and skipped without failing the import;
        // rc is reset so the loop and the final check go on.
        if (rc == store::DuplicateKey) {
            ++result.duplicates;
            rc = store::NoError;
            continue;
        }
        if (rc != store::NoError)
            break;
        ++result.added;
    }
    if (rc == store::NoError) {
        // A commit that fails is rolled back by the store.
        rc = book.handle().flush();
    } else {
        // The entries added before the failure go too: all or nothing.
        book.handle().discardBatch();
    }
    if (rc != store::NoError) {
        // Nothing was kept, so both counts go back to 0 for flush failures as well as add
        // failures.
        result.added = 0;
        result.duplicates = 0;
        result.error.text = store::storeErrorText(rc);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace pinwell::net
