// The note message between two copies of the program: its fixed written
// form, what the reader takes and what it refuses, and how a message that
// arrives in pieces is put together.
#include "net/NoteMessage.h"

#include "core/NoteFileName.h"
#include "net/CipherText.h"
#include "support/QtPrint.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::net;

namespace {

Sticky smallNote()
{
    // Only some fields are set; the rest keep their defaults and appear as 0 or as empty elements
    // in the pinned document.
    Sticky s;
    s.ENTRYPER = QStringLiteral("ABC");
    s.ENTRYDATE = 80000;
    s.ENTRYTIME = 3600001;
    s.USECOLOR = 3;
    s.SUBJECT = QStringLiteral("Work");
    // The title mixes every character that XML escapes with trailing blanks, which the written
    // form drops.
    s.TITLEBAR = QStringLiteral("Hi <you> & \"me\"  ");
    s.SKIPONOPEN = 2;
    // The CR is written as "&#13;", and each marker byte appears in the document as a two-byte
    // UTF-8 sequence.
    s.NOTETEXT = QByteArray("a\r\nb \xFC\xFBTab\xFD");
    return s;
}

// Every field full, 12 tabs, CR LF and text beyond ASCII.
Sticky fullNote()
{
    // Every field is set, with text beyond ASCII, a CR LF inside STREET and twelve tabs, so the
    // round trip covers more than the pinned small note.
    Sticky s;
    s.ENTRYPER = QStringLiteral("ÄBC");
    s.ENTRYDATE = 81234;
    s.ENTRYTIME = 4500001;
    s.WARNDATE = 81240;
    s.WARNTIME = 900001;
    s.CHANGEDATE = 81235;
    s.CHANGETIME = 100;
    s.USECOLOR = 7;
    s.SUBJECT = QStringLiteral("Projekte für später");
    s.TITLEBAR = QStringLiteral("Grüße aus Köln — ☕");
    s.FILED = 1;
    // Geometry, then an attachment by search text (the mark first).
    s.FILENAME = QStringLiteral("000010000020000300000400") + QChar(notes::AttachmentSearchMark) +
                 QStringLiteral("Firefox");
    s.NAME = QStringLiteral("Zoë Ångström");
    s.STREET = QStringLiteral("Straße 1\r\n12345 Stadt");
    s.PHONE = QStringLiteral("+49 1");
    s.PHONE2 = QStringLiteral("+49 2");
    s.CELL = QStringLiteral("+49 3");
    s.EMAIL = QStringLiteral("zoe@example.org");
    s.WEB = QStringLiteral("https://example.org/ü");
    s.STOREDID = QStringLiteral("secret");
    s.STOREDHINT = QStringLiteral("the usual");
    s.SKIPONOPEN = 1;
    QByteArray text;
    for (int t = 1; t <= 12; ++t)
        text += QStringLiteral("Tab %1 line one\r\nline two ü û ý 😀\r\n").arg(t).toUtf8() +
                "\xFC\xFB" + QStringLiteral("Name %1 ü").arg(t).toUtf8() + "\xFD";
    s.NOTETEXT = text;
    return s;
}

void expectSameNote(const Sticky& a, const Sticky& b)
{
    // The fields are compared one by one, so a failure names the field that did not survive.
    EXPECT_EQ(a.ENTRYPER, b.ENTRYPER);
    EXPECT_EQ(a.ENTRYDATE, b.ENTRYDATE);
    EXPECT_EQ(a.ENTRYTIME, b.ENTRYTIME);
    EXPECT_EQ(a.WARNDATE, b.WARNDATE);
    EXPECT_EQ(a.WARNTIME, b.WARNTIME);
    EXPECT_EQ(a.CHANGEDATE, b.CHANGEDATE);
    EXPECT_EQ(a.CHANGETIME, b.CHANGETIME);
    EXPECT_EQ(a.USECOLOR, b.USECOLOR);
    EXPECT_EQ(a.SUBJECT, b.SUBJECT);
    EXPECT_EQ(a.TITLEBAR, b.TITLEBAR);
    EXPECT_EQ(a.FILED, b.FILED);
    EXPECT_EQ(a.FILENAME, b.FILENAME);
    EXPECT_EQ(a.NAME, b.NAME);
    EXPECT_EQ(a.STREET, b.STREET);
    EXPECT_EQ(a.PHONE, b.PHONE);
    EXPECT_EQ(a.PHONE2, b.PHONE2);
    EXPECT_EQ(a.CELL, b.CELL);
    EXPECT_EQ(a.EMAIL, b.EMAIL);
    EXPECT_EQ(a.WEB, b.WEB);
    EXPECT_EQ(a.STOREDID, b.STOREDID);
    EXPECT_EQ(a.STOREDHINT, b.STOREDHINT);
    EXPECT_EQ(a.SKIPONOPEN, b.SKIPONOPEN);
    EXPECT_EQ(a.NOTETEXT, b.NOTETEXT);
}

QByteArray wrap(const QByteArray& inner)
{
    // Adds only the declaration and the root element around hand-written inner elements.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><pinwellSend>" + inner + "</pinwellSend>";
}

} // namespace

