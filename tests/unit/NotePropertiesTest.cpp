// What the properties window decides without widgets: the alarm's quick
// settings and the month button, which open sounds a note can keep, the
// folder a typed name stands for (on a real notes file), and the tab list's
// edits.
#include "notes/NoteProperties.h"

#include "core/ProgramState.h"
#include "core/Tables.h"
#include "platform/store/StoreError.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::notes;

namespace {

// These helpers give the qint32 date and time values StdDateTime holds, so the rows read as
// calendar dates and clock times.
qint32 ymd(int y, int m, int d)
{
    return StdDate::fromYmd(y, m, d);
}

qint32 hm(int h, int m, int s = 0)
{
    return StdTime::fromHms(h, m, s);
}

} // namespace

TEST(QuickAlarmTest, SettingsGiveTheirDateAndMinuteAndRunOnPastMidnight)
{
    const qint32 today = ymd(2026, 12, 13);
    struct Case
    {
        qint32 clock;
        int choice;
        bool enabled;
        StdDateTime alarm;
    };
    // Choices 1, 2, 3 and 5 add that many hours. Choice 6 is 13:00 today, 7 is 9:00 tomorrow and 8
    // is the same minute a week on. Choice 6 is enabled at 12:58:59 and not from 12:59 on, though
    // its time is still given.
    const Case cases[] = {
        {hm(9, 10, 45), 1, true, {today, hm(10, 10)}}, // seconds dropped
        {hm(9, 10), 3, true, {today, hm(12, 10)}},
        {hm(9, 10), 5, true, {today, hm(14, 10)}},
        {hm(9, 10), 6, true, {today, hm(13, 0)}},
        {hm(9, 10), 7, true, {today + 1, hm(9, 0)}},
        {hm(9, 10), 8, true, {today + 7, hm(9, 10)}},
        {hm(12, 58, 59), 6, true, {today, hm(13, 0)}},
        {hm(12, 59), 6, false, {today, hm(13, 0)}},
        {hm(12, 59), 5, true, {today, hm(17, 59)}},
        {hm(22, 30), 1, true, {today, hm(23, 30)}},
        {hm(22, 30), 3, true, {today + 1, hm(1, 30)}}, // never 25:30
        {hm(22, 30), 5, true, {today + 1, hm(3, 30)}},
        {hm(22, 30), 6, false, {today, hm(13, 0)}},
        {StdTime::None, 2, true, {today, hm(2, 0)}}, // no time reads as midnight
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "clock " << c.clock << " choice " << c.choice);
        EXPECT_EQ(quickAlarmEnabled(c.choice, c.clock), c.enabled);
        // quickAlarm gets the whole date and time, so an hour choice can carry the date into the
        // next day.
        EXPECT_EQ(quickAlarm(c.choice, {today, c.clock}), c.alarm);
    }
    // The year runs on too; nothing comes of a choice or a date out of range.
    EXPECT_EQ(quickAlarm(2, {ymd(2026, 12, 31), hm(23, 15)}),
              (StdDateTime{ymd(2027, 1, 1), hm(1, 15)}));
    // Choices 0 and 9 are outside the table and give an empty StdDateTime, as does a date of None.
    EXPECT_EQ(quickAlarm(0, {today, hm(9, 0)}), StdDateTime{});
    EXPECT_EQ(quickAlarm(9, {today, hm(9, 0)}), StdDateTime{});
    EXPECT_EQ(quickAlarm(1, {StdDate::None, hm(9, 0)}), StdDateTime{});
    EXPECT_FALSE(quickAlarmEnabled(0, hm(9, 0)));
}

TEST(QuickAlarmTest, NextMonthKeepsTheDayAndRunsOnWhereTheMonthIsShort)
{
    // A day the next month lacks runs on past that month's end. 31 January 2023 is three days past
    // 28 February, so it gives 3 March; in the leap year 2024 it gives 2 March. 31 March gives 1
    // May.
    const std::pair<qint32, qint32> cases[] = {
        {ymd(2023, 1, 31), ymd(2023, 3, 3)},   {ymd(2024, 1, 31), ymd(2024, 3, 2)},
        {ymd(2023, 12, 15), ymd(2024, 1, 15)}, {ymd(2023, 3, 31), ymd(2023, 5, 1)},
        {ymd(2023, 4, 30), ymd(2023, 5, 30)},  {StdDate::None, StdDate::None},
    };
    for (const auto& [from, to] : cases)
        EXPECT_EQ(sameDayNextMonth(from), to) << StdDate::toQDate(from).toString().toStdString();
}

