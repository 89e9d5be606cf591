#pragma once

#include <QIcon>
#include <QString>

namespace pinwell::platform {

// The program's pictures: icons drawn for it and built into the window
// library as resources. Callers name a picture like a file ("notes2.ico");
// the picture is kept under its resource name ("NOTES2_ICO"), one image per
// size it was drawn at (16, 24, 32 and 48 pixels).

// Registers the picture resources with Qt. They live in a static library, so
// the linker keeps them only when something refers to them; this is that
// reference. picture() calls it itself; calling it again does nothing.
void initPictures();

// The resource name of a picture named like a file: trailing blanks removed,
// a leading "~" dropped (it asks for the program's own copy, and every
// picture is the program's own), the fourth character from the end turned
// into "_" when it is a ".", and the whole in upper case. "notes2.ico" gives
// "NOTES2_ICO", "jotbox_ico" gives "JOTBOX_ICO", "~history.ico" gives
// "HISTORY_ICO".
QString pictureResourceName(const QString& fileLikeName);

// The picture named fileLikeName, with every size it was drawn at, or a null
// icon when the program has no picture of that name. Names compare without
// case. A picture is loaded once and then served from a cache, so repeated
// calls return the same icon (equal cacheKey()). Needs a QGuiApplication;
// call it from the GUI thread.
QIcon picture(const QString& fileLikeName);

} // namespace pinwell::platform
