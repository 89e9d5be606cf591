#pragma once

#include "manage/ManageRows.h"

#include <QString>

// Texts, icons, age groups and order of the rows of the Manage notes window.
namespace pinwell::manage {

// A note row's text on the trees: the title, and unless the note is locked or
// details are hidden, " (" preview ")" after the title without its trailing
// blanks. At most 200 characters.
QString noteRowText(const NoteRow& row, bool hideDetails);

// The tree icon of a note row (3 locked, else 4..10 by colour) and the list
// icon of a colour (1..7, 0 for none). Numbers index the icon lists below.
int treeIcon(const NoteRow& row);
int listIcon(quint8 useColor);
// The picture names of tree icons 1..10 and list icons 1..7.
QString treeIconName(int icon);
QString listIconName(int icon);

// The age group (1..10) of a date against today; a date after today is in
// group 1 and a zero date in group 10.
int ageGroup(qint32 date, qint32 today);
// The text of an age group's row.
QString ageGroupText(int group);

// The texts of the list's columns 4 and 5 (entry date and time, alarm date).
QString listEntryText(const NoteRow& row);
QString listAlarmText(const NoteRow& row);

// The list's order for sort column 1..6 (ascending; dates by value).
bool listLess(const NoteRow& a, const NoteRow& b, int column);

} // namespace pinwell::manage
