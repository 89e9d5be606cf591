/*
 * Turns the rows of the Manage notes window into what it shows: row texts cut to fixed lengths,
 * icon numbers with their picture names, age groups with their captions, the list's date columns
 * and the list's sort order. The functions keep no state. Icon numbers are 1-based indexes into
 * TreeIcons and ListIcons, and a number outside a table gives an empty name. listLess builds each
 * column's order from small comparisons that lessBy calls one after another, so a later key is
 * compared only when the earlier ones tie.
 */
#include "manage/ManageText.h"

#include "core/FormatPictures.h"
#include "core/ProgramState.h"
#include "platform/store/Blanks.h"
#include "platform/store/Utf8Cut.h"

#include <array>
#include <initializer_list>

namespace pinwell::manage {

namespace {

constexpr int RowTextLength = 200;
constexpr int EntryTextLength = 22;

// Tree icons 1..10.
constexpr std::array<const char*, 10> TreeIcons = {
    "152b.ico",    "home.ico",    "lock.ico",    "jotbox2.ico",  "jotboxB.ico",
    "jotboxG.ico", "jotboxO.ico", "jotboxP.ico", "jotboxPu.ico", "jotboxR.ico",
};
// List icons 1..7, by note colour.
constexpr std::array<const char*, 7> ListIcons = {
    "jotbox2.ico",  "jotboxb.ico", "jotboxg.ico", "jotboxr.ico",
    "jotboxpu.ico", "jotboxo.ico", "jotboxp.ico",
};

// Texts in the list order without regard to letter case.
int compareText(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive);
}

// Orders by the components in turn: each is a call giving -1, 0 or 1 (or
// any sign), made only when the ones before it tie, as the texts cost far
// more to compare than the numbers.
template <class... Compare> bool lessBy(const Compare&... comparisons)
{
    // The fold runs the comparisons left to right, and once c is non-zero the conditional keeps it
    // without calling the rest. Example: subject ties (0) and title gives -1, so c is -1 and the
    // result is true. If every comparison ties, c stays 0 and the result is false, so equal rows
    // are not less either way.
    int c = 0;
    ((c = c != 0 ? c : comparisons()), ...);
    return c < 0;
}

int compareNumber(qint64 a, qint64 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

QString noteRowText(const NoteRow& row, bool hideDetails)
{
    // Locked rows, or rows with details hidden, show the title as stored, trailing blanks
    // included. Otherwise title "Shop  " with preview "milk" gives "Shop (milk)".
    QString text = row.title;
    if (!row.locked && !hideDetails)
        text =
            store::rightTrimmed(row.title) + QStringLiteral(" (") + row.preview + QLatin1Char(')');
    return store::cutToCharacters(text, RowTextLength);
}

int treeIcon(const NoteRow& row)
{
    // A lock takes icon 3 whatever useColor is. Colours 2..7 take icons 5, 6, 10, 9, 7 and 8;
    // colour 1, 0 and unknown values take 4.
    if (row.locked)
        return 3;
    switch (row.useColor) {
    case 2:
        return 5;
    case 3:
        return 6;
    case 4:
        return 10;
    case 5:
        return 9;
    case 6:
        return 7;
    case 7:
        return 8;
    default:
        return 4;
    }
}

int listIcon(quint8 useColor)
{
    // A colour is its own list icon number; any other value gives 0, which listIconName turns into
    // an empty name.
    return useColor >= 1 && useColor <= 7 ? int(useColor) : 0;
}

QString treeIconName(int icon)
{
    return icon >= 1 && icon <= int(TreeIcons.size()) ? QString::fromLatin1(TreeIcons[icon - 1])
                                                      : QString();
}

QString listIconName(int icon)
{
    return icon >= 1 && icon <= int(ListIcons.size()) ? QString::fromLatin1(ListIcons[icon - 1])
                                                      : QString();
}

int ageGroup(qint32 date, qint32 today)
{
    if (date == 0)
        return 10;
    // Computed in 64 bits so the subtraction cannot overflow. Example: today 1000 and date 995
    // give age 5 and group 6, date 990 gives age 10 and group 8, and an age of 21 or more gives
    // group 10.
    const qint64 age = qint64(today) - date;
    if (age < 0) // dated after today (another computer's clock, a moved clock)
        return 1;
    if (age <= 6)
        return int(age) + 1;
    if (age <= 13)
        return 8;
    if (age <= 20)
        return 9;
    return 10;
}

QString ageGroupText(int group)
{
    switch (group) {
    case 1:
        return Translate(80);
    case 2:
        return Translate(81);
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        // Groups 3..7 put the age in the caption: group 4 gives "3 " followed by text 82.
        return QString::number(group - 1) + QLatin1Char(' ') + Translate(82);
    case 8:
        return Translate(83);
    case 9:
        return Translate(84);
    case 10:
        return Translate(85);
    default:
        return QString();
    }
}

QString listEntryText(const NoteRow& row)
{
    const QString text = pictures::format(QStringLiteral("d017"), row.entryDate) +
                         QStringLiteral(" - ") +
                         pictures::format(QStringLiteral("t07"), row.entryTime);
    return store::cutToCharacters(text, EntryTextLength);
}

QString listAlarmText(const NoteRow& row)
{
    return pictures::format(QStringLiteral("d017b"), row.warnDate);
}

bool listLess(const NoteRow& a, const NoteRow& b, int column)
{
    const auto subject = [&] { return compareText(a.subject, b.subject); };
    const auto title = [&] { return compareText(a.title, b.title); };
    const auto entryDate = [&] { return compareNumber(a.entryDate, b.entryDate); };
    const auto entryTime = [&] { return compareNumber(a.entryTime, b.entryTime); };
    switch (column) {
    case 2:
        return lessBy(subject, title);
    case 3:
        return lessBy(title, subject);
    case 4:
        return lessBy(entryDate, entryTime);
    case 5:
        return lessBy([&] { return compareNumber(a.warnDate, b.warnDate); }, entryDate, entryTime);
    case 6:
        return lessBy([&] { return compareText(a.attachment, b.attachment); }, subject, title);
    case 1:
    default:
        // Column 1 and any unknown column sort by colour, then entry date, then subject.
        return lessBy([&] { return compareNumber(a.useColor, b.useColor); }, entryDate, subject);
    }
}

} // namespace pinwell::manage
