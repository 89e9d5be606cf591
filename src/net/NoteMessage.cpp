/*
 * Converts a note record to and from the XML message that copies of the program send each other,
 * and collects and deciphers the hex text a receiver reads. writeNoteDocument walks wireFields in
 * order: number fields go out as decimals, and text fields go out trimmed and reduced to what XML
 * can carry. readNoteDocument walks the reader's tokens, refuses documents outside the expected
 * shape, sorts element text by its depth, and then fits every value to its field. The stored note
 * text goes out through wireNoteText and comes in through receivedNoteText. IncomingMessage
 * gathers hex until its last block deciphers to end in NUL, and only then yields the document.
 */
#include "net/NoteMessage.h"

#include "core/NoteFileName.h"
#include "core/NoteText.h"
#include "net/CipherText.h"
#include "platform/StdDate.h"
#include "platform/store/Blanks.h"
#include "platform/store/Utf8Cut.h"

#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <array>
#include <cstring>
#include <functional>

namespace pinwell::net {

namespace {

// readNoteDocument matches this name case-insensitively, and it does the same for NoteName and
// every field name.
constexpr char RootName[] = "pinwellSend";
constexpr char NoteName[] = "Note";

// The tab markers of the stored text are bytes that UTF-8 never uses; on the
// wire they are the characters of the same numbers.
constexpr char TabStart1 = char(0xFC);
constexpr char TabStart2 = char(0xFB);
constexpr char TabEnd = char(0xFD);
// storedNoteText turns WireTabStart1 back into a marker byte only when WireTabStart2 follows it,
// and turns WireTabEnd back only after such a pair; elsewhere these stay ordinary characters,
// written as UTF-8.
constexpr char16_t WireTabStart1 = 0xFC;
constexpr char16_t WireTabStart2 = 0xFB;
constexpr char16_t WireTabEnd = 0xFD;
// The attachment's search mark travels as the character of its stored byte.
constexpr char16_t WireSearchMark = 0xFE;
// Both directions swap only FILENAME's character at this index, between
// notes::AttachmentSearchMark and WireSearchMark, and only when the trimmed value is longer than
// AttachmentStart.
constexpr int AttachmentStart = 24; // 0-based: characters 25-152 of FILENAME

// The number fields and the values they may hold; anything else is read as 0.
enum class Domain { Any, Date, Time, Colour, Flag, OpenRule };

// Any limits a value to 32 bits. Date and Time take 0 or whatever StdDate or StdTime accepts.
// Example: a USECOLOR received as 9 fails Colour and is set to 0, while 3 passes.
bool inDomain(Domain domain, qint64 v)
{
    switch (domain) {
    case Domain::Any:
        return v >= INT32_MIN && v <= INT32_MAX;
    case Domain::Date:
        return v == 0 || StdDate::isValid(v);
    case Domain::Time:
        return v == 0 || StdTime::isValid(v);
    case Domain::Colour:
        return v >= 1 && v <= 7;
    case Domain::Flag:
        return v == 0 || v == 1;
    case Domain::OpenRule:
        return v >= 0 && v <= 2;
    }
    return false;
}

// One field of the note record on the wire, in the order it is written.
struct WireField
{
    const char* name;
    // A size of 0 is how the writer and the reader tell a number field from a text field.
    int size;      // characters of a text field; 0 for a number
    Domain domain; // numbers only
    // Only text fields set this accessor; only number fields set get and set.
    std::function<QString&(Sticky&)> text;
    std::function<qint64(const Sticky&)> get;
    std::function<void(Sticky&, qint64)> set;
};

// The value is cast to N when set, and readNoteDocument only passes 0 or a value that inDomain has
// accepted.
template <class N> WireField number(const char* name, Domain d, N Sticky::*member)
{
    return {name,
            0,
            d,
            {},
            [member](const Sticky& s) { return qint64(s.*member); },
            [member](Sticky& s, qint64 v) { s.*member = static_cast<N>(v); }};
}

WireField text(const char* name, int size, QString Sticky::*member)
{
    return {name, size, Domain::Any, [member](Sticky& s) -> QString& { return s.*member; }, {}, {}};
}

// Built once, on first use. Its order is the written order, and its indexes match values and
// present in readNoteDocument.
const std::vector<WireField>& wireFields()
{
    static const std::vector<WireField> fields = {
        text("ENTRYPER", 3, &Sticky::ENTRYPER),
        number("ENTRYDATE", Domain::Date, &Sticky::ENTRYDATE),
        number("ENTRYTIME", Domain::Time, &Sticky::ENTRYTIME),
        number("WARNDATE", Domain::Date, &Sticky::WARNDATE),
        number("WARNTIME", Domain::Time, &Sticky::WARNTIME),
        number("CHANGEDATE", Domain::Date, &Sticky::CHANGEDATE),
        number("CHANGETIME", Domain::Time, &Sticky::CHANGETIME),
        number("USECOLOR", Domain::Colour, &Sticky::USECOLOR),
        text("SUBJECT", 25, &Sticky::SUBJECT),
        text("TITLEBAR", 35, &Sticky::TITLEBAR),
        number("FILED", Domain::Flag, &Sticky::FILED),
        text("FILENAME", 256, &Sticky::FILENAME),
        text("NAME", 40, &Sticky::NAME),
        text("STREET", 120, &Sticky::STREET),
        text("PHONE", 40, &Sticky::PHONE),
        text("PHONE2", 40, &Sticky::PHONE2),
        text("CELL", 40, &Sticky::CELL),
        text("EMAIL", 50, &Sticky::EMAIL),
        text("WEB", 50, &Sticky::WEB),
        text("STOREDID", 20, &Sticky::STOREDID),
        text("STOREDHINT", 20, &Sticky::STOREDHINT),
        number("SKIPONOPEN", Domain::OpenRule, &Sticky::SKIPONOPEN),
    };
    return fields;
}

bool allowedInXml(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Writes a text element; CR goes as a character reference, since a reader
// turns a literal CR LF into LF.
void writeText(QXmlStreamWriter& w, const char* name, const QString& value)
{
    w.writeStartElement(QLatin1String(name));
    // Stripping first means the writer is never handed a character that XML 1.0 cannot carry.
    const QString safe = xmlSafe(value);
    qsizetype from = 0;
    // Example: "a\rb" is written as "a", then &#13;, then "b"; each new search starts just after
    // the previous CR.
    for (qsizetype cr = safe.indexOf(QLatin1Char('\r')); cr >= 0;
         cr = safe.indexOf(QLatin1Char('\r'), from)) {
        if (cr > from)
            w.writeCharacters(safe.mid(from, cr - from));
        w.writeEntityReference(QStringLiteral("#13"));
        from = cr + 1;
    }
    // The from == 0 test also catches an empty value, so writeCharacters is still called for it; a
    // value ending in CR has nothing left after its last reference.
    if (from < safe.size() || from == 0)
        w.writeCharacters(safe.mid(from));
    w.writeEndElement();
}

// The stored note text as characters: UTF-8 between the marker bytes, each
// marker byte the character of its number.
QString wireNoteText(const QByteArray& stored)
{
    QString out;
    qsizetype from = 0;
    // The loop runs one step past the end with a pretend marker so that the last UTF-8 run is
    // flushed; the pretend marker itself is not added. Example: the bytes "ab", FC, "c" give "ab",
    // U+00FC, "c".
    for (qsizetype i = 0; i <= stored.size(); ++i) {
        const char b = i < stored.size() ? stored.at(i) : TabStart1;
        if (b != TabStart1 && b != TabStart2 && b != TabEnd)
            continue;
        out += QString::fromUtf8(stored.constData() + from, i - from);
        if (i < stored.size())
            out += QChar(char16_t(static_cast<unsigned char>(b)));
        from = i + 1;
    }
    return out;
}

// Back to the stored form: the start pair and the end of a tab name become
// marker bytes again, any other such character stays the letter it is. Line
// ends become CR LF whatever they were on the wire.
QByteArray storedNoteText(const QString& wire)
{
    QByteArray out;
    out.reserve(wire.size());
    bool inName = false;
    // Example: "x\ny" and "x\r\ny" both become x CR LF y, and a lone CR also becomes CR LF.
    for (qsizetype i = 0; i < wire.size(); ++i) {
        const QChar c = wire.at(i);
        if (c == QChar(WireTabStart1) && i + 1 < wire.size() &&
            wire.at(i + 1) == QChar(WireTabStart2)) {
            out += TabStart1;
            out += TabStart2;
            ++i;
            inName = true;
        } else if (c == QChar(WireTabEnd) && inName) {
            out += TabEnd;
            inName = false;
        } else if (c == QLatin1Char('\r')) {
            out += "\r\n";
            if (i + 1 < wire.size() && wire.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            out += "\r\n";
        } else if (c.isHighSurrogate() && i + 1 < wire.size() && wire.at(i + 1).isLowSurrogate()) {
            out += QString(wire.mid(i, 2)).toUtf8();
            ++i;
        } else {
            out += QString(c).toUtf8();
        }
    }
    return out;
}

// A received stored text: no sound header (a path someone else chose is never
// played here), at most the text limit, never cut inside a character.
QByteArray receivedNoteText(const QString& wire)
{
    QByteArray stored = storedNoteText(wire);
    // When splitSoundHeader removes nothing, the three opening bytes are dropped anyway, so they
    // never reach the stored text.
    if (stored.startsWith("![[")) {
        QString sound;
        const QByteArray rest = notes::splitSoundHeader(stored, &sound);
        stored = rest.size() < stored.size() ? rest : stored.mid(3);
    }
    // The text is cut to NoteTextLimit on whole characters, and then its trailing blanks are
    // removed.
    return store::rightTrimmed(store::cutCharacters(stored, NoteTextLimit));
}

QString fitted(const QString& value, int size)
{
    // The size counts characters. Example: a 30-character SUBJECT keeps its first 25, minus any
    // trailing blanks among them.
    return store::rightTrimmed(store::cutToCharacters(value, size));
}

bool declaresUtf8(const QStringView encoding)
{
    // An empty encoding means there is no declaration, or one that names no encoding; both are
    // read as UTF-8. Any other declared encoding skips the byte check.
    return encoding.isEmpty() ||
           encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 ||
           encoding.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0;
}

bool validUtf8(const QByteArray& bytes)
{
    // Stateless, so the whole document is judged in this one call and nothing carries over to a
    // later one.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes);
    return !decoder.hasError();
}

// Always returns false, so each check can read as return refuse(...).
bool refuse(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return false;
}

} // namespace

QString xmlSafe(const QString& in)
{
    QString out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar c = in.at(i);
        // A valid pair is copied whole, and a lone half fails the !isSurrogate test and is
        // dropped. Example: "a", U+0001, "b" becomes "ab".
        if (c.isHighSurrogate() && i + 1 < in.size() && in.at(i + 1).isLowSurrogate()) {
            out += c;
            out += in.at(++i);
        } else if (!c.isSurrogate() && allowedInXml(c.unicode())) {
            out += c;
        }
    }
    return out;
}

quint16 portOrDefault(int port)
{
    // Example: -25854, a port kept in a signed 16-bit field, gives 39682, while 0 and 65536 both
    // give DefaultPort.
    const auto bits = quint16(port & 0xFFFF);
    return bits == 0 ? DefaultPort : bits;
}

QByteArray writeNoteDocument(const Sticky& note, const QString& sendPassword,
                             const QString& senderName)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(false);
    w.writeStartDocument();
    w.writeStartElement(QLatin1String(RootName));
    w.writeStartElement(QLatin1String(NoteName));
    // This is a copy because the text accessors take a non-const Sticky.
    Sticky copy = note;
    for (const WireField& f : wireFields()) {
        if (f.size == 0) {
            w.writeTextElement(QLatin1String(f.name), QString::number(f.get(copy)));
            continue;
        }
        QString value = store::rightTrimmed(f.text(copy));
        if (std::strcmp(f.name, "FILENAME") == 0 && value.size() > AttachmentStart &&
            value.at(AttachmentStart) == QChar(notes::AttachmentSearchMark))
            value[AttachmentStart] = QChar(WireSearchMark);
        writeText(w, f.name, value);
    }
    w.writeEndElement();
    // The note text follows the Note element as its sibling under the root, not inside it.
    writeText(w, "NoteText", store::rightTrimmed(wireNoteText(note.NOTETEXT)));
    writeText(w, "SendPassword", store::rightTrimmed(sendPassword));
    writeText(w, "SenderName", store::rightTrimmed(senderName));
    // This writer always sends 1; the reader accepts any value from 0 to 255.
    w.writeTextElement(QStringLiteral("SendNow"), QStringLiteral("1"));
    w.writeEndElement();
    w.writeEndDocument();
    // The writer ends the document with a line end; the document ends at its
    // root's end tag.
    while (out.endsWith('\n'))
        out.chop(1);
    return out;
}

bool readNoteDocument(const QByteArray& document, NoteMessage& out, QString* why)
{
    // Resetting first means that on refusal, out holds defaults rather than parts of an earlier
    // message.
    out = NoteMessage{};
    QXmlStreamReader r(document);
    // Where each element's text goes: the note fields under "Note", the four
    // message elements under the root; anything else is skipped.
    QStringList path;
    QString field;
    bool collecting = false;
    int elements = 0;
    bool sawRoot = false;
    QString noteText, password, sender, sendNow;
    // Raw text for each wire field, indexed like wireFields(). A field that never arrives stays
    // empty and is read as empty text or as 0.
    std::vector<QString> values(wireFields().size());
    std::vector<bool> present(wireFields().size(), false);

    bool encodingChecked = false;
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType token = r.readNext();
        // The encoding is checked once, on the first token: it is the declared one when that token
        // is the declaration, and none otherwise.
        if (!encodingChecked) {
            // A document without a declaration is UTF-8 too.
            encodingChecked = true;
            const QString encoding = token == QXmlStreamReader::StartDocument
                                         ? r.documentEncoding().toString()
                                         : QString();
            if (declaresUtf8(encoding) && !validUtf8(document))
                return refuse(why, QStringLiteral("invalid UTF-8"));
        }
        switch (token) {
        case QXmlStreamReader::StartDocument:
            break;
        case QXmlStreamReader::DTD:
            // DTDs and unresolved entity references refuse the whole document; they are not
            // skipped.
            return refuse(why, QStringLiteral("a document type declaration"));
        case QXmlStreamReader::EntityReference:
            return refuse(why, QStringLiteral("an entity reference"));
        case QXmlStreamReader::StartElement: {
            // Every opened element counts toward the limit, the root included.
            if (++elements > MaxDocumentElements)
                return refuse(why, QStringLiteral("too many elements"));
            if (path.size() + 1 > MaxDocumentDepth)
                return refuse(why, QStringLiteral("elements nested too deep"));
            if (!r.attributes().isEmpty() || !r.namespaceDeclarations().isEmpty())
                return refuse(why, QStringLiteral("attributes"));
            const QString name = r.name().toString();
            if (path.isEmpty()) {
                // A second top-level element, or a root with any other name, is refused.
                if (sawRoot || name.compare(QLatin1String(RootName), Qt::CaseInsensitive) != 0)
                    return refuse(why, QStringLiteral("not a note message"));
                sawRoot = true;
            }
            path << name;
            field.clear();
            // Depth 2 is the root's children (the four message elements, or Note), and depth 3 is
            // the note fields. Starting any element throws away the text gathered for its parent,
            // so only leaf text is kept.
            collecting = path.size() == 3 || path.size() == 2;
            break;
        }
        case QXmlStreamReader::Characters:
            if (collecting)
                field += r.text();
            break;
        case QXmlStreamReader::EndElement: {
            const QString name = path.isEmpty() ? QString() : path.takeLast();
            // After takeLast, a path of size 2 with Note in second place means a field of Note has
            // just closed. A repeated field overwrites the earlier one, and unknown names are
            // ignored.
            if (collecting && path.size() == 2 &&
                path.at(1).compare(QLatin1String(NoteName), Qt::CaseInsensitive) == 0) {
                for (size_t i = 0; i < wireFields().size(); ++i)
                    if (name.compare(QLatin1String(wireFields()[i].name), Qt::CaseInsensitive) ==
                        0) {
                        values[i] = field;
                        present[i] = true;
                    }
            } else if (collecting && path.size() == 1) {
                const auto is = [&](const char* n) {
                    return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
                };
                if (is("NoteText"))
                    noteText = field;
                else if (is("SendPassword"))
                    password = field;
                else if (is("SenderName"))
                    sender = field;
                else if (is("SendNow"))
                    sendNow = field;
            }
            field.clear();
            collecting = false;
            break;
        }
        default: // comments and processing instructions say nothing here
            break;
        }
    }
    // Anything the reader itself rejects, such as a malformed or truncated document, is refused
    // here, after the loop.
    if (r.hasError())
        return refuse(why, r.errorString());
    if (!sawRoot)
        return refuse(why, QStringLiteral("no root element"));

