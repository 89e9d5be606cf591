#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// What the Manage notes window shows or copies of a stored note text.
namespace pinwell::manage {

// The preview of the tree rows (see NoteRow::preview).
QString rowPreview(const QByteArray& stored);
QString rowPreview(QByteArrayView stored);
// The first tab's text for the preview box: no sound header, no markers.
QString firstTabText(const QByteArray& stored);
// What Copy puts on the clipboard: every tab as plain text, trailing blanks
// and line ends off.
QString copyText(const QByteArray& stored);

} // namespace pinwell::manage
