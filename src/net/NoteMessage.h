#pragma once

#include "core/Tables.h"
#include "net/BlowfishCipher.h"

#include <QByteArray>
#include <QString>

// The message one copy of Pinwell sends another: an XML document holding a
// note, enciphered to upper-case hex text (net/CipherText.h). Both ends of
// the wire are this program, possibly in different versions, so the written
// form is fixed and the reader takes any order, missing and unknown elements.
namespace pinwell::net {

inline constexpr quint16 DefaultPort = 39682;
// The receiver takes at most this many hex characters, which bounds the
// document to MaxDocumentBytes (its padded blocks, in hex, must fit).
inline constexpr int MaxMessageBytes = 25000;
inline constexpr int MaxDocumentBytes = 12495;
// What a note document can need: the root, "Note" and its fields; anything
// deeper or larger is not one.
inline constexpr int MaxDocumentDepth = 3;
inline constexpr int MaxDocumentElements = 64;

// A port as entered or stored: 0 stands for the default port; a port kept in
// a signed 16-bit field is read back as its 16 bits.
quint16 portOrDefault(int port);

// The text without the characters XML 1.0 cannot carry (control characters
// other than tab and line ends, lone surrogates, U+FFFE and U+FFFF).
QString xmlSafe(const QString& text);

// What a received document holds. `note` has the 22 fields of the record as
// sent and NOTETEXT as stored text (tab markers as bytes, CR LF line ends,
// no sound header), every text cut to its field's size and every number
// outside its field's domain 0.
struct NoteMessage
{
    Sticky note;
    QString senderName;   // 64
    QString sendPassword; // 35
    int sendNow = 0;
};

// The document for a note (its 22 fields and its stored text), the
// password the recipient expects and the sender's name. Texts lose their
// trailing blanks and the characters XML cannot carry; CR travels as "&#13;"
// so that line ends arrive as they were.
QByteArray writeNoteDocument(const Sticky& note, const QString& sendPassword,
                             const QString& senderName);

// Reads a document. False, with the reason in `why`, for anything that is not
// a well-formed note document of this shape: a DOCTYPE or entity reference,
// attributes, more than MaxDocumentDepth levels or MaxDocumentElements
// elements, invalid UTF-8 when UTF-8 is declared or implied, another root.
bool readNoteDocument(const QByteArray& document, NoteMessage& out, QString* why = nullptr);

// The document as it goes on the wire: upper-case hex. Empty when the
// document is too long for the receiver (MaxDocumentBytes).
QByteArray encipherDocument(const QByteArray& document);

// Collects a message that may come in several segments. It is whole when the
// hex text is whole blocks and its last block deciphers to end with the NUL
// padding, which no block of the document itself contains.
class IncomingMessage
{
public:
    enum class State { Incomplete, Complete, Refused };

    IncomingMessage();
    // Adds what was read. Refused once the text is longer than
    // MaxMessageBytes or holds a character that is not upper-case hex.
    State add(const QByteArray& bytes);
    State state() const { return m_state; }
    // The deciphered document of a complete message.
    QByteArray document() const;

private:
    bool lastBlockEndsWithPadding() const;

    QByteArray m_hex;
    State m_state = State::Incomplete;
    BlowfishCipher m_cipher;
};

} // namespace pinwell::net
