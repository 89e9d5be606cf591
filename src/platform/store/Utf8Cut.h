#pragma once

#include <QByteArray>
#include <QString>

namespace pinwell::store {

// Cuts UTF-8 bytes to `chars` characters without splitting one. A character
// is a byte that does not continue a sequence, so single marker bytes that are
// not UTF-8 at all (the note's tab markers) count as one character each.
inline QByteArray cutCharacters(const QByteArray& bytes, int chars)
{
    if (bytes.size() <= chars) // every character takes at least one byte
        return bytes;
    int seen = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if ((c & 0xC0) != 0x80 && seen++ == chars)
            return bytes.left(i);
    }
    return bytes;
}

// The same for text: a character is a code point, so a surrogate pair is one.
inline QString cutToCharacters(const QString& text, int chars)
{
    if (text.size() <= chars)
        return text;
    int seen = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())
            continue;
        if (seen++ == chars)
            return text.left(i);
    }
    return text;
}

} // namespace pinwell::store
