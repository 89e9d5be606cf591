#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <vector>

// What the clipboard log keeps for the whole run: the patterns of its
// privacy list and its three pattern tabs, the text the recorder saw last,
// and the flag the log window sets while it puts a text on the clipboard.
namespace pinwell::cliplog {

inline constexpr int PatternLength = 80;
inline constexpr int TextLength = 25000;
inline constexpr int SortFieldLength = 255;

// One pattern: tab 0 is the privacy list ("ClipboardFilter0"), tabs 4, 5
// and 6 the window's pattern tabs ("ClipboardFilter1" to "3").
struct ClipboardPattern
{
    qint16 tab = 0;
    QString pattern;
    friend bool operator==(const ClipboardPattern&, const ClipboardPattern&) = default;
};

// The patterns of the four values in order (tabs 0, 4, 5, 6): each value cut
// at every "|", each piece without trailing blanks and cut to 80
// characters. Blank pieces are dropped: they would match every text.
std::vector<ClipboardPattern> buildClipboardPatterns(const std::array<QString, 4>& filters);

// The patterns of one tab, upper-cased as the log compares them.
QStringList upperPatterns(const std::vector<ClipboardPattern>& patterns, int tab);

struct ClipboardState
{
    static ClipboardState& instance();
    std::vector<ClipboardPattern> patterns;
    QString lastText;    // at most TextLength characters
    bool primed = false; // lastText holds what the clipboard had when the watch began
    bool selfCopy = false;
};

} // namespace pinwell::cliplog
