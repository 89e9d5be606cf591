#pragma once

#include "platform/store/Blanks.h"

#include <QString>

// Edits the note commands make to the text of the current tab, worked out on
// plain text so they can be checked without a window. Texts use the text
// box's "\n" line ends; positions are indexes into the QString, which is
// what a QTextCursor counts in a plain-text document.
namespace pinwell::notes {

// Bullet mode of a note window: off, on (every new line gets a bullet), or
// just asked for by the Bullet command.
enum BulletMode { BulletOff = 0, BulletOn = 1, BulletRequested = 3 };

inline const QString BulletText = QStringLiteral("\u2022 ");

struct CaretEdit
{
    QString text;
    int caret = 0; // characters before the caret
    int bulletMode = BulletOff;
};

// The text without trailing blanks.
using store::rightTrimmed;

// Puts `insert` (a bullet, a date stamp) into `text` at the caret:
// - into an empty text: the insert followed by two blanks, the caret after
//   the insert;
// - at or after the last character that is not a blank: a line break first
//   unless the caret already follows one, then the insert and two blanks; the
//   blanks after the caret are dropped; the caret after the insert;
// - at the start of a text: the insert in front, the caret after it;
// - inside the text: the same line-break rule, the insert between the two
//   halves, the caret after it.
// A requested bullet mode becomes on, except at the start of a text longer
// than a bullet line and inside the text, where it ends.
CaretEdit insertAtCaret(const QString& text, int caret, const QString& insert, int bulletMode);

// The text of the Append Clipboard command: the clipboard's text on a line of
// its own after the note's text, or the clipboard's text alone when the note
// is blank.
QString appendClipboard(const QString& text, const QString& clipboard);

// Select All: from the first character to the last one that is not a blank.
// Returns the length of that range.
int selectAllLength(const QString& text);

// A note title taken from selected text: line breaks become blanks and the
// title is cut to 35 characters (never inside a character).
QString titleFromSelection(const QString& selected);

// Text of a date stamp: the date (short date, four-digit year), a blank, the
// time (short time) and ": ".
QString dateStamp(qint32 stdDate, qint32 stdTime);

} // namespace pinwell::notes