// Other copies of the program read exactly this; it must never drift.
TEST(NoteMessageTest, TheWrittenDocumentAndItsHexArePinned)
{
    // The password and sender name arrive without their trailing blanks, as the expected document
    // shows.
    const QByteArray doc =
        writeNoteDocument(smallNote(), QStringLiteral("pw  "), QStringLiteral("Ann Example "));
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><pinwellSend><Note>"
        "<ENTRYPER>ABC</ENTRYPER><ENTRYDATE>80000</ENTRYDATE><ENTRYTIME>3600001</ENTRYTIME>"
        "<WARNDATE>0</WARNDATE><WARNTIME>0</WARNTIME><CHANGEDATE>0</CHANGEDATE>"
        "<CHANGETIME>0</CHANGETIME><USECOLOR>3</USECOLOR><SUBJECT>Work</SUBJECT>"
        "<TITLEBAR>Hi &lt;you&gt; &amp; "
        "&quot;me&quot;</TITLEBAR><FILED>0</FILED><FILENAME></FILENAME>"
        "<NAME></NAME><STREET></STREET><PHONE></PHONE><PHONE2></PHONE2><CELL></CELL>"
        "<EMAIL></EMAIL><WEB></WEB><STOREDID></STOREDID><STOREDHINT></STOREDHINT>"
        "<SKIPONOPEN>2</SKIPONOPEN></Note>"
        "<NoteText>a&#13;\nb \xC3\xBC\xC3\xBBTab\xC3\xBD</NoteText>"
        "<SendPassword>pw</SendPassword><SenderName>Ann Example</SenderName>"
        "<SendNow>1</SendNow></pinwellSend>";
    EXPECT_EQ(doc, expected) << doc.toStdString();

    const QByteArray hex = encipherDocument(doc);
    // The hex is twice the byte length of the document padded to whole 8-byte blocks, and a
    // padding block is added even to a document that already fills whole blocks: 100 bytes become
    // 96 + 8 = 104, that is 208 hex characters.
    ASSERT_EQ(hex.size(), 2 * (doc.size() - doc.size() % 8 + 8));
    EXPECT_EQ(hex.left(32), QByteArray("CCACBDA9BE92D7446D3DAAC1C0779688"));
    EXPECT_EQ(hex.right(32), QByteArray("98DC8AECE86CB088FC2F27B1E010030F"));
    QByteArray back = hex;
    // Deciphering in place gives back exactly the document, with the padding gone.
    ASSERT_TRUE(CipherText(kCipherDecipher, kCipherWorkBufferSize, back));
    EXPECT_EQ(back, doc);
}

TEST(NoteMessageTest, AFullNoteComesBackFieldForField)
{
    const Sticky sent = fullNote();
    const QByteArray doc =
        writeNoteDocument(sent, QStringLiteral("Pass wörd"), QStringLiteral("Zoë Sender"));
    NoteMessage got;
    QString why;
    ASSERT_TRUE(readNoteDocument(doc, got, &why)) << why.toStdString();
    expectSameNote(got.note, sent);
    EXPECT_EQ(got.sendPassword, QStringLiteral("Pass wörd"));
    EXPECT_EQ(got.senderName, QStringLiteral("Zoë Sender"));
    EXPECT_EQ(got.sendNow, 1);

    // And through the cipher and the collector, in pieces.
    const QByteArray hex = encipherDocument(doc);
    ASSERT_FALSE(hex.isEmpty());
    IncomingMessage in;
    // The hex arrives in pieces of 1000 characters, with a shorter final piece; the state is
    // checked only after the last one.
    for (qsizetype at = 0; at < hex.size(); at += 1000)
        in.add(hex.mid(at, 1000));
    ASSERT_EQ(in.state(), IncomingMessage::State::Complete);
    NoteMessage again;
    ASSERT_TRUE(readNoteDocument(in.document(), again, &why)) << why.toStdString();
    expectSameNote(again.note, sent);
}

