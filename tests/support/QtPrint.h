/*
 * GoogleTest printers for QString and QByteArray, plus a stream operator so QString can follow <<
 * in assertion messages.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <ostream>

// Readable Qt values in GoogleTest failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
// Bytes past the first 200 are cut and marked "...", while the count still shows the full size.
inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << '"' << (b.size() > 200 ? b.left(200).toStdString() + "..." : b.toStdString()) << '"'
        << " (" << b.size() << " bytes)";
}
inline std::ostream& operator<<(std::ostream& os, const QString& s)
{
    return os << s.toStdString();
}
