#pragma once

#include <QRect>
#include <QString>
#include <optional>

// The packed STI:FILENAME field of a note: where its window stood and the
// window it is attached to. Read by the note window, the control window's
// attachment scan and every subsystem that shows a note's place.
namespace pinwell::notes {

inline constexpr int AttachmentLength = 128;

// Characters 1-24: x, y, width, height ("n-06" each), or 24 blanks.
std::optional<QRect> storedGeometry(const QString& fileName);
// Characters 25-152, trailing blanks removed.
QString attachmentText(const QString& fileName);
// The whole field: geometry (blanks when none, e.g. minimised), the
// attachment text, and the web-update mark "Y" at 153.
QString packFileName(const std::optional<QRect>& geometry, const QString& attachment);

} // namespace pinwell::notes
