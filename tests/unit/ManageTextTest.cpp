// The texts, icons, age groups and order of the rows of the Manage notes
// window: what each row shows and where it goes.
#include "manage/ManageText.h"

#include "core/FormatPictures.h"
#include "core/ProgramState.h"
#include "platform/StdDate.h"
#include "support/QtPrint.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace pinwell;
using namespace pinwell::manage;

namespace {

constexpr qint32 Today = 80000;

class ManageTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset clears whatever an earlier test left in the singleton. After it, the loop
        // appends the texts m1 to m294, so a looked-up text shows its own number; entry 80 reads
        // "m80". The cases below compare against these numbers.
        ProgramState::instance().reset();
        for (int n = 1; n <= 294; ++n)
            ProgramState::instance().Translations << QStringLiteral("m%1").arg(n);
    }
    // The singleton outlives the test, so the numbered texts are cleared again before the next
    // test.
    void TearDown() override { ProgramState::instance().reset(); }
};

// The date the rows are checked against must reach ageGroup as the current day, because each
// case's date is an offset from it and the expected group depends only on that difference.
TEST_F(ManageTextTest, AgeGroupsAndTheirRowTexts)
{
    struct Case
    {
        qint32 date;
        int group;
        const char* text;
    };
    // Groups 1 to 10 by age in days. 0 days gives 1 and 1 day gives 2. From 2 to 6 days the group
    // is days+1 and the text puts the count before m82, so Today-6 gives group 7 and "6 m82". 7 to
    // 13 days gives 8, 14 to 20 gives 9, and 21 or more gives 10. Future dates land in group 1,
    // and a date of 0 is the oldest group.
    const Case cases[] = {
        {Today, 1, "m80"},         // created today
        {Today - 1, 2, "m81"},     // yesterday
        {Today - 2, 3, "2 m82"},   // the first "days ago"
        {Today - 6, 7, "6 m82"},   // the last one
        {Today - 7, 8, "m83"},     // exactly a week
        {Today - 13, 8, "m83"},    //
        {Today - 14, 9, "m84"},    // two weeks
        {Today - 20, 9, "m84"},    //
        {Today - 21, 10, "m85"},   // older
        {Today - 5000, 10, "m85"}, //
        {Today + 1, 1, "m80"},     // dated after today (a clock set wrong elsewhere)
        {Today + 400, 1, "m80"},   //
        {0, 10, "m85"},            // never changed (CHANGEDATE 0)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "date " << c.date);
        // The group found for the date is also the key for its text, so one wrong group breaks
        // both checks.
        const int group = ageGroup(c.date, Today);
        EXPECT_EQ(group, c.group);
        EXPECT_EQ(ageGroupText(group), QString::fromUtf8(c.text));
    }
    // Group numbers outside 1 to 10 have no text.
    EXPECT_EQ(ageGroupText(0), QString());
    EXPECT_EQ(ageGroupText(11), QString());
}

