/*
 * Builds the mailto: address handed to the mail client and the texts for how the hand-over ended.
 * Each field is trimmed of trailing spaces, cut to its length in code points, and percent-encoded
 * from UTF-8. The body also has its line breaks turned into CR LF and is cut further by the
 * encoded size of each character, so the address stays under UriLimit.
 */
#include "mail/MailMessage.h"

#include "core/ProgramState.h"

#include <QList>

namespace pinwell::mail {

namespace {

// The URI unreserved set; every other byte is percent-encoded.
bool unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Each byte outside the unreserved set becomes '%' and two upper-case hex digits, e.g. a space
// gives "%20" and '@' gives "%40".
void appendEncoded(QByteArray& out, const QByteArray& utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out.append(ch);
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
}

// Encoded bytes per code point: the UTF-8 length times 3 outside ASCII, e.g. U+00E9 is 2 UTF-8
// bytes and costs 6.
qsizetype encodedSize(char32_t cp)
{
    if (cp < 0x80)
        return unreserved(static_cast<unsigned char>(cp)) ? 1 : 3;
    if (cp < 0x800)
        return 6;
    if (cp < 0x10000)
        return 9;
    return 12;
}

QString rightTrimmed(QString s)
{
    // Only spaces are removed, not tabs or line breaks.
    while (s.endsWith(u' '))
        s.chop(1);
    return s;
}

// Code points, so that a cut never splits a character.
QList<uint> codePoints(const QString& s, qsizetype limit, bool* cut = nullptr)
{
    QList<uint> cps = s.toUcs4();
    if (cut)
        *cut = cps.size() > limit;
    if (cps.size() > limit)
        cps.resize(limit);
    return cps;
}

QString fromCodePoints(const QList<uint>& cps)
{
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), cps.size());
}

// Every line break as CR LF.
QList<uint> withCrLf(const QList<uint>& in)
{
    QList<uint> out;
    out.reserve(in.size() + in.size() / 16);
    for (qsizetype i = 0; i < in.size(); ++i) {
        const uint c = in[i];
        // A lone CR, a lone LF and a CR LF pair each become one CR LF, e.g. "a\rb\n" gives a CR LF
        // b CR LF.
        if (c == '\r') {
            out << '\r' << '\n';
            if (i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out << '\r' << '\n';
        } else {
            out << c;
        }
    }
    return out;
}

} // namespace

MailUri buildMailUri(const QString& recipient, const QString& subject, const QString& body)
{
    MailUri result;
    QByteArray& uri = result.uri;
    uri = "mailto:";
    appendEncoded(uri, fromCodePoints(codePoints(rightTrimmed(recipient), AddressLength)).toUtf8());
    uri += "?subject=";
    appendEncoded(uri, fromCodePoints(codePoints(rightTrimmed(subject), SubjectLength)).toUtf8());
    uri += "&body=";

    bool cut = false;
    // BodyLength counts code points before line breaks are doubled; cut is set when the body was
    // longer.
    QList<uint> text = withCrLf(codePoints(rightTrimmed(body), BodyLength, &cut));
    // What does not fit the address's bytes is cut at a whole character; a
    // CR LF goes whole or not at all.
    qsizetype room = UriLimit - 1 - uri.size();
    qsizetype keep = 0;
    while (keep < text.size()) {
        const bool lineBreak = text[keep] == '\r'; // always followed by its LF
        // A CR LF costs 6 bytes ("%0D%0A") and is kept or dropped as a pair.
        const qsizetype need = lineBreak ? 6 : encodedSize(text[keep]);
        if (need > room)
            break;
        room -= need;
        keep += lineBreak ? 2 : 1;
    }
    // A body shortened by the byte limit is also reported as cut.
    if (keep < text.size()) {
        text.resize(keep);
        cut = true;
    }
    appendEncoded(uri, fromCodePoints(text).toUtf8());
    result.bodyCut = cut;
    return result;
}

QString mailResultText(int exitCode, bool crashed)
{
    if (crashed)
        return QStringLiteral("General Failure");
    switch (exitCode) {
    case 0:
        return {};
    case 1:
        return QStringLiteral("Invalid Message");
    case 2:
        return QStringLiteral("Attachment Not Found");
    case 3:
        return QStringLiteral("Login Failure - No default mail client?");
    case 4:
        return QStringLiteral("General Failure");
    case 5:
        return QStringLiteral("Access Denied");
    default:
        // Other codes are printed as unsigned, e.g. -1 shows as 4294967295.
        return QStringLiteral("Unknown MAPI error ") + QString::number(uint(exitCode));
    }
}

QString notInstalledText()
{
    return QStringLiteral("Default Mail Client Not Installed.");
}

QString notInstalledCaption()
{
    return QStringLiteral("MAPI Client ") + Translate(14);
}

} // namespace pinwell::mail
