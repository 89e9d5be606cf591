/*
 * Converts a note's text between the text box form and the stored bytes. composeStored puts the
 * tabs, marker bytes and an optional sound header together and cuts the result to the limit.
 * splitSoundHeader and splitTabs take stored bytes apart again, and plainText runs both splits.
 * Line ends become CR LF on the way in and LF on the way out.
 */
#include "notes/NoteText.h"

#include "platform/store/Utf8Cut.h"

#include <QStringList>

namespace pinwell::notes {

namespace {
const char TabMark1 = char(0xFC);
const char TabMark2 = char(0xFB);
const char TabEnd = char(0xFD);

QByteArray rightTrimmed(QByteArray b)
{
    while (!b.isEmpty() && b.back() == ' ')
        b.chop(1);
    return b;
}
} // namespace

QByteArray toStoredText(const QString& boxText)
{
    QString t = boxText;
    // Every kind of line end is first brought to "\n", so a CR LF does not turn into two breaks;
    // only then does each "\n" become CR LF. Example: "a\r\nb\rc" gives "a\r\nb\r\nc".
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t.toUtf8();
}

QString fromStoredText(const QByteArray& stored)
{
    QString t = QString::fromUtf8(stored);
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

QByteArray splitSoundHeader(const QByteArray& stored, QString* sound)
{
    if (sound)
        sound->clear();
    if (!stored.startsWith("![["))
        return stored;
    // Trimming removes bytes only from the end, so a position found in the trimmed copy is the
    // same position in `stored`. Example: "![[bell.wav]rest" has its "]" at 11, so the sound is
    // mid(3, 8) = "bell.wav" and the text is "rest".
    const qsizetype close = rightTrimmed(stored).indexOf(']');
    if (close < 0)
        return stored;
    if (sound)
        *sound = QString::fromUtf8(stored.mid(3, close - 3));
    return stored.mid(close + 1);
}

std::vector<NoteTab> splitTabs(const QByteArray& text, const QString& defaultName)
{
    std::vector<NoteTab> tabs;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype mark = text.indexOf(QByteArrayView("\xFC\xFB", 2), pos);
        if (mark < 0) {
            if (tabs.empty())
                tabs.push_back({1, defaultName, {}, fromStoredText(text)});
            break;
        }
        // The name runs from just after the pair to the next FD. The tab's text is everything from
        // the previous tab's FD (or the start) up to the pair.
        const qsizetype end = text.indexOf(TabEnd, mark + 2);
        if (end < 0)
            break; // a last tab without its end is dropped
        NoteTab tab;
        tab.number = int(tabs.size()) + 1;
        tab.text = fromStoredText(text.mid(pos, mark - pos));
        tab.name = QString::fromUtf8(text.mid(mark + 2, end - mark - 2));
        tabs.push_back(tab);
        pos = end + 1;
    }
    return tabs;
}

QByteArray composeStored(const std::vector<NoteTab>& tabs, const QString& sound)
{
    QByteArray body;
    for (const NoteTab& tab : tabs) {
        body += rightTrimmed(toStoredText(tab.text));
        body += TabMark1;
        body += TabMark2;
        body += rightTrimmed(tab.name.left(TabNameLength).toUtf8());
        body += TabEnd;
    }
    body = store::cutCharacters(body, StoredTextLimit);
    const QString path = sound;
    if (path.trimmed().isEmpty())
        return body;
    QByteArray header = "![[" + rightTrimmed(path.toUtf8()) + "]";
    return store::cutCharacters(header + body, StoredTextLimit);
}

QString plainText(const QByteArray& stored, const QString& defaultName)
{
    QStringList parts;
    for (const NoteTab& tab : splitTabs(splitSoundHeader(stored, nullptr), defaultName))
        parts << tab.text;
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace pinwell::notes
