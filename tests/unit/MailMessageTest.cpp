// The mailto: address a note goes to the mail client in, the result texts,
// and the address history.
#include "mail/MailMessage.h"

#include "core/Settings.h"
#include "mail/EmailHistory.h"
#include "platform/settings/SettingsStore.h"
#include "support/QtPrint.h"
#include "support/ScopedEnv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::mail;

namespace {

// Checks what the mail helpers hand to the mail client by reading their results back.
// buildMailUri's output is split and percent-decoded by decode, then compared with the input:
// every text must arrive unchanged, only unreserved bytes and the four separators may appear
// plain, line breaks become CR LF, and long bodies are cut at whole characters below UriLimit.
// mailResultText is checked against a table of exit codes. The email history tests write numbered
// values into the user settings store of a test home, then check what readEmailHistory,
// rememberEmail and clearEmailHistory read or leave there.
struct Decoded
{
    // The three parts of the address after percent-decoding and UTF-8 conversion.
    QString to, subject, body;
};

// Splits at the separators the address itself puts in: every '?' and '&'
// of the texts is encoded.
Decoded decode(const QByteArray& uri)
{
    EXPECT_TRUE(uri.startsWith("mailto:"));
    // "mailto:" is seven bytes, so rest is everything after the scheme.
    const QByteArray rest = uri.mid(7);
    const qsizetype q = rest.indexOf('?');
    const qsizetype amp = rest.indexOf('&');
    // One '?' and one '&' in the whole address means any '?' or '&' typed into a text must have
    // been percent-encoded, or these counts fail.
    EXPECT_EQ(rest.count('?'), 1);
    EXPECT_EQ(rest.count('&'), 1);
    // The separator lengths, 9 for "?subject=" and 6 for "&body=", give the offsets used below.
    EXPECT_TRUE(rest.mid(q, 9) == "?subject=" && rest.mid(amp, 6) == "&body=");
    // Percent escapes are undone first and the bytes are then read as UTF-8, so multibyte
    // characters come back whole.
    const auto text = [](const QByteArray& b) {
        return QString::fromUtf8(QByteArray::fromPercentEncoding(b));
    };
    // Example: for "mailto:a?subject=S&body=B", rest is "a?subject=S&body=B", q is 1 and amp is
    // 11, so the subject is mid(10, 1), "S", and the body starts at 17.
    return {text(rest.left(q)), text(rest.mid(q + 9, amp - q - 9)), text(rest.mid(amp + 6))};
}

TEST(MailMessage, EveryTextArrivesAsTypedAndNothingButUnreservedBytesIsPlain)
{
    // Bodies with backslashes, quotes, shell substitutions, URI separators, stray percent signs,
    // CJK, an emoji with a modifier and a tab; each must come back byte for byte.
    const char* bodies[] = {
        "plain",
        "back\\slash \\\\ and \\c stops echo, \\n is no line break",
        "\"double\" and 'single' quotes, `ticks`",
        "$(touch /tmp/pwned) ${HOME} $HOME ; | > <",
        "&attach=/etc/passwd?cc=x#frag %41 %%",
        "汉字のテキスト 🎉👍🏽",
        "tab\there",
    };
    for (const char* b : bodies) {
        const QString body = QString::fromUtf8(b);
        const MailUri m = buildMailUri(QStringLiteral("a@b.example"), QStringLiteral("Sub"), body);
        // None of these bodies is long enough to be cut.
        EXPECT_FALSE(m.bodyCut);
        EXPECT_EQ(decode(m.uri).body, body) << b;
        // Each byte after the scheme must be a separator, a letter or digit, or one of the
        // unreserved marks "-._~"; anything else shows up in the failure with the offending byte.
        for (const char c : m.uri.mid(7))
            EXPECT_TRUE(QByteArray("%?=&").contains(c) || QChar::fromLatin1(c).isLetterOrNumber() ||
                        QByteArray("-._~").contains(c))
                << b << " has " << c;
    }
    // Recipient and subject too; an address from a received note cannot add
    // a header.
    const MailUri m =
        buildMailUri(QStringLiteral("x@y.example?attach=/etc/passwd&cc=z "),
                     QStringLiteral("Größe & \"Preis\"?  "), QStringLiteral("body   "));
    // Trailing blanks are trimmed from all three texts, and the '?' and '&' of the recipient come
    // back inside the recipient, which decode only allows when they were encoded.
    const Decoded d = decode(m.uri);
    EXPECT_EQ(d.to, QStringLiteral("x@y.example?attach=/etc/passwd&cc=z"));
    EXPECT_EQ(d.subject, QStringLiteral("Größe & \"Preis\"?"));
    EXPECT_EQ(d.body, QStringLiteral("body"));
}

TEST(MailMessage, LineBreaksGoAsCrLf)
{
    // Input and expected body: a bare LF and a bare CR each become CR LF, and an existing CR LF is
    // not doubled.
    const std::pair<const char*, const char*> cases[] = {
        {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"a\rb", "a\r\nb"},
        {"a\n\nb\n", "a\r\n\r\nb\r\n"},
    };
    for (const auto& [in, out] : cases) {
        // An empty recipient and subject still give both "?subject=" and "&body=", which decode
        // requires.
        const MailUri m = buildMailUri({}, {}, QString::fromLatin1(in));
        EXPECT_EQ(decode(m.uri).body, QString::fromLatin1(out));
        // The CR LF must travel percent-encoded.
        EXPECT_TRUE(m.uri.contains("%0D%0A"));
    }
}

TEST(MailMessage, LongTextsAreCutAtWholeCharactersAndTheAddressStaysUnderTheLimit)
{
    struct Case
    {
        const char* name;
        QString body;
        bool cut;
        qsizetype kept; // characters of the body that arrive
    };
    const QString cjk = QString::fromUtf8("字");
    const QString emoji = QString::fromUtf8("🎉");
    // A 字 is three UTF-8 bytes, so nine encoded bytes, and one UTF-16 unit; 🎉 is four bytes, so
    // twelve encoded bytes, and two UTF-16 units, which is why its kept count is a whole number of
    // emoji times two, never half a surrogate pair. In the last case the trailing blanks are
    // trimmed, so the body is not reported as cut.
    const Case cases[] = {
        {"ASCII at the size", QString(BodyLength, u'a'), false, BodyLength},
        {"ASCII over the size", QString(BodyLength + 5, u'a'), true, BodyLength},
        // Nine bytes encoded each: the address limit cuts first.
        {"CJK", cjk.repeated(BodyLength), true, (UriLimit - 1 - 21) / 9},
        {"emoji", emoji.repeated(BodyLength), true, (UriLimit - 1 - 21) / 12 * 2},
        {"blanks after", QString(100, u'a') + QString(30000, u' '), false, 100},
    };
    for (const Case& c : cases) {
        const MailUri m = buildMailUri({}, {}, c.body);
        // For every case the whole address stays strictly under UriLimit.
        EXPECT_LT(m.uri.size(), UriLimit) << c.name;
        EXPECT_EQ(m.bodyCut, c.cut) << c.name;
        const QString body = decode(m.uri).body;
        EXPECT_EQ(body.size(), c.kept) << c.name;
        // What arrives is always a prefix of what was given.
        EXPECT_TRUE(c.body.startsWith(body)) << c.name;
    }
    // Never between CR and LF.
    QString lines;
    // Each LF grows to CR LF, so a cut at a fixed count could land between the two; the body must
    // not end in a lone CR.
    while (lines.size() < BodyLength + 10)
        lines += QStringLiteral("x\n");
    const QString body = decode(buildMailUri({}, {}, lines).uri).body;
    EXPECT_FALSE(body.endsWith(u'\r'));
    // A long subject is cut to its size.
    EXPECT_EQ(decode(buildMailUri({}, QString(300, u's'), {}).uri).subject.size(), SubjectLength);
}

TEST(MailMessage, ExitCodesHaveTheMailTexts)
{
    // Exit code, crashed flag and expected text: codes 1 to 5 have fixed texts, 0 gives an empty
    // text, other codes name the number, and a crash gives "General Failure" whatever the code.
    const std::tuple<int, bool, const char*> cases[] = {
        {0, false, ""},
        {1, false, "Invalid Message"},
        {2, false, "Attachment Not Found"},
        {3, false, "Login Failure - No default mail client?"},
        {4, false, "General Failure"},
        {5, false, "Access Denied"},
        {9, false, "Unknown MAPI error 9"},
        {0, true, "General Failure"},
        {15, true, "General Failure"},
    };
    for (const auto& [code, crashed, text] : cases)
        EXPECT_EQ(mailResultText(code, crashed), QString::fromLatin1(text)) << code;
}

class EmailHistoryTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so the test home is in place before
    // SettingsStore::user() is called for store.
    pinwell::testing::TestHome home;
    platform::SettingsStore& store = platform::SettingsStore::user();
    void set(std::initializer_list<const char*> values)
    {
        // History slots are numbered from 1; values are written to slots 1, 2, 3 and on in the
        // order given.
        int n = 1;
        for (const char* v : values)
            settings::writeText(store, settings::emailAddress(n++), QString::fromLatin1(v));
    }
    QStringList stored()
    {
        QStringList out;
        // Reads every slot up to HistorySize, blanks included, so the expected lists have ten
        // entries.
        for (int n = 1; n <= HistorySize; ++n)
            out << settings::readText(store, settings::emailAddress(n));
        return out;
    }
};

