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

struct NoteTab
{
    int number = 1;
    QString name;
    QString deletedMark; // set while the properties window marks it for removal
    QString text;        // as the text box shows it: "\n" line ends
};

// Splits "![[path]" off the front. `sound` gets the path (blank when there is
// no header or it has no closing "]", in which case the text is left whole).
QByteArray splitSoundHeader(const QByteArray& stored, QString* sound);

// The tabs of a stored text (without header). A text without the FC FB pair
// is one tab named `defaultName`. Text cut off before its markers (a last tab
// whose FD, name or whole marker is missing) is still a last tab that runs
// to the end of the text, so nothing stored is dropped.
std::vector<NoteTab> splitTabs(const QByteArray& text, const QString& defaultName);

// All tabs in the stored form with the sound header in front, never longer
// than 25,000 characters and never cut inside the tab markers: when the text
// is too long the end of tab `editedTab` (0-based) is shortened first, then
// the other tabs from the last one back. `leftOut` gets the characters that
// did not fit.
QByteArray composeStored(const std::vector<NoteTab>& tabs, const QString& sound, int editedTab = -1,
                         int* leftOut = nullptr);

// Characters of a stored text as the store counts them: every byte that does
// not continue a UTF-8 sequence (so each marker byte is one).
int storedLength(const QByteArray& stored);
// Characters the text box's text takes once stored: code points, every line
// end written as CR LF and so counted twice.
int storedLength(const QString& boxText);
// The longest start of the box's text that takes at most `chars` characters
// once stored; it never splits a character.
QString cutToStoredLength(const QString& boxText, int chars);
// The characters tab `index` may hold, after the header and every other tab
// (text and markers) and its own markers have their place. Negative when the
// rest is already over the limit (a note written elsewhere).
int roomForTab(const std::vector<NoteTab>& tabs, const QString& sound, int index);

// Line ends between the text box ("\n") and the stored text ("\r\n").
QByteArray toStoredText(const QString& boxText);
QString fromStoredText(const QByteArray& stored);

// The whole note as plain text: every tab's text, tabs joined by an empty
// line, for places that show or send the text without tabs.
QString plainText(const QByteArray& stored, const QString& defaultName);

// When a note's record was rewritten elsewhere while a window had it open:
// `base` is what the window last read or wrote, `theirs` what the record holds
// now, `ours` what the window holds. The result keeps all of theirs and adds
// every tab of ours whose text the window changed (and is not blank or
// already among theirs) as a new tab named `stamp` and its own name.
struct MergedText
{
    std::vector<NoteTab> tabs;
    std::vector<int> added; // 0-based places of the tabs that came from ours
    // False when ours would not fit (too many tabs, or the text too long):
    // `tabs` is then theirs alone and ours must be kept elsewhere.
    bool fits = true;
};
MergedText mergeChangedText(const std::vector<NoteTab>& base, const std::vector<NoteTab>& theirs,
                            const std::vector<NoteTab>& ours, const QString& stamp,
                            const QString& sound);

} // namespace pinwell::notes
