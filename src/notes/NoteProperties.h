#pragma once

#include "core/NoteText.h"
#include "platform/StdDate.h"

#include <QString>
#include <optional>
#include <vector>

// What the properties window of a note decides without widgets: the alarm's
// quick settings, the folder a typed name stands for, the open sound a note
// can keep, and the edits of the tab list.
namespace pinwell::notes {

// The quick settings of the alarm, as their menu numbers them: 1-5 in 1-5
// hours, 6 today at 13:00, 7 tomorrow at 09:00, 8 in a week at this time.
inline constexpr int QuickAlarmCount = 8;
inline constexpr int QuickAlarmOnePm = 6;

// Whether a quick setting can be chosen at `clock` (a standard time): today
// at 13:00 cannot from 12:59 on.
bool quickAlarmEnabled(int choice, qint32 clock);
// The alarm a quick setting gives at `now`, to the minute. Hours run on past
// midnight into the next day (22:30 and three hours is tomorrow at 01:30).
// {0, 0} for a choice out of range.
StdDateTime quickAlarm(int choice, StdDateTime now);
// The same day a month after `date`; a day the month does not have runs on
// into the next (31 January 2023 gives 3 March). 0 stays 0.
qint32 sameDayNextMonth(qint32 date);

// Whether a path can be a note's open sound: the text's header keeps it
// between "![[" and "]" as UTF-8, so it must not hold "]" or a line break,
// must read back as the same text and be at most 255 characters long.
bool soundPathStorable(const QString& path);
inline constexpr int SoundPathLength = 255;

// The folders (subjects) of the user `per`, in the order of their key.
// `rc` gets the store's error; what was read before it is returned.
std::vector<QString> userFolders(const QString& dataDirectory, const QString& per, int* rc);

// The subject a note of `per` takes for the folder box's text: blank for a
// blank box (the note is filed under none), the stored spelling of a folder
// the user has under that name in any case, or else a new folder of that
// name, added for the user. `added` says whether one was added; `rc` gets the
// store's error, and the result is then empty and nothing was added.
struct FolderChoice
{
    QString subject;
    bool added = false;
    int rc = 0;
};
FolderChoice chooseFolder(const QString& dataDirectory, const QString& per, const QString& typed);

// Asks for a tab's name in the small tab-name window: mode 0 for a new tab
// (the entry starts empty), any other mode renames the tab named `current`.
// The name, cut to the field and without trailing blanks; blank when
// cancelled (OK on a blank name is not taken).
QString MainPropertiesTab(int mode, const QString& current = QString());

// The tab list as the properties window edits it. Rows are the tabs in their
// order, 0-based here.
class TabListEdit
{
public:
    // current: the note's current tab, 1-based.
    TabListEdit(std::vector<NoteTab> tabs, int current);

    const std::vector<NoteTab>& tabs() const { return m_tabs; }
    // Moves a row one place up (delta -1) or down (+1); false when it cannot
    // move.
    bool move(int row, int delta);
    // Sets or clears the row's removal mark (the text `mark`).
    void toggleMark(int row, const QString& mark);
    // Gives the row a name; a blank name changes nothing (false).
    bool rename(int row, const QString& name);
    bool isMarked(int row) const;

    // The tabs the note keeps: on OK the marked ones go; on Cancel every tab
    // stays and the marks are dropped. Tabs are renumbered from 1. May be
    // empty (every tab removed).
    std::vector<NoteTab> result(bool ok) const;
    // The tab the note shows next, 1-based: the first after a mark was set or
    // cleared, else the tab it showed, wherever it moved.
    int resultCurrent() const;

private:
    std::vector<NoteTab> m_tabs;
    int m_currentRow = 0; // the row of the note's current tab
    bool m_marksTouched = false;
};

} // namespace pinwell::notes