// In these rows a kept path is empty or at most 255 characters. It holds no ']', carriage return,
// line feed, replacement character or lone surrogate, and 256 CJK characters fail.
TEST(OpenSoundTest, OnlyPathsTheTextHeaderCanCarryBackAreKept)
{
    // 255 copies of one CJK ideograph, each a single UTF-16 unit.
    const QString cjk = QString(255, QChar(0x58F0));
    // 255 bell emoji, each a surrogate pair, so the length limit is counted in code points, not
    // QString units.
    const QString emoji = QString::fromUcs4(std::u32string(255, U'\U0001F514').c_str());
    const struct
    {
        QString path;
        bool kept;
    } cases[] = {
        {QString(), true}, // no sound
        {QStringLiteral("/usr/share/sounds/bell.wav"), true},
        {QStringLiteral("/home/me/Klänge/glocke.wav"), true},
        {cjk, true},
        {emoji, true}, // 255 characters, 510 UTF-16 units
        {cjk + QLatin1Char('x'), false},
        {QStringLiteral("/tmp/a]b.wav"), false},
        {QStringLiteral("/tmp/a\nb.wav"), false},
        {QStringLiteral("/tmp/a\rb.wav"), false},
        {QStringLiteral("/tmp/bad") + QChar::ReplacementCharacter + QStringLiteral(".wav"), false},
        {QStringLiteral("/tmp/") + QChar(0xD800) + QStringLiteral(".wav"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(soundPathStorable(c.path), c.kept) << c.path.left(40).toStdString();
}

TEST(TabListEditTest, MovesCarryTheCurrentTabAndMarksGoOnlyOnOk)
{
    const std::vector<NoteTab> tabs = {
        {1, QStringLiteral("One"), {}, QStringLiteral("first")},
        {2, QStringLiteral("Two"), {}, QStringLiteral("second")},
        {3, QStringLiteral("Three"), {}, QStringLiteral("third")},
    };
    // Three tabs, with the second, numbered 2, current.
    TabListEdit edit(tabs, 2);
    EXPECT_FALSE(edit.move(0, -1));
    EXPECT_FALSE(edit.move(2, +1));
    // Tab numbers follow position after a move: Two now sits third and is numbered 3, and the
    // current tab moves with it.
    EXPECT_TRUE(edit.move(1, +1)); // Two goes last, and stays current
    EXPECT_EQ(edit.tabs()[2].name, QStringLiteral("Two"));
    EXPECT_EQ(edit.tabs()[2].number, 3);
    EXPECT_EQ(edit.resultCurrent(), 3);
    // A blank name is refused, and a long one is cut to its first 25 characters.
    EXPECT_FALSE(edit.rename(0, QStringLiteral("   ")));
    EXPECT_TRUE(edit.rename(0, QStringLiteral("A name longer than the field takes   ")));
    EXPECT_EQ(edit.tabs()[0].name, QStringLiteral("A name longer than the fi"));

    // The order here is the renamed One, then Three, then Two.
    edit.toggleMark(0, QStringLiteral("Deleted"));
    edit.toggleMark(1, QStringLiteral("Deleted"));
    edit.toggleMark(1, QStringLiteral("Deleted")); // unmarked again
    EXPECT_TRUE(edit.isMarked(0));
    EXPECT_FALSE(edit.isMarked(1));
    EXPECT_EQ(edit.resultCurrent(), 1); // a mark shows the first tab

    // OK drops the marked tab and renumbers the rest by position, so Two becomes number 2.
    const std::vector<NoteTab> ok = edit.result(true);
    ASSERT_EQ(ok.size(), 2u);
    EXPECT_EQ(ok[0].text, QStringLiteral("third"));
    EXPECT_EQ(ok[1].text, QStringLiteral("second"));
    EXPECT_EQ(ok[1].number, 2);
    const std::vector<NoteTab> cancel = edit.result(false);
    ASSERT_EQ(cancel.size(), 3u); // Cancel keeps the order and names, not the marks
    for (const NoteTab& t : cancel)
        EXPECT_TRUE(t.deletedMark.isEmpty());
    EXPECT_EQ(cancel[0].text, QStringLiteral("first"));

    // Marking the only tab leaves OK with no tabs at all.
    TabListEdit only({tabs[0]}, 1);
    only.toggleMark(0, QStringLiteral("Deleted"));
    EXPECT_TRUE(only.result(true).empty());
}

// Each test gets a fresh temporary folder for the notes file. SetUp resets the program state and
// writes four folders, with the owner TS beside TST.
class FolderTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    void SetUp() override
    {
        ProgramState::instance().reset();
        for (const auto& [per, name] :
             {std::pair{"TST", "Work"}, {"TST", "home"}, {"ABC", "Private"}, {"TS", "Other"}})
            addSubject(QString::fromLatin1(per), QString::fromLatin1(name));
    }
    void TearDown() override { ProgramState::instance().reset(); }
    // Opens the table in the folder, fills one record and adds it. A failed ASSERT here ends only
    // this helper, not the test.
    void addSubject(const QString& per, const QString& name)
    {
        Sticky2Table t(dir.path());
        ASSERT_EQ(t.open(), store::NoError);
        t.rec.ENTRYPER = per;
        t.rec.SUBJECT = name;
        ASSERT_EQ(t.add(), store::NoError);
    }
    int subjectCount()
    {
        Sticky2Table t(dir.path());
        EXPECT_EQ(t.open(), store::NoError);
        int n = 0;
        // Walks the records in physical order. rc turns into a store error at the end or on
        // failure, and either one stops the count.
        int rc = t.setPhysical();
        while (rc == store::NoError && (rc = t.next()) == store::NoError)
            ++n;
        return n;
    }
};

// Only TST's Work and home come back, not TS's Other, so the owner must match exactly. The list is
// sorted first, so the order in the file does not matter.
TEST_F(FolderTest, TheBoxListsOnlyTheUsersOwnFolders)
{
    int rc = -1;
    std::vector<QString> tst = userFolders(dir.path(), QStringLiteral("TST"), &rc);
    EXPECT_EQ(rc, store::NoError);
    std::sort(tst.begin(), tst.end());
    EXPECT_EQ(tst, (std::vector<QString>{QStringLiteral("Work"), QStringLiteral("home")}));
    EXPECT_EQ(userFolders(dir.path(), QStringLiteral("ABC"), &rc),
              std::vector<QString>{QStringLiteral("Private")});
}

// Per the rows, a typed name is trimmed and matched against the user's own folders in any case. A
// blank name gives an empty subject and adds nothing. Another user's name adds a new TST folder,
// and a long name is cut to 25 characters.
TEST_F(FolderTest, ATypedNameTakesAFolderInAnyCaseOrAddsOneAndBlankFilesUnderNone)
{
    const struct
    {
        const char* typed;
        const char* subject;
        bool added;
    } cases[] = {
        {"WORK", "Work", false},
        {"  home ", "home", false},
        {"", "", false},
        {"   ", "", false},
        {"Private", "Private", true}, // another user's folder is not ours
        {"A folder name longer than the field", "A folder name longer than", true},
    };
    // The count starts from the four rows SetUp wrote and rises by one for each row that adds a
    // folder.
    int count = subjectCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Cleared each round, so the check below sees only this call's change: 1 when a folder was
        // added, 0 otherwise.
        ProgramState::instance().NotesChanged = 0;
        const FolderChoice got =
            chooseFolder(dir.path(), QStringLiteral("TST"), QString::fromUtf8(c.typed));
        EXPECT_EQ(got.rc, store::NoError);
        EXPECT_EQ(got.subject, QString::fromUtf8(c.subject));
        EXPECT_EQ(got.added, c.added);
        count += c.added ? 1 : 0;
        EXPECT_EQ(subjectCount(), count);
        EXPECT_EQ(ProgramState::instance().NotesChanged, c.added ? 1 : 0);
    }
    // Taken again it is found, not added twice.
    EXPECT_FALSE(chooseFolder(dir.path(), QStringLiteral("TST"), QStringLiteral("private")).added);
    // The line above found the TST folder Private, added in the loop, by its lowercase name. ABC
    // still lists only its own folder.
    EXPECT_EQ(userFolders(dir.path(), QStringLiteral("ABC"), nullptr).size(), 1u);
}

// A path with no notes file gives a store error, an empty subject and no folder added.
TEST_F(FolderTest, AFileThatCannotBeReadAddsNothing)
{
    const QString missing = dir.filePath(QStringLiteral("gone"));
    const FolderChoice got = chooseFolder(missing, QStringLiteral("TST"), QStringLiteral("New"));
    EXPECT_NE(got.rc, store::NoError);
    EXPECT_TRUE(got.subject.isEmpty());
    EXPECT_FALSE(got.added);
}