TEST(NoteMessageTest, TheSizeLimitIsTheReceiversWholeMessage)
{
    // A document grows by the note text alone; find the text for each size.
    const auto docOfSize = [](int size) {
        Sticky s;
        const int bare = int(writeNoteDocument(s, {}, {}).size());
        s.NOTETEXT = QByteArray(size - bare, 'x');
        return writeNoteDocument(s, {}, {});
    };
    const QByteArray largest = docOfSize(MaxDocumentBytes);
    ASSERT_EQ(largest.size(), MaxDocumentBytes);
    const QByteArray hex = encipherDocument(largest);
    // A document at the limit must encipher to no more than the receiver's message limit, and one
    // byte more makes encipherDocument return nothing at all.
    ASSERT_LE(hex.size(), MaxMessageBytes);
    IncomingMessage in;
    EXPECT_EQ(in.add(hex), IncomingMessage::State::Complete);
    NoteMessage got;
    ASSERT_TRUE(readNoteDocument(in.document(), got));
    // The received text is the whole size less the bare document, so nothing was cut at the limit.
    EXPECT_EQ(got.note.NOTETEXT.size(), largest.size() - writeNoteDocument({}, {}, {}).size());

    EXPECT_TRUE(encipherDocument(docOfSize(MaxDocumentBytes + 1)).isEmpty());
}

TEST(NoteMessageTest, TheReaderIsLiberalAboutOrderMissingAndUnknownElements)
{
    // The reader takes its elements in any order, matches element names whatever their case
    // ("titlebar"), reads numbers with blanks around them, and skips unknown elements with their
    // children as well as comments.
    const QByteArray doc =
        "<?xml version=\"1.0\"?>\n<pinwellSend>\n  <SenderName>Bo</SenderName>\n"
        "  <Unknown><Deeper>x</Deeper></Unknown>\n"
        "  <NoteText>one\ntwo\r\nthree</NoteText>\n"
        "  <Note><titlebar>T</titlebar><USECOLOR> 4 </USECOLOR><Extra>1</Extra></Note>\n"
        "<!-- a comment --></pinwellSend>\n";
    NoteMessage got;
    QString why;
    ASSERT_TRUE(readNoteDocument(doc, got, &why)) << why.toStdString();
    EXPECT_EQ(got.senderName, QStringLiteral("Bo"));
    EXPECT_EQ(got.note.TITLEBAR, QStringLiteral("T"));
    EXPECT_EQ(got.note.USECOLOR, 4);
    // Missing elements keep their defaults: date 0, no password and sendNow 0.
    EXPECT_EQ(got.note.ENTRYDATE, 0);
    EXPECT_TRUE(got.sendPassword.isEmpty());
    EXPECT_EQ(got.sendNow, 0);
    // Whatever the line ends were, they are stored as CR LF.
    EXPECT_EQ(got.note.NOTETEXT, QByteArray("one\r\ntwo\r\nthree"));

    // A declared encoding is honoured: E9 is é in Latin-1.
    NoteMessage latin;
    // A Latin-1 declaration makes the byte E9 read as é rather than as invalid UTF-8.
    ASSERT_TRUE(readNoteDocument("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                                 "<pinwellSend><SenderName>Ren\xE9</SenderName></pinwellSend>",
                                 latin, &why))
        << why.toStdString();
    EXPECT_EQ(latin.senderName, QStringLiteral("René"));
}

