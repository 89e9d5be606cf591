#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <optional>

// Where a note window goes and how it looks: the packed STI:FILENAME field,
// the screen rules for a stored position, the cascade, colours and the title.
namespace pinwell {
struct Sticky;
}

namespace pinwell::notes {

inline constexpr int AttachmentLength = 128;

// Characters 1-24: x, y, width, height ("n-06" each), or 24 blanks.
std::optional<QRect> storedGeometry(const QString& fileName);
// Characters 25-152, trailing blanks removed.
QString attachmentText(const QString& fileName);
// The whole field: geometry (blanks when none, e.g. minimised), the
// attachment text, and the web-update mark "Y" at 153.
QString packFileName(const std::optional<QRect>& geometry, const QString& attachment);

// The screen rules for a stored position: x below 1 becomes adjustDown + 1,
// y below 1 becomes 1, a width or height larger than the screen shrinks; the
// window moves only when x and y lie on the screen.
std::optional<QRect> placeStored(QRect stored, QSize screen, QSize current, int adjustDown);

// The n-th cascade position in dialog units.
QPoint cascadePosition(int cascadeIndex, int adjustDown);

// Colour numbers have red in the low byte, then green, then blue; the
// windows turn them into colours (platform/widgets/ColorValue.h).
// The background of note colour 1..7 (0 counts as 1): the user's own colour
// when set, else the built-in one.
int noteColor(int useColor, const std::array<int, 7>& customColors);
int flashColor();

// The window title: the note's title, and " [Alarm mm/dd/yy time]" when an
// alarm is set.
QString windowTitle(const Sticky& note);

} // namespace pinwell::notes