TEST_F(ManageTextTest, IconsFollowTheColourAndTheTreeAndListShowTheSamePicture)
{
    struct Case
    {
        quint8 color;
        int tree;
        int list;
    };
    // Colours 1 to 7 give tree icons 4, 5, 6, 10, 9, 7, 8 and list icons equal to the colour. Any
    // other colour (0, 8, 255) falls back to tree icon 4 and list icon 0, which has no picture.
    const Case cases[] = {
        {1, 4, 1}, {2, 5, 2}, {3, 6, 3}, {4, 10, 4}, {5, 9, 5},
        {6, 7, 6}, {7, 8, 7}, {0, 4, 0}, {8, 4, 0},  {255, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour " << int(c.color));
        NoteRow row;
        row.useColor = c.color;
        EXPECT_EQ(treeIcon(row), c.tree);
        EXPECT_EQ(listIcon(c.color), c.list);
        // Where a list picture exists it is the same file as the tree picture, apart from letter
        // case.
        if (c.list != 0)
            EXPECT_EQ(treeIconName(c.tree).toLower(), listIconName(c.list).toLower());
        else
            EXPECT_EQ(listIconName(c.list), QString());
        // The lock is set only after the colour checks, so every colour is also tried with the
        // lock and must give icon 3.
        row.locked = true; // a password hides the colour
        EXPECT_EQ(treeIcon(row), 3);
    }
    // Icons 1 to 3 do not come from a colour, so their names are checked one by one. Numbers
    // outside 1 to 10 give no name.
    EXPECT_EQ(treeIconName(1), QStringLiteral("152b.ico"));
    EXPECT_EQ(treeIconName(2), QStringLiteral("home.ico"));
    EXPECT_EQ(treeIconName(3), QStringLiteral("lock.ico"));
    EXPECT_EQ(treeIconName(0), QString());
    EXPECT_EQ(treeIconName(11), QString());
}

// Every picture the rows name is one the program has.
TEST_F(ManageTextTest, EveryIconNamesAShippedPicture)
{
    // PINWELL_SOURCE_DIR comes from the build and points at the source tree, where the pictures
    // are kept.
    const QDir icons(QStringLiteral(PINWELL_SOURCE_DIR "/assets/icons"));
    QStringList names;
    for (int i = 1; i <= 10; ++i)
        names << treeIconName(i);
    for (int i = 1; i <= 7; ++i)
        names << listIconName(i);
    for (const QString& name : names) {
        // A name becomes a file name in lower case with ".ico" replaced by "_16.png", so
        // "home.ico" is looked up as "home_16.png".
        const QString file =
            name.toLower().replace(QStringLiteral(".ico"), QStringLiteral("_16.png"));
        EXPECT_TRUE(QFileInfo::exists(icons.filePath(file))) << name;
    }
}

TEST_F(ManageTextTest, NoteRowTexts)
{
    struct Case
    {
        const char* name;
        QString title;
        QString preview;
        bool locked;
        bool hideDetails;
        QString text;
    };
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    // "T (" takes 3 of the 200 characters, which leaves 197 for the preview. The emoji after 198
    // x's lies beyond the cut. A cut text gets no closing parenthesis.
    const QString longPreview = QString(198, QLatin1Char('x')) + emoji + QStringLiteral("tail");
    // Trailing blanks of the title are dropped. Hidden details or a lock leave the title alone,
    // and an empty preview still gets "()".
    const Case cases[] = {
        {"title and preview", QStringLiteral("Shopping"), QStringLiteral("milk, bread ..."), false,
         false, QStringLiteral("Shopping (milk, bread ...)")},
        {"trailing blanks of the title go", QStringLiteral("Shopping   "), QStringLiteral("milk"),
         false, false, QStringLiteral("Shopping (milk)")},
        {"details hidden", QStringLiteral("Shopping"), QStringLiteral("milk"), false, true,
         QStringLiteral("Shopping")},
        {"a locked note shows its title alone", QStringLiteral("Bank"), QStringLiteral("pin 1234"),
         true, false, QStringLiteral("Bank")},
        {"locked with details hidden", QStringLiteral("Bank"), QString(), true, true,
         QStringLiteral("Bank")},
        {"an empty note", QStringLiteral("New"), QString(), false, false, QStringLiteral("New ()")},
        {"cut at 200 characters, never inside one", QStringLiteral("T"), longPreview, false, false,
         QStringLiteral("T (") + QString(197, QLatin1Char('x'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteRow row;
        row.title = c.title;
        row.preview = c.preview;
        row.locked = c.locked;
        EXPECT_EQ(noteRowText(row, c.hideDetails), c.text);
    }
    // The cut counts characters: the emoji at 200 stays whole or goes whole.
    NoteRow row;
    row.title = QStringLiteral("T");
    // 3 + 196 = 199 characters, so the emoji is character 200. It stays whole: the text is 201
    // UTF-16 units but 200 characters.
    row.preview = QString(196, QLatin1Char('x')) + emoji + QStringLiteral("tail");
    const QString text = noteRowText(row, false);
    EXPECT_EQ(text, QStringLiteral("T (") + QString(196, QLatin1Char('x')) + emoji);
    // toUcs4 counts code points, not UTF-16 units.
    EXPECT_EQ(text.toUcs4().size(), 200);
}

TEST_F(ManageTextTest, ListDateColumns)
{
    // In the en_US locale the date picture writes month first, which the prefix check below relies
    // on.
    const ScopedPictureLocale locale{QLocale(QStringLiteral("en_US"))};
    NoteRow row;
    row.entryDate = StdDate::fromYmd(2024, 1, 2);
    // (9 × 3600 + 5 × 60) × 100 + 1 = 3270001.
    row.entryTime = (9 * 3600 + 5 * 60) * 100 + 1; // 09:05
    row.warnDate = StdDate::fromYmd(2024, 12, 31);
    // The entry column is the d017 date picture and the t07 time picture joined by " - ".
    EXPECT_EQ(listEntryText(row), pictures::format(QStringLiteral("d017"), row.entryDate) +
                                      QStringLiteral(" - ") +
                                      pictures::format(QStringLiteral("t07"), row.entryTime));
    EXPECT_TRUE(listEntryText(row).startsWith(QStringLiteral("01/02/2024 - ")))
        << listEntryText(row);
    // Whatever the two pictures give, the column stays within 22 characters.
    EXPECT_LE(listEntryText(row).size(), 22);
    EXPECT_EQ(listAlarmText(row), QStringLiteral("12/31/2024"));
    // A warnDate of 0 means no alarm, so the column is blank rather than a formatted zero date.
    row.warnDate = 0; // no alarm: blank
    EXPECT_EQ(listAlarmText(row), QString());
}

// Six rows whose order differs for every column; dates whose text order
// (month first) is not their order in time.
TEST_F(ManageTextTest, TheSixSortsOrderByValueWithTheirTies)
{
    // As month-first text, 01/01/2024 and 02/02/2024 sort before 12/31/2023, although Dec 31 is
    // the earliest. A sort by text instead of by value would fail the date columns.
    const qint32 dec31 = StdDate::fromYmd(2023, 12, 31);
    const qint32 jan1 = StdDate::fromYmd(2024, 1, 1);
    const qint32 feb2 = StdDate::fromYmd(2024, 2, 2);
    struct R
    {
        const char* id;
        quint8 color;
        const char* subject;
        const char* title;
        qint32 date;
        qint32 time;
        qint32 warn;
        const char* attachment;
    };
    const R rows[] = {
        {"A", 2, "work", "beta", jan1, 100, 0, "zeta"},
        {"B", 2, "Home", "alpha", dec31, 500, feb2, ""},
        {"C", 1, "work", "alpha", jan1, 50, feb2, "Alpha"},
        {"D", 2, "apple", "beta", dec31, 600, jan1, ""},
        {"E", 1, "Work", "Gamma", feb2, 1, 0, "alpha"},
        {"F", 3, "", "", dec31, 499, feb2, "zeta"},
    };
    std::vector<NoteRow> notes;
    for (const R& r : rows) {
        NoteRow n;
        // entryPer holds the row's letter, and the letters are joined below to read the resulting
        // order.
        n.entryPer = QString::fromLatin1(r.id); // names the row in the results
        n.useColor = r.color;
        n.subject = QString::fromLatin1(r.subject);
        n.title = QString::fromLatin1(r.title);
        n.entryDate = r.date;
        n.entryTime = r.time;
        n.warnDate = r.warn;
        n.attachment = QString::fromLatin1(r.attachment);
        notes.push_back(n);
    }
    struct Case
    {
        int column;
        const char* order;
    };
    // A column 1 trace: C and E have colour 1, and C's Jan 1 comes before E's Feb 2. Of colour 2,
    // B and D tie on Dec 31, and "apple" comes before "Home" when case is ignored, so D is before
    // B; A on Jan 1 follows. F with colour 3 comes last, giving CEDBAF.
    const Case cases[] = {
        // colour, then entry date, then subject
        {1, "CEDBAF"},
        // subject (letter case aside, so "work" and "Work" tie), then title
        {2, "FDBCAE"},
        // title, then subject
        {3, "FBCDAE"},
        // entry date, then entry time
        {4, "FBDCAE"},
        // alarm date (none first), then entry date and time
        {5, "AEDFBC"},
        // attached window, then subject, then title
        {6, "DBCEFA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column);
        std::vector<NoteRow> sorted = notes;
        // The rows go in reversed, F to A. The sort is stable, so any tie listLess leaves unbroken
        // would stay reversed and show as a wrong order.
        std::reverse(sorted.begin(), sorted.end());
        std::stable_sort(sorted.begin(), sorted.end(), [&](const NoteRow& a, const NoteRow& b) {
            return listLess(a, b, c.column);
        });
        QString order;
        for (const NoteRow& n : sorted)
            order += n.entryPer;
        EXPECT_EQ(order, QString::fromLatin1(c.order));
    }
}

} // namespace