    for (size_t i = 0; i < wireFields().size(); ++i) {
        const WireField& f = wireFields()[i];
        if (f.size > 0) {
            QString value = fitted(values[i], f.size);
            if (std::strcmp(f.name, "FILENAME") == 0 && value.size() > AttachmentStart &&
                value.at(AttachmentStart) == QChar(WireSearchMark))
                value[AttachmentStart] = QChar(notes::AttachmentSearchMark);
            f.text(out.note) = value;
            continue;
        }
        bool ok = false;
        // Example: " 3 " parses to 3, while "3a" fails to parse and becomes 0.
        const qint64 v = values[i].trimmed().toLongLong(&ok);
        f.set(out.note, ok && inDomain(f.domain, v) ? v : 0);
    }
    out.note.NOTETEXT = receivedNoteText(noteText);
    out.senderName = fitted(sender, 64);
    out.sendPassword = fitted(password, 35);
    bool ok = false;
    const int now = sendNow.trimmed().toInt(&ok);
    // Example: "1" gives 1, while "300" or "x" give 0.
    out.sendNow = ok && now >= 0 && now <= 255 ? now : 0;
    return true;
}

QByteArray encipherDocument(const QByteArray& document)
{
    // The size is checked before enciphering, so a document whose hex would not fit in the
    // receiver's MaxMessageBytes never goes out.
    if (document.size() > MaxDocumentBytes)
        return {};
    QByteArray text = document;
    if (!CipherText(kCipherEncipher, kCipherWorkBufferSize, text))
        return {};
    return text;
}