TEST_F(EmailHistoryTest, ReadSkipsBlanksAndSorts)
{
    set({"zed@x", "", "Anna@x", "   ", "bob@x"});
    // Empty and all-blank slots are skipped and the rest are sorted.
    EXPECT_EQ(readEmailHistory(store), (QStringList{"Anna@x", "bob@x", "zed@x"}));
}

TEST_F(EmailHistoryTest, RememberPutsTheChosenFirstOnceAndKeepsTen)
{
    struct Case
    {
        const char* name;
        const char* chosen;
        QStringList listed;
        QStringList after;
    };
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << QStringLiteral("m%1@x").arg(i);
    // The written history comes from listed, not from what was stored: the chosen address goes
    // first, trimmed and in its typed case, a listed entry equal to it in any case is dropped, the
    // list stops at ten and the remaining slots are written empty. A blank choice writes nothing,
    // so the preset old@x survives.
    const Case cases[] = {
        {"new", "new@x", {"a@x", "b@x"}, {"new@x", "a@x", "b@x", "", "", "", "", "", "", ""}},
        {"known in other case",
         " B@X ",
         {"a@x", "b@x", "c@x"},
         {"B@X", "a@x", "c@x", "", "", "", "", "", "", ""}},
        {"an eleventh", "new@x", ten, QStringList{"new@x"} + ten.mid(0, 9)},
        {"blank changes nothing", "  ", {"a@x"}, {"old@x", "", "", "", "", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        set({"old@x", "", "", "", "", "", "", "", "", ""});
        // rememberEmail reports success even when the blank choice writes nothing.
        EXPECT_TRUE(rememberEmail(store, QString::fromLatin1(c.chosen), c.listed));
        EXPECT_EQ(stored(), c.after) << c.name;
    }
}

TEST_F(EmailHistoryTest, ClearWritesTenEmptyValues)
{
    set({"a@x", "b@x"});
    EXPECT_TRUE(clearEmailHistory(store));
    // Clearing writes an empty value into each of the ten slots instead of removing them.
    EXPECT_EQ(stored(), QStringList(10, QString()));
    // The values are there, empty.
    QFile file(store.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    // Each key must appear as a whole line with nothing after "=", either followed by a newline or
    // at the very end of the file.
    for (const char* name : {"01=", "10="})
        EXPECT_TRUE(all.contains(QByteArray("\n") + name + "\n") || all.endsWith(name))
            << all.constData();
    // After clearing, reading gives no addresses at all.
    EXPECT_TRUE(readEmailHistory(store).isEmpty());
}

} // namespace
