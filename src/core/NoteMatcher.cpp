#include "core/NoteMatcher.h"

#include <QChar>
#include <QList>
#include <algorithm>
#include <cstring>

namespace pinwell {

namespace {

// Stands for a byte that does not start a UTF-8 character (a marker byte,
// a stray continuation byte, a cut sequence); equal to no folded character.
constexpr char32_t NotAChar = 0xFFFFFFFF;
// Above this no character has another case.
constexpr char32_t LastCased = 0x1FFFF;

struct AsciiFold
{
    std::array<char32_t, 128> table{};
    constexpr AsciiFold()
    {
        for (char32_t c = 0; c < 128; ++c)
            table[c] = (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    }
};
constexpr AsciiFold asciiFold;

char32_t fold(char32_t cp)
{
    if (cp < 128)
        return asciiFold.table[cp];
    return QChar::toCaseFolded(cp);
}

// The character at p (p < end) and its length in bytes.
char32_t decode(const unsigned char* p, const unsigned char* end, int* length)
{
    const unsigned char b = *p;
    *length = 1;
    if (b < 0x80)
        return b;
    int n;
    char32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07;
    } else {
        return NotAChar;
    }
    if (end - p < n)
        return NotAChar;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return NotAChar;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    *length = n;
    return cp;
}

unsigned char leadByte(char32_t cp)
{
    if (cp < 0x80)
        return static_cast<unsigned char>(cp);
    if (cp < 0x800)
        return static_cast<unsigned char>(0xC0 | (cp >> 6));
    if (cp < 0x10000)
        return static_cast<unsigned char>(0xE0 | (cp >> 12));
    return static_cast<unsigned char>(0xF0 | (cp >> 18));
}

bool isBlankNeedle(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c == QLatin1Char(' '); });
}

} // namespace

NoteMatcher::NoteMatcher(const QString& needle, Case mode)
{
    qsizetype end = needle.size();
    while (end > 0 && needle.at(end - 1) == QLatin1Char(' '))
        --end;
    const QString trimmed = needle.left(end);
    m_blank = trimmed.isEmpty() || isBlankNeedle(trimmed);
    if (m_blank)
        return;
    if (mode == Case::Exact) {
        m_bytes = trimmed.toUtf8();
        return;
    }

    for (const char32_t cp : trimmed.toUcs4())
        m_folded.push_back(fold(cp));
    // Which characters fold onto the needle's: the first one's give the bytes
    // a match can start with; when none has another form (digits, most CJK),
    // folding changes nothing and the needle is looked for byte by byte.
    std::vector<char32_t> wanted = m_folded;
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    bool otherForms = false;
    m_startByte[leadByte(m_folded.front())] = true;
    for (char32_t cp = 0; cp <= LastCased; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const char32_t f = fold(cp);
        if (f == cp && !std::binary_search(wanted.begin(), wanted.end(), cp))
            continue;
        if (!std::binary_search(wanted.begin(), wanted.end(), f))
            continue;
        if (f != cp)
            otherForms = true;
        if (f == m_folded.front())
            m_startByte[leadByte(cp)] = true;
    }
    if (!otherForms) {
        m_bytes = QString::fromUcs4(m_folded.data(), qsizetype(m_folded.size())).toUtf8();
        m_folded.clear();
        return;
    }
    m_byBytes = false;
}

bool NoteMatcher::foldedAt(const unsigned char* p, const unsigned char* end) const
{
    for (const char32_t want : m_folded) {
        if (p >= end)
            return false;
        const unsigned char b = *p;
        if (b < 0x80) {
            if (asciiFold.table[b] != want)
                return false;
            ++p;
            continue;
        }
        int length;
        const char32_t cp = decode(p, end, &length);
        if (cp == NotAChar || fold(cp) != want)
            return false;
        p += length;
    }
    return true;
}

bool NoteMatcher::contains(QByteArrayView utf8) const
{
    if (m_blank)
        return true;
    const auto* data = reinterpret_cast<const unsigned char*>(utf8.data());
    const qsizetype size = utf8.size();
    if (m_byBytes) {
        if (size < m_bytes.size())
            return false;
        return ::memmem(data, size_t(size), m_bytes.constData(), size_t(m_bytes.size())) != nullptr;
    }
    const unsigned char* end = data + size;
    for (const unsigned char* p = data; p < end; ++p) {
        if (m_startByte[*p] && foldedAt(p, end))
            return true;
    }
    return false;
}

bool NoteMatcher::containsInNoteText(QByteArrayView stored) const
{
    if (m_blank)
        return true;
    if (stored.startsWith("![[")) {
        // As the note window reads the header: up to the first "]".
        const qsizetype close = stored.indexOf(']');
        if (close >= 0)
            stored = stored.sliced(close + 1);
    }
    return contains(stored);
}

} // namespace pinwell
