#pragma once

#include "core/NoteFileName.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <optional>

// Where a note window goes and how it looks (the packed STI:FILENAME field
// is read and written by core/NoteFileName.h): the screen rules for a stored position, the cascade,
// colours and the title.
namespace pinwell {
struct Sticky;
}

namespace pinwell::notes {

// Where a note with a stored place opens on a desktop made of these screens
// (their rectangles in desktop pixels, as the window system reports them; the
// first is the primary one). Used for every note, so it is a pure function.
//
// A note that lies on a screen stays where it was, on that screen (the one
// holding most of it), with the rules of the desktop's edges: a left edge at
// or beyond the desktop's left side (x below the screen's left + 1, nothing
// on its left) moves to the screen's left + adjustDown + 1; a top edge at or
// beyond the desktop's top to the screen's top + 1; a width or height larger
// than the screen becomes the screen's minus the window's current one.
//
// A note on no screen (its monitor was unplugged or shrank) comes back onto
// the nearest screen, as close to where it was as it can while being wholly
// visible, and no larger than that screen.
//
// nullopt when there is no screen at all: the window then stays where the
// window system put it.
std::optional<QRect> placeOnScreens(QRect stored, const QList<QRect>& screens, QSize current,
                                    int adjustDown);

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
