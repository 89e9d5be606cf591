#pragma once

#include <QByteArray>

namespace pinwell::store {

// Cuts UTF-8 bytes to `chars` characters without splitting one. A character
// is a byte that does not continue a sequence, so single marker bytes that are
// not UTF-8 at all (the note's tab markers) count as one character each.
inline QByteArray cutCharacters(const QByteArray& bytes, int chars)
{
    int seen = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if ((c & 0xC0) != 0x80 && seen++ == chars)
            return bytes.left(i);
    }
    return bytes;
}

} // namespace pinwell::store