IncomingMessage::IncomingMessage()
{
    // The key length is the key string's byte count up to its NUL.
    m_cipher.SetKey(BlowfishCipher::kMessageKey, int(std::strlen(BlowfishCipher::kMessageKey)));
}

IncomingMessage::State IncomingMessage::add(const QByteArray& bytes)
{
    // Once the message is Complete or Refused, later input is ignored; an empty read changes
    // nothing.
    if (m_state != State::Incomplete || bytes.isEmpty())
        return m_state;
    // The size is checked before appending, so m_hex never grows past MaxMessageBytes.
    if (m_hex.size() + bytes.size() > MaxMessageBytes) {
        m_state = State::Refused;
        return m_state;
    }
    for (const char c : bytes)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            m_state = State::Refused;
            return m_state;
        }
    m_hex += bytes;
    // Only whole blocks can be tested. Because bytes is non-empty, m_hex then holds at least one
    // block.
    if (m_hex.size() % (2 * BlowfishCipher::kBlockBytes) == 0 && lastBlockEndsWithPadding())
        m_state = State::Complete;
    return m_state;
}

bool IncomingMessage::lastBlockEndsWithPadding() const
{
    constexpr int block = BlowfishCipher::kBlockBytes;
    // The last 2 * kBlockBytes hex characters make up one block.
    const char* hex = m_hex.constData() + m_hex.size() - 2 * block;
    const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    char bytes[block];
    for (int i = 0; i < block; ++i)
        bytes[i] = char(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
    // Only that block is deciphered, in a local array, so m_hex stays as it is for document().
    return m_cipher.DecipherBuffer(bytes, block) && bytes[block - 1] == '\0';
}

QByteArray IncomingMessage::document() const
{
    if (m_state != State::Complete)
        return {};
    QByteArray text = m_hex;
    // CipherText works on the copy in place; if it fails, the document is empty.
    if (!CipherText(kCipherDecipher, kCipherWorkBufferSize, text))
        return {};
    return text;
}

} // namespace pinwell::net
