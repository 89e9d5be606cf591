/*
 * Converts note text between the text box form (QString tabs with "\n" line ends) and the stored
 * UTF-8 form, and counts lengths as the store does. splitSoundHeader and splitTabs take a stored
 * text apart, and plainText joins the result. composeStored writes the tabs back and shortens text
 * to stay within StoredTextLimit. roomForTab and cutToStoredLength let an editor keep one tab
 * within what is left, and mergeChangedText uses the same measures to decide whether a window's
 * edits still fit beside a record rewritten elsewhere.
 */
#include "core/NoteText.h"

#include "platform/store/Blanks.h"
#include "platform/store/Utf8Cut.h"

#include <QStringList>
#include <algorithm>

namespace pinwell::notes {

namespace {
const char TabMark1 = char(0xFC);
const char TabMark2 = char(0xFB);
const char TabEnd = char(0xFD);
const QByteArrayView TabMark("\xFC\xFB", 2);
constexpr int MarkerLength = 3; // FC FB before the name, FD after it

bool isBlank(const QByteArray& b)
{
    // Only spaces, CR and LF count as blank, and an empty array is blank.
    return std::all_of(b.begin(), b.end(),
                       [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
}

// A tab's text cut to `chars` stored characters: no CR left without its LF,
// no trailing blanks (the stored form never has them).
QByteArray cutTabText(const QByteArray& text, int chars)
{
    // A negative count is taken as zero and gives an empty text.
    QByteArray cut = store::cutCharacters(text, std::max(0, chars));
    if (cut.endsWith('\r'))
        cut.chop(1);
    return store::rightTrimmed(cut);
}

QByteArray soundHeader(const QString& sound)
{
    // A sound of only blanks gives no header, so it costs no characters.
    if (sound.trimmed().isEmpty())
        return {};
    return "![[" + store::rightTrimmed(sound.toUtf8()) + "]";
}

QByteArray storedName(const QString& name)
{
    // Cut to 25 characters first and then trimmed, the same form composeStored writes, so lengths
    // measured here match what is stored.
    return store::rightTrimmed(store::cutToCharacters(name, TabNameLength).toUtf8());
}

qint64 composedLength(const std::vector<NoteTab>& tabs, const QString& sound)
{
    // The same total composeStored computes before shortening: the header, then each tab's trimmed
    // text, its name and three marker bytes.
    qint64 total = storedLength(soundHeader(sound));
    for (const NoteTab& tab : tabs)
        total += storedLength(store::rightTrimmed(toStoredText(tab.text))) +
                 storedLength(storedName(tab.name)) + MarkerLength;
    return total;
}
} // namespace

QByteArray toStoredText(const QString& boxText)
{
    QString t = boxText;
    // The CR LF pairs go first so each becomes one "\n" and not two; lone CRs and paragraph
    // separators follow, then every "\n" becomes CR LF: "a\r\nb\rc" gives "a\r\nb\r\nc".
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

int storedLength(const QByteArray& stored)
{
    int n = 0;
    for (const char c : stored)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

namespace {
// The stored characters the box's character at i takes: none for the second
// half of a surrogate pair or for a CR whose LF follows (the LF stands for
// the pair), two for a line end, else one.
int storedWidthAt(const QString& boxText, qsizetype i)
{
    const QChar c = boxText.at(i);
    if (c.isLowSurrogate() && i > 0 && boxText.at(i - 1).isHighSurrogate())
        return 0;
    if (c == QLatin1Char('\r') && i + 1 < boxText.size() && boxText.at(i + 1) == QLatin1Char('\n'))
        return 0;
    const bool lineEnd =
        c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
    return lineEnd ? 2 : 1;
}
} // namespace

int storedLength(const QString& boxText)
{
    int n = 0;
    // For valid text this gives the same count as storedLength(toStoredText(boxText)).
    for (qsizetype i = 0; i < boxText.size(); ++i)
        n += storedWidthAt(boxText, i);
    return n;
}

QString cutToStoredLength(const QString& boxText, int chars)
{
    if (chars <= 0)
        return {};
    int n = 0;
    for (qsizetype i = 0; i < boxText.size(); ++i) {
        const int width = storedWidthAt(boxText, i);
        // The zero-width positions (a low surrogate, a CR before LF) are skipped, so a cut only
        // falls before a high surrogate or a whole line end.
        if (width == 0)
            continue;
        // Example: chars 3 and "ab\r\nc": a and b make 2, the CR is skipped, the LF needs 2 more,
        // so the cut lands before the CR and gives "ab".
        if (n + width > chars) {
            // Keep a CR whose LF does not fit out as well.
            qsizetype end = i;
            if (end > 0 && boxText.at(i) == QLatin1Char('\n') &&
                boxText.at(end - 1) == QLatin1Char('\r'))
                --end;
            return boxText.left(end);
        }
        n += width;
    }
    return boxText;
}

int roomForTab(const std::vector<NoteTab>& tabs, const QString& sound, int index)
{
    qint64 used = composedLength(tabs, sound);
    // An existing tab gives back its own text but keeps its name and markers; an index outside the
    // tabs adds a new tab's markers without a name. One tab of 100 characters named "Main": used
    // 107, room for tab 0 is 24993.
    if (index >= 0 && index < int(tabs.size()))
        used -= storedLength(store::rightTrimmed(toStoredText(tabs[size_t(index)].text)));
    else
        used += MarkerLength; // a tab yet to come: only its markers
    // Clamped to ±25000 before the int conversion, so a huge total cannot overflow.
    return int(std::clamp<qint64>(StoredTextLimit - used, -StoredTextLimit, StoredTextLimit));
}

QByteArray splitSoundHeader(const QByteArray& stored, QString* sound)
{
    if (sound)
        sound->clear();
    if (!stored.startsWith("![["))
        return stored;
    // The first "]" is found in a trimmed copy but used as an index into stored itself; a "]"
    // inside the path ends the path there. "![[a.wav]text" gives the sound "a.wav" and returns
    // "text".
    const qsizetype close = store::rightTrimmed(stored).indexOf(']');
    if (close < 0)
        return stored;
    if (sound)
        *sound = QString::fromUtf8(stored.mid(3, close - 3));
    return stored.mid(close + 1);
}

std::vector<NoteTab> splitTabs(const QByteArray& text, const QString& defaultName)
{
    std::vector<NoteTab> tabs;
    const auto add = [&](const QByteArray& tabText, const QString& name) {
        // Tabs are numbered from 1 in the order found, with no deleted mark.
        tabs.push_back({int(tabs.size()) + 1, name, {}, fromStoredText(tabText)});
    };
    qsizetype pos = 0;
    for (;;) {
        // Each round takes the text up to the next FC FB as one tab and the bytes up to the next
        // FD as its name.
        const qsizetype mark = text.indexOf(TabMark, pos);
        if (mark < 0) {
            // Text after the last tab: a single tab's text, or a tab whose
            // markers were cut off (perhaps all but the first byte).
            QByteArray rest = text.mid(pos);
            // A lone FC at the very end is the first byte of a cut-off marker and is dropped.
            if (rest.endsWith(TabMark1))
                rest.chop(1);
            // After at least one tab a blank remainder is dropped; a text with no markers always
            // gives one tab, even when empty.
            if (tabs.empty() || !isBlank(rest))
                add(rest, defaultName);
            break;
        }
        const QByteArray tabText = text.mid(pos, mark - pos);
        const qsizetype end = text.indexOf(TabEnd, mark + 2);
        if (end < 0) {
            // The FD was cut off: the name runs to the end of the text. What
            // is too long to be a name was text, and stays text.
            const QByteArray name = text.mid(mark + 2);
            if (name.isEmpty())
                add(tabText, defaultName);
            else if (storedLength(name) <= TabNameLength && !name.contains('\n'))
                add(tabText, QString::fromUtf8(name));
            else
                add(tabText + "\r\n" + name, defaultName);
            break;
        }
        add(tabText, QString::fromUtf8(text.mid(mark + 2, end - mark - 2)));
        pos = end + 1;
    }
    return tabs;
}

QByteArray composeStored(const std::vector<NoteTab>& tabs, const QString& sound, int editedTab,
                         int* leftOut)
{
    struct Part
    {
        QByteArray text;
        QByteArray name;
    };
    std::vector<Part> parts;
    parts.reserve(tabs.size());
    for (const NoteTab& tab : tabs)
        parts.push_back({store::rightTrimmed(toStoredText(tab.text)), storedName(tab.name)});
    QByteArray header = soundHeader(sound);

    qint64 total = storedLength(header);
    for (const Part& p : parts)
        total += storedLength(p.text) + storedLength(p.name) + MarkerLength;
    qint64 excess = total - StoredTextLimit;
    int cut = 0;
    const auto shorten = [&](Part& p) {
        if (excess <= 0)
            return;
        const int had = storedLength(p.text);
        // The cut can remove more than asked, since a lone CR and newly exposed trailing blanks
        // also go, so gone is measured afterwards and excess may drop below zero.
        p.text = cutTabText(p.text, int(std::max<qint64>(0, had - excess)));
        const int gone = had - storedLength(p.text);
        excess -= gone;
        cut += gone;
    };
    const int count = int(parts.size());
    if (editedTab >= 0 && editedTab < count)
        shorten(parts[size_t(editedTab)]);
    // The edited tab comes round again here; with excess at zero or less that does nothing.
    for (int i = count - 1; i >= 0; --i)
        shorten(parts[size_t(i)]);
    // Only a text from elsewhere gets this far: a header or more tabs than
    // the limit can name. Those go rather than a marker being cut.
    if (excess > 0 && !header.isEmpty()) {
        excess -= storedLength(header);
        cut += storedLength(header);
        header.clear();
    }
    // Tabs go whole from the end, each taking its name and markers with it, until the rest fits.
    while (excess > 0 && !parts.empty()) {
        const int gone = storedLength(parts.back().name) + MarkerLength;
        excess -= gone;
        cut += gone;
        parts.pop_back();
    }

    QByteArray out = header;
    for (const Part& p : parts) {
        out += p.text;
        out += TabMark1;
        out += TabMark2;
        out += p.name;
        out += TabEnd;
    }
    if (leftOut)
        *leftOut = cut;
    return out;
}

QString plainText(const QByteArray& stored, const QString& defaultName)
{
    QStringList parts;
    for (const NoteTab& tab : splitTabs(splitSoundHeader(stored, nullptr), defaultName))
        parts << tab.text;
    // The sound header is dropped and tabs are joined by an empty line.
    return parts.join(QStringLiteral("\n\n"));
}

MergedText mergeChangedText(const std::vector<NoteTab>& base, const std::vector<NoteTab>& theirs,
                            const std::vector<NoteTab>& ours, const QString& stamp,
                            const QString& sound)
{
    MergedText out;
    out.tabs = theirs;
    // Both sides go through the stored line ends and lose trailing blanks, so "a\n" and "a" count
    // as the same text.
    const auto sameText = [](const QString& a, const QString& b) {
        return store::rightTrimmed(fromStoredText(toStoredText(a))) ==
               store::rightTrimmed(fromStoredText(toStoredText(b)));
    };
    for (size_t i = 0; i < ours.size(); ++i) {
        const NoteTab& mine = ours[i];
        if (store::rightTrimmed(mine.text).trimmed().isEmpty())
            continue;
        // Compared only with the base tab at the same place, so a tab that is new or moved in ours
        // counts as changed.
        if (i < base.size() && sameText(base[i].text, mine.text))
            continue; // not changed here
        if (std::any_of(theirs.begin(), theirs.end(),
                        [&](const NoteTab& t) { return sameText(t.text, mine.text); }))
            continue;
        NoteTab kept;
        kept.number = int(out.tabs.size()) + 1;
        // The name is the stamp, a space and the tab's name, cut to 25 characters and trimmed:
        // "Mine" and "Notes" give "Mine Notes".
        kept.name = store::rightTrimmed(
            store::cutToCharacters(stamp + QLatin1Char(' ') + mine.name, TabNameLength));
        kept.text = mine.text;
        out.added.push_back(int(out.tabs.size()));
        out.tabs.push_back(kept);
    }
    // All or nothing: when the tabs would exceed 12 or the limit, none of ours is added.
    if (int(out.tabs.size()) > MaxTabs || composedLength(out.tabs, sound) > StoredTextLimit) {
        out.tabs = theirs;
        out.added.clear();
        out.fits = false;
    }
    return out;
}

} // namespace pinwell::notes
