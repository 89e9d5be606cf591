#pragma once

#include <QRect>
#include <QString>
#include <optional>

// The packed STI:FILENAME field of a note: where its window stood and the
// window it is attached to. Read by the note window, the control window's
// attachment scan and every subsystem that shows a note's place.
namespace pinwell::notes {

inline constexpr int AttachmentLength = 128;
// A window title is read to 128 characters and compared and kept by its
// first 100.
inline constexpr int WindowTitleReadLength = 128;
inline constexpr int AttachmentTitleLength = 100;
// The search form of an attachment: the mark, then a text of up to 32
// characters; the note belongs to every window whose title contains that
// text, case ignored. The mark is held as U+FFFE and stored as the byte FEh
// (see store/StoredText.h); nothing else may carry it, so window titles are
// read without it.
inline constexpr char16_t AttachmentSearchMark = 0xFFFE;
inline constexpr int AttachmentSearchLength = 32;

// Characters 1-24: x, y, width, height ("n-06" each), or 24 blanks.
std::optional<QRect> storedGeometry(const QString& fileName);
// Characters 25-152, trailing blanks removed.
QString attachmentText(const QString& fileName);
// The whole field: geometry (blanks when none, e.g. minimised), the
// attachment text, and the web-update mark "Y" at 153.
QString packFileName(const std::optional<QRect>& geometry, const QString& attachment);

// The search form of a typed text: the mark and the text (cut to 32
// characters, trailing blanks off, marks taken out); empty when the text is
// blank, as a blank search would match every window.
QString searchAttachment(const QString& text);
// The text of a search form; nothing for a title or a blank attachment.
std::optional<QString> attachmentSearchText(const QString& attachment);
// The attachment as the user reads it: the title, or the search text
// between asterisks; never the mark.
QString attachmentForDisplay(const QString& attachment);
// A window title as attaching reads it: marks taken out, cut to 128
// characters, trailing blanks off.
QString readableWindowTitle(const QString& title);
// Whether a window with this title (as readableWindowTitle gives it) is one
// the attachment names: the title's first 100 characters equal to the
// attachment's, or for the search form the title containing the text, case
// ignored.
bool attachmentMatches(const QString& attachment, const QString& title);

} // namespace pinwell::notes
