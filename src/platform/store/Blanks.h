#pragma once

#include <QByteArray>
#include <QString>

namespace pinwell::store {

// Text fields are kept padded with blanks to their width, so a value as the
// user meant it is the field without its trailing blanks. Only the blank
// itself is trimmed: a trailing tab or line end is part of the text.
inline QString rightTrimmed(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return end == text.size() ? text : text.left(end);
}

inline QByteArray rightTrimmed(QByteArray bytes)
{
    qsizetype end = bytes.size();
    while (end > 0 && bytes.at(end - 1) == ' ')
        --end;
    bytes.truncate(end);
    return bytes;
}

} // namespace pinwell::store
