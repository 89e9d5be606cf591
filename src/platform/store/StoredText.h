#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace pinwell::store {

// Text fields go to the file as UTF-8, with one exception: the marker byte
// FEh, which no UTF-8 text contains, is how the file marks a field's special
// form (the search form of a note's attachment). In memory it is held as
// U+FFFE, a noncharacter that no typed text or window title carries, so the
// rest of the program never meets a byte that is not UTF-8.
inline constexpr char16_t TextMarker = 0xFFFE;

// The bytes a text is stored as: UTF-8, each U+FFFE as the byte FEh.
QByteArray toStoredText(const QString& text);
// The text of stored bytes: UTF-8, each byte FEh as U+FFFE.
QString fromStoredText(QByteArrayView bytes);

} // namespace pinwell::store