TEST(NoteMessageTest, ReceivedValuesAreCutAndKeptInTheirDomains)
{
    struct Case
    {
        const char* element;
        const char* value;
        std::function<qint64(const Sticky&)> read;
        qint64 expected;
    };
    // Values outside a field's range become 0 rather than refusing the document: colours take 1 to
    // 7, FILED 0 or 1, SKIPONOPEN 0 to 2, dates 4 to 2994626 and times up to 8640000. Text that is
    // not a number, or that overflows, also reads as 0.
    const std::vector<Case> cases = {
        {"USECOLOR", "8", [](const Sticky& s) { return s.USECOLOR; }, 0},
        {"USECOLOR", "0", [](const Sticky& s) { return s.USECOLOR; }, 0},
        {"USECOLOR", "7", [](const Sticky& s) { return s.USECOLOR; }, 7},
        {"FILED", "2", [](const Sticky& s) { return s.FILED; }, 0},
        {"SKIPONOPEN", "3", [](const Sticky& s) { return s.SKIPONOPEN; }, 0},
        {"SKIPONOPEN", "-1", [](const Sticky& s) { return s.SKIPONOPEN; }, 0},
        {"WARNDATE", "3", [](const Sticky& s) { return s.WARNDATE; }, 0},
        {"WARNDATE", "2994627", [](const Sticky& s) { return s.WARNDATE; }, 0},
        {"WARNDATE", "2994626", [](const Sticky& s) { return s.WARNDATE; }, 2994626},
        {"WARNTIME", "8640001", [](const Sticky& s) { return s.WARNTIME; }, 0},
        {"WARNTIME", "abc", [](const Sticky& s) { return s.WARNTIME; }, 0},
        {"CHANGEDATE", "99999999999999999999", [](const Sticky& s) { return s.CHANGEDATE; }, 0},
    };
    for (const Case& c : cases) {
        // Each case is a document holding a single Note field.
        const QByteArray doc =
            wrap(QByteArray("<Note><") + c.element + ">" + c.value + "</" + c.element + "></Note>");
        NoteMessage got;
        ASSERT_TRUE(readNoteDocument(doc, got)) << c.element;
        EXPECT_EQ(c.read(got.note), c.expected) << c.element << " " << c.value;
    }

    NoteMessage got;
    const QByteArray longText(30000, 'y');
    ASSERT_TRUE(readNoteDocument(wrap("<Note><TITLEBAR>" + QByteArray(50, 'T') +
                                      "</TITLEBAR></Note><SenderName>" + QByteArray(100, 'S') +
                                      "</SenderName><NoteText>" + longText + "</NoteText>"),
                                 got));
    // The title is cut to 35 characters, the sender name to 64 and the note text to NoteTextLimit,
    // which the 30000-byte text exceeds.
    EXPECT_EQ(got.note.TITLEBAR.size(), 35);
    EXPECT_EQ(got.senderName.size(), 64);
    EXPECT_EQ(got.note.NOTETEXT.size(), NoteTextLimit);

    // A sound header names a file on the sender's machine: it never arrives.
    ASSERT_TRUE(readNoteDocument(wrap("<NoteText>![[/tmp/x.wav]Hello</NoteText>"), got));
    EXPECT_EQ(got.note.NOTETEXT, QByteArray("Hello"));
    ASSERT_TRUE(readNoteDocument(wrap("<NoteText>![[no end</NoteText>"), got));
    EXPECT_FALSE(got.note.NOTETEXT.startsWith("![["));
    // Letters that look like tab markers stay letters outside a marker.
    ASSERT_TRUE(readNoteDocument(wrap("<NoteText>\xC3\xBD \xC3\xBC</NoteText>"), got));
    // The same two-byte sequences that the writer uses for marker bytes stay as they are here,
    // because they are not in a marker's position.
    EXPECT_EQ(got.note.NOTETEXT, QByteArray("\xC3\xBD \xC3\xBC"));
}

TEST(NoteMessageTest, TheSenderDropsWhatXmlCannotCarry)
{
    Sticky s;
    // The control characters, the noncharacter U+FFFF and the lone surrogate are all gone by the
    // time the document is read back.
    s.TITLEBAR = QStringLiteral("a") + QChar(0x01) + QStringLiteral("b") + QChar(0xFFFF) +
                 QChar(0xD800) + QStringLiteral("c");
    s.NOTETEXT = QByteArray("x\x02y\x1Fz");
    NoteMessage got;
    ASSERT_TRUE(readNoteDocument(writeNoteDocument(s, {}, {}), got));
    EXPECT_EQ(got.note.TITLEBAR, QStringLiteral("abc"));
    EXPECT_EQ(got.note.NOTETEXT, QByteArray("xyz"));
}

