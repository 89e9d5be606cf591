/*
 * Derives display texts from a stored note's bytes. The tree preview is scanned directly on the
 * UTF-8 bytes. The first tab's text and the clipboard text go through the split and plain-text
 * functions of core/NoteText.h.
 */
#include "manage/NotePreview.h"

#include "core/NoteText.h"

namespace pinwell::manage {

namespace {

constexpr int PreviewCharacters = 80;

bool isMarker(unsigned char b)
{
    return b == 0xFC || b == 0xFB || b == 0xFD;
}

QByteArrayView withoutSoundHeader(QByteArrayView stored)
{
    // A header is skipped only when it opens with "![[" and has a ']'; without a ']' the whole
    // text is scanned.
    if (stored.startsWith("![[")) {
        const qsizetype close = stored.indexOf(']');
        if (close >= 0)
            return stored.sliced(close + 1);
    }
    return stored;
}

} // namespace

QString rowPreview(QByteArrayView stored)
{
    // One pass over at most the first 80 characters of the first tab: the
    // rest of a long text is never looked at.
    const QByteArrayView text = withoutSoundHeader(stored);
    int characters = 0;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Continuation bytes are skipped without being counted, so the stop index always falls on
        // the start of a character. After 80 characters the cut falls at the lead byte of the
        // 81st.
        if ((b & 0xC0) == 0x80)
            continue; // inside a character
        if (characters == PreviewCharacters || isMarker(b))
            break;
        if (b == '\r' || b == '\n')
            return QString::fromUtf8(text.first(i)) + QStringLiteral(" ...");
        ++characters;
    }
    return QString::fromUtf8(text.first(i));
}

QString rowPreview(const QByteArray& stored)
{
    return rowPreview(QByteArrayView(stored));
}

QString firstTabText(const QByteArray& stored)
{
    const auto tabs = notes::splitTabs(notes::splitSoundHeader(stored, nullptr), QString());
    return tabs.empty() ? QString() : tabs.front().text;
}

QString copyText(const QByteArray& stored)
{
    QString text = notes::plainText(stored, QString());
    qsizetype end = text.size();
    while (end > 0 &&
           (text.at(end - 1) == QLatin1Char(' ') || text.at(end - 1) == QLatin1Char('\n')))
        --end;
    text.truncate(end);
    return text;
}

} // namespace pinwell::manage
