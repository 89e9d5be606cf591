#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// The stored form of a note's text: an optional sound header "![[path]", then
// every tab as its text, the bytes FC FB, its name and FD. The marker bytes
// never occur in UTF-8, so they cannot collide with what the user types.
namespace pinwell::notes {

inline constexpr int MaxTabs = 12;
inline constexpr int StoredTextLimit = 25000;
inline constexpr int TabNameLength = 25;

struct NoteTab {
    int number = 1;
    QString name;
    QString deletedMark; // set while the properties window marks it for removal
    QString text;        // as the text box shows it: "\n" line ends
};

// Splits "![[path]" off the front. `sound` gets the path (blank when there is
// no header or it has no closing "]", in which case the text is left whole).
QByteArray splitSoundHeader(const QByteArray& stored, QString* sound);

// The tabs of a stored text (without header). A text without the FC FB pair
// is one tab named `defaultName`; a last tab without its closing FD is
// dropped.
std::vector<NoteTab> splitTabs(const QByteArray& text, const QString& defaultName);

// All tabs in the stored form, cut to 25,000 characters; then the sound
// header in front, and cut again.
QByteArray composeStored(const std::vector<NoteTab>& tabs, const QString& sound);

// Line ends between the text box ("\n") and the stored text ("\r\n").
QByteArray toStoredText(const QString& boxText);
QString fromStoredText(const QByteArray& stored);

// The whole note as plain text: every tab's text, tabs joined by an empty
// line, for places that show or send the text without tabs.
QString plainText(const QByteArray& stored, const QString& defaultName);

} // namespace pinwell::notes