TEST(NoteMessageTest, HostileDocumentsAreRefused)
{
    // This document nests one level deeper than the unknown element with a child that the liberal
    // reader accepted.
    QByteArray deep = "<pinwellSend><Note><A><B>x</B></A></Note></pinwellSend>";
    QByteArray many = "<pinwellSend>";
    // MaxDocumentElements children plus the root are refused.
    for (int i = 0; i < MaxDocumentElements; ++i)
        many += "<X>1</X>";
    many += "</pinwellSend>";
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"doctype", "<?xml version=\"1.0\"?><!DOCTYPE pinwellSend [<!ENTITY a \"aaaa\">]>"
                    "<pinwellSend><SenderName>&a;</SenderName></pinwellSend>"},
        {"external entity", "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY x SYSTEM "
                            "\"file:///etc/passwd\">]><pinwellSend>&x;</pinwellSend>"},
        {"undeclared entity", wrap("<SenderName>&nope;</SenderName>")},
        {"attribute", wrap("<Note a=\"1\"><NAME>x</NAME></Note>")},
        {"namespace", "<pinwellSend xmlns:p=\"urn:x\"></pinwellSend>"},
        {"depth", deep},
        {"elements", many},
        {"invalid utf-8", wrap("<SenderName>\xC3\x28</SenderName>")},
        {"other root", "<other><SenderName>x</SenderName></other>"},
        {"not xml", "hello"},
        {"cut", wrap("<Note><NAME>x</NAME></Note>").left(40)},
        {"empty", ""},
    };
    // Each document must be refused outright, not merely read with fields left at their defaults.
    for (const auto& [name, doc] : cases) {
        NoteMessage got;
        EXPECT_FALSE(readNoteDocument(doc, got)) << name;
    }
}

TEST(NoteMessageTest, TheCollectorWaitsForTheLastBlockAndRefusesOthers)
{
    const QByteArray hex = encipherDocument(writeNoteDocument(smallNote(), {}, {}));
    ASSERT_GT(hex.size(), 64);

    // Whole blocks that are not yet the last one are still incomplete.
    IncomingMessage parts;
    // 32 hex characters make 16 bytes, two whole blocks that are not yet the last one, so the
    // message is still incomplete.
    EXPECT_EQ(parts.add(hex.left(32)), IncomingMessage::State::Incomplete);
    // Seven characters leave half a byte pending; the next piece completes it.
    EXPECT_EQ(parts.add(hex.mid(32, 7)), IncomingMessage::State::Incomplete);
    EXPECT_EQ(parts.add(hex.mid(39)), IncomingMessage::State::Complete);
    EXPECT_EQ(parts.document(), writeNoteDocument(smallNote(), {}, {}));

    // Lower-case hex, a blank, or more than the message limit is refused at once, and the
    // collector then holds no document.
    const std::vector<std::pair<const char*, QByteArray>> refused = {
        {"lower-case hex", hex.toLower()},
        {"a blank", hex.left(16) + " " + hex.mid(16)},
        {"too long", QByteArray(MaxMessageBytes + 1, 'A')},
    };
    for (const auto& [name, bytes] : refused) {
        IncomingMessage in;
        EXPECT_EQ(in.add(bytes), IncomingMessage::State::Refused) << name;
        EXPECT_TRUE(in.document().isEmpty()) << name;
    }
    // An odd length or a cut message never completes.
    for (const QByteArray& cut : {hex.left(hex.size() - 1), hex.left(hex.size() - 16)}) {
        IncomingMessage in;
        EXPECT_EQ(in.add(cut), IncomingMessage::State::Incomplete);
    }
}

TEST(NoteMessageTest, PortsAreTheir16BitsWithZeroTheDefault)
{
    EXPECT_EQ(portOrDefault(0), DefaultPort);
    EXPECT_EQ(portOrDefault(1), 1);
    EXPECT_EQ(portOrDefault(65535), 65535);
    // Ports are kept in a signed 16-bit column, and a negative value reads back as its unsigned
    // 16-bit value: 65536 - 25854 = 39682. Zero means DefaultPort.
    EXPECT_EQ(portOrDefault(qint16(-1)), 65535); // 65535 as kept in the 16-bit column
    EXPECT_EQ(portOrDefault(qint16(-25854)), 39682);
}
