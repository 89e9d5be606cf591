/*
 * Converts text to and from its stored UTF-8 form, in which each TextMarker character is written
 * as the single MarkerByte and read back as TextMarker; text without one passes through as plain
 * UTF-8.
 */
#include "platform/store/StoredText.h"

namespace pinwell::store {

namespace {
constexpr char MarkerByte = char(0xFE);
}

QByteArray toStoredText(const QString& text)
{
    if (!text.contains(QChar(TextMarker)))
        return text.toUtf8();
    QByteArray out;
    out.reserve(text.size() * 3);
    qsizetype from = 0;
    // Each run between markers is encoded on its own, and from then steps past the marker just
    // found.
    for (qsizetype at; (at = text.indexOf(QChar(TextMarker), from)) >= 0; from = at + 1) {
        out += QStringView(text).sliced(from, at - from).toUtf8();
        out += MarkerByte;
    }
    out += QStringView(text).sliced(from).toUtf8();
    return out;
}

QString fromStoredText(QByteArrayView bytes)
{
    if (!bytes.contains(MarkerByte))
        return QString::fromUtf8(bytes);
    QString out;
    out.reserve(bytes.size());
    qsizetype from = 0;
    // Decoding each slice on its own keeps the marker byte out of fromUtf8.
    for (qsizetype at; (at = bytes.indexOf(MarkerByte, from)) >= 0; from = at + 1) {
        out += QString::fromUtf8(bytes.sliced(from, at - from));
        out += QChar(TextMarker);
    }
    out += QString::fromUtf8(bytes.sliced(from));
    return out;
}

} // namespace pinwell::store
