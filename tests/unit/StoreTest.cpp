// The record store: keys and their loops, layouts, the owner password, locks,
// whole-file copies and replaced files, against real SQLCipher files.
#include "core/Tables.h"
#include "platform/store/Database.h"
#include "platform/store/KeyPreparation.h"
#include "support/QtPrint.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <unistd.h>

using namespace pinwell;
using namespace pinwell::store;

namespace {

// Exercises the record store's table classes against real enciphered files in a fresh temporary
// folder per test, covering key order, case-blind matching, field limits, batches, filtered reads,
// locking, whole-file copies and replaced files. The fixture holds the folder and a note() helper
// that fills and adds one sticky-note record. The free function run() drives outside programs
// (python3 and the sqlcipher shell) to inspect a file without the store's own code. A typical test
// constructs a table on a folder, opens it, fills rec, then calls add/get/put/remove, or positions
// with set/setToStart/setPhysical and walks with next/previous until a nonzero code or a record
// outside the wanted prefix. Tests that need a second connection start a thread, because each
// thread gets its own connection to a file.
class StoreTest : public ::testing::Test
{
protected:
    // Removed with its contents when the fixture is destroyed; every table a test builds on
    // dir.path() opens its data file here.
    QTemporaryDir dir;
    // Joins a Latin-1 file name onto the fixture folder, so the data file can be reached from
    // outside the table classes.
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Clears the buffer first so that no field of an earlier record leaks into this one. It then
    // derives the warn and change stamps from the entry stamp, so keys over them are never blank:
    // note(t, "ABC", 5, 5) stores warn 6/5 and change 7/5. An ASSERT here returns only from this
    // helper, not from the calling test.
    static void note(StickyTable& t, const char* per, int date, int time, const char* subject = "",
                     const char* title = "")
    {
        t.clear();
        t.rec.ENTRYPER = QString::fromLatin1(per);
        t.rec.ENTRYDATE = date;
        t.rec.ENTRYTIME = time;
        t.rec.SUBJECT = QString::fromLatin1(subject);
        t.rec.TITLEBAR = QString::fromLatin1(title);
        t.rec.WARNDATE = date + 1;
        t.rec.WARNTIME = time;
        t.rec.CHANGEDATE = date + 2;
        t.rec.CHANGETIME = time;
        ASSERT_EQ(t.add(), 0);
    }
};

// Runs a program and hands back its standard output, or an empty text with
// ok = false when it fails.
QString run(const QString& program, const QStringList& args, const QByteArray& input, bool& ok)
{
    // The whole input is written before the channel is closed, so a shell that reads commands sees
    // end of input after the last one and exits.
    QProcess p;
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    // ok needs three things: the program finished within 30 seconds, it did not crash, and its
    // exit code was zero.
    ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // Standard error is appended to standard output, so callers can search error messages such as
    // the shell's "not a database" in the same text.
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

} // namespace

// The entry key is not unique, so a second note with the same user, date and time adds rather than
// failing, and the count is 2.
TEST_F(StoreTest, NotesOfOneUserInTheSameHundredthBothStore)
{
    StickyTable t(dir.path());
    ASSERT_EQ(t.open(), 0);
    note(t, "ABC", 77000, 3600001);
    note(t, "ABC", 77000, 3600001);
    qint64 n = 0;
    ASSERT_EQ(t.count(n), 0);
    EXPECT_EQ(n, 2);
}

// The log key is unique. A second record with the same date and time gives DuplicateKey, and the
// count stays at 1.
TEST_F(StoreTest, UniqueKeysRefuseDuplicatesIncludingLetterCase)
{
    Sticky5Table log(dir.path());
    ASSERT_EQ(log.open(), 0);
    log.rec.LOGDATE = 80000;
    log.rec.LOGTIME = 100;
    log.rec.CONTENTS = "first";
    ASSERT_EQ(log.add(), 0);
    log.rec.CONTENTS = "second";
    EXPECT_EQ(log.add(), DuplicateKey);
    qint64 n = 0;
    EXPECT_EQ(log.count(n), 0);
    EXPECT_EQ(n, 1);

    Sticky4Table book(dir.path());
    ASSERT_EQ(book.open(), 0);
    book.rec.CONNECTIONNAME = QStringLiteral("Mary Jones");
    book.rec.LOCATION = QStringLiteral("Home");
    ASSERT_EQ(book.add(), 0);
    // This differs from the stored key only in case and in trailing blanks on LOCATION, and it
    // still collides, so both are ignored when keys are compared.
    book.rec.CONNECTIONNAME = QStringLiteral("MARY jones");
    book.rec.LOCATION = QStringLiteral("hOME  ");
    EXPECT_EQ(book.add(), DuplicateKey);
    // Non-ASCII letters compare without case as well.
    book.rec.CONNECTIONNAME = QStringLiteral("Zoë Ångström");
    ASSERT_EQ(book.add(), 0);
    book.rec.CONNECTIONNAME = QStringLiteral("ZOË ÅNGSTRÖM");
    EXPECT_EQ(book.add(), DuplicateKey);
}

// Six notes over three users, where "ABC", "abc" and "Abc" are the same user. Every loop must
// return exactly those three records and stop when it reaches "ABD".
TEST_F(StoreTest, UserLoopsOverEveryNotesKeyAreCaseBlindAndStopAtTheNextUser)
{
    StickyTable t(dir.path());
    ASSERT_EQ(t.open(), 0);
    note(t, "ABB", 10, 1, "Zed");
    note(t, "ABC", 30, 5, "Work", "b");
    note(t, "abc", 20, 7, "home", "a");
    note(t, "Abc", 40, 2, "Work", "a");
    note(t, "ABD", 5, 1, "Aaa");
    note(t, "ABD", 6, 1);

    // Each of these four keys begins with ENTRYPER, so a one-component prefix of "abc" finds the
    // same three records under each of them.
    for (int key : {Sticky::ENTRY_KEY, Sticky::SUBJECT_KEY, Sticky::WARN_KEY, Sticky::CHANGEKEY}) {
        SCOPED_TRACE(key);
        std::vector<int> forward, backward;
        t.clear();
        t.rec.ENTRYPER = QStringLiteral("abc");
        // set(key, 1) positions by the first key component only. The next call to next() returns
        // the first record of that user.
        ASSERT_EQ(t.set(key, 1), 0);
        while (t.next() == 0 && t.rec.ENTRYPER.toUpper() == QLatin1String("ABC"))
            forward.push_back(t.rec.ENTRYDATE);
        t.clear();
        t.rec.ENTRYPER = QStringLiteral("abc");
        ASSERT_EQ(t.set(key, 1), 0);
        // From the same position, previous() starts at the last record of the user and walks back,
        // so the backward list must equal the forward list reversed.
        while (t.previous() == 0 && t.rec.ENTRYPER.toUpper() == QLatin1String("ABC"))
            backward.push_back(t.rec.ENTRYDATE);
        ASSERT_EQ(forward.size(), 3u);
        std::vector<int> reversed(forward.rbegin(), forward.rend());
        EXPECT_EQ(backward, reversed);
        // The subject key sorts SUBJECT case-blind and then by TITLEBAR: "home" (20) comes before
        // "Work"/a (40) and "Work"/b (30). The other keys order by date, and because note()
        // derives warn and change from the entry date, they also give 20, 30, 40.
        if (key == Sticky::SUBJECT_KEY)
            EXPECT_EQ(forward, (std::vector<int>{20, 40, 30})); // home; Work/a; Work/b
        else
            EXPECT_EQ(forward, (std::vector<int>{20, 30, 40}));
    }
}

// LOG_KEY is descending, so a forward walk reads the newest date and time first.
TEST_F(StoreTest, DescendingLogKeyReadsNewestFirstFromAPositionInBothDirections)
{
    Sticky5Table log(dir.path());
    ASSERT_EQ(log.open(), 0);
    const std::vector<std::pair<int, int>> entries = {
        {100, 5}, {101, 1}, {101, 9}, {101, 4}, {102, 3}};
    for (auto [d, t] : entries) {
        log.clear();
        log.rec.LOGDATE = d;
        log.rec.LOGTIME = t;
        log.rec.SORTFIELD = QStringLiteral("entry %1").arg(t);
        ASSERT_EQ(log.add(), 0);
    }
    std::vector<std::pair<int, int>> seen;
    log.clear();
    // Reading from the start gives 102/3 first, then day 101 by time descending (9, 4, 1), then
    // 100/5.
    ASSERT_EQ(log.setToStart(Sticky5::LOG_KEY), 0);
    while (log.next() == 0)
        seen.emplace_back(log.rec.LOGDATE, log.rec.LOGTIME);
    EXPECT_EQ(seen,
              (std::vector<std::pair<int, int>>{{102, 3}, {101, 9}, {101, 4}, {101, 1}, {100, 5}}));

    // From date 101: forward reads that day newest first, backward oldest first.
    seen.clear();
    log.clear();
    log.rec.LOGDATE = 101;
    // With only LOGDATE set as a one-component prefix, next() begins at the newest record of day
    // 101, because forward means descending order on this key.
    EXPECT_EQ(log.set(Sticky5::LOG_KEY, 1), 0);
    while (log.next() == 0 && log.rec.LOGDATE == 101)
        seen.emplace_back(log.rec.LOGDATE, log.rec.LOGTIME);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{101, 9}, {101, 4}, {101, 1}}));
    seen.clear();
    log.clear();
    log.rec.LOGDATE = 101;
    EXPECT_EQ(log.set(Sticky5::LOG_KEY, 1), 0);
    // previous() from the same position reads day 101 in the opposite order, oldest first, and
    // stops when the loop meets another date.
    while (log.previous() == 0 && log.rec.LOGDATE == 101)
        seen.emplace_back(log.rec.LOGDATE, log.rec.LOGTIME);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{101, 1}, {101, 4}, {101, 9}}));

    // Changing direction in the middle continues from the record last read.
    log.clear();
    EXPECT_EQ(log.setToStart(Sticky5::LOG_KEY), 0);
    EXPECT_EQ(log.next(), 0);
    EXPECT_EQ(log.next(), 0);
    // The three reads return 102/3, 101/9 and 101/4, so the record last read is 101/4.
    EXPECT_EQ(log.next(), 0); // 101/4
    // previous() steps to the record before the one last read, 101/9, rather than reading 101/4
    // again.
    ASSERT_EQ(log.previous(), 0);
    EXPECT_EQ(log.rec.LOGTIME, 9);
}

TEST_F(StoreTest, OtherKeysLoopCaseBlind)
{
    Sticky5Table log(dir.path());
    ASSERT_EQ(log.open(), 0);
    const std::vector<std::tuple<const char*, int, int>> rows = {{"apple", 0, 1},
                                                                 {"Banana", 1, 2},
                                                                 {"BANANA", 0, 3},
                                                                 {"banana split", 1, 4},
                                                                 {"cherry", 1, 5}};
    // All five rows share date 50 and differ in time. SORTFIELD mixes the case of "banana", and
    // FAVORITE marks rows 2, 4 and 5.
    for (auto [text, fav, time] : rows) {
        log.clear();
        log.rec.LOGDATE = 50;
        log.rec.LOGTIME = time;
        log.rec.SORTFIELD = QString::fromLatin1(text);
        log.rec.FAVORITE = quint8(fav);
        ASSERT_EQ(log.add(), 0);
    }
    std::vector<int> seen;
    log.clear();
    log.rec.SORTFIELD = QStringLiteral("banana");
    // The probe fills SORTFIELD, which this key is walked by. "Banana" (2) and "BANANA" (3) are
    // equal when case is ignored, so they follow in the order they were added, and "banana split"
    // (4) comes after them.
    EXPECT_EQ(log.set(Sticky5::CONTENTS_KEY, 1), 0);
    while (log.next() == 0 &&
           log.rec.SORTFIELD.startsWith(QLatin1String("banana"), Qt::CaseInsensitive))
        seen.push_back(log.rec.LOGTIME);
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 4}));

    seen.clear();
    log.clear();
    log.rec.FAVORITE = 1;
    // Only the rows with FAVORITE 1 are expected (times 2, 4 and 5), in the order they were added,
    // since their key value is the same.
    EXPECT_EQ(log.set(Sticky5::FAVORITE_KEY, 1), 0);
    while (log.next() == 0 && log.rec.FAVORITE == 1)
        seen.push_back(log.rec.LOGTIME);
    EXPECT_EQ(seen, (std::vector<int>{2, 4, 5}));

    Sticky4Table book(dir.path());
    ASSERT_EQ(book.open(), 0);
    for (const char* loc : {"Work", "home", "Laptop"}) {
        book.clear();
        book.rec.CONNECTIONNAME = QStringLiteral("Ann");
        book.rec.LOCATION = QString::fromLatin1(loc);
        ASSERT_EQ(book.add(), 0);
    }
    book.clear();
    book.rec.CONNECTIONNAME = QStringLiteral("ANN");
    book.rec.LOCATION = QStringLiteral("LAPTOP");
    // A get with both fields in capitals finds the stored record, and the buffer then holds the
    // stored spelling "Laptop", not the probe's.
    ASSERT_EQ(book.get(Sticky4::MAIN_KEY), 0);
    EXPECT_EQ(book.rec.LOCATION, QStringLiteral("Laptop"));
    QStringList order;
    book.clear();
    // MAIN_KEY sorts LOCATION case-blind, giving home, Laptop, Work. A plain byte order would put
    // "Laptop" and "Work" before "home".
    EXPECT_EQ(book.setToStart(Sticky4::MAIN_KEY), 0);
    while (book.next() == 0)
        order << book.rec.LOCATION;
    EXPECT_EQ(order, (QStringList{QStringLiteral("home"), QStringLiteral("Laptop"),
                                  QStringLiteral("Work")}));
}

TEST_F(StoreTest, OptionalKeysLeaveOutBlankRecordsButPhysicalOrderHasThem)
{
    StickyTable t(dir.path());
    ASSERT_EQ(t.open(), 0);
    note(t, "ABC", 5, 5);
    // This record is blank or zero in every key field, so the optional ENTRY_KEY leaves it out.
    t.clear(); // every field of every key blank or zero
    ASSERT_EQ(t.add(), 0);
    note(t, "ABC", 6, 6);

    int keyed = 0;
    // A keyed walk counts only the two notes.
    EXPECT_EQ(t.setToStart(Sticky::ENTRY_KEY), 0);
    while (t.next() == 0)
        ++keyed;
    EXPECT_EQ(keyed, 2);
    std::vector<int> physical;
    // The physical walk reads records in the order they were added, so the blank record shows up
    // between them with date 0.
    EXPECT_EQ(t.setPhysical(), 0);
    while (t.next() == 0)
        physical.push_back(t.rec.ENTRYDATE);
    EXPECT_EQ(physical, (std::vector<int>{5, 0, 6}));
}

// A filtered read gives what a walk over the key that kept the same records
// would: the user's records case-blind, in key order with ties in the order
// they were added, never a record the key leaves out, and only the fields
// asked for.
TEST_F(StoreTest, FilteredReadsKeepKeyOrderAndReadOnlyTheWantedFields)
{
    StickyTable t(dir.path());
    ASSERT_EQ(t.open(), 0);
    struct Spec
    {
        const char* per;
        int date, time;
        quint8 filed, rule;
    };
    // Added out of key order, so that record numbers do not give the order.
    const Spec specs[] = {
        {"ABC", 30, 1, 0, 2}, {"abc", 10, 5, 0, 2}, {"ABD", 10, 1, 0, 2}, {"ABC", 20, 1, 1, 2},
        {"Abc", 10, 5, 0, 2}, {"ABC", 40, 1, 0, 1}, {"ABB", 50, 1, 0, 2}, {"ABC", 5, 9, 0, 2},
    };
    int n = 0;
    for (const Spec& s : specs) {
        t.clear();
        t.rec.ENTRYPER = QString::fromLatin1(s.per);
        t.rec.ENTRYDATE = s.date;
        t.rec.ENTRYTIME = s.time;
        t.rec.FILED = s.filed;
        t.rec.SKIPONOPEN = s.rule;
        t.rec.TITLEBAR = QStringLiteral("T%1").arg(n++);
        t.rec.NOTETEXT = "text";
        ASSERT_EQ(t.add(), 0);
    }
    // This record matches the probe on FILED 0 and SKIPONOPEN 2 but has a blank user, so a select
    // over ENTRY_KEY must never return it.
    t.clear(); // blank in every field of the key: the key leaves it out
    t.rec.SKIPONOPEN = 2;
    ASSERT_EQ(t.add(), 0);

    // These fields must equal the probe's values. Because the probe is cleared, FILED is always 0
    // and SKIPONOPEN comes from each case.
    const std::vector<int> matching = {StickyTable::field("FILED"),
                                       StickyTable::field("SKIPONOPEN")};
    // Only these fields are filled in the returned records. All other fields stay cleared, which
    // is checked through ENTRYTIME and NOTETEXT.
    const std::vector<int> wanted = {StickyTable::field("ENTRYPER"),
                                     StickyTable::field("ENTRYDATE"),
                                     StickyTable::field("TITLEBAR")};
    struct Case
    {
        const char* per;
        quint8 rule;
        std::vector<QString> titles;
    };
    // Worked cases. For abc/2, T3 is dropped by FILED and T5 by rule. Date order then gives T7
    // (5), T1 and T4 (a tie on 10/5, kept in the order added) and T0 (30). For ABC/1 only T5
    // qualifies. For ABB/1 nothing qualifies, because T6 has rule 2. For the blank user with rule
    // 2, the key leaves the blank record out.
    const Case cases[] = {
        {"abc",
         2,
         {QStringLiteral("T7"), QStringLiteral("T1"), QStringLiteral("T4"), QStringLiteral("T0")}},
        {"ABC", 1, {QStringLiteral("T5")}},
        {"ABB", 1, {}},
        {"", 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.per) + "/" + std::to_string(c.rule));
        t.clear();
        t.rec.ENTRYPER = QString::fromLatin1(c.per);
        t.rec.SKIPONOPEN = c.rule;
        std::vector<Sticky> found;
        // The prefix count 1 matches ENTRYPER case-blind, and the matching and wanted lists apply
        // as above.
        ASSERT_EQ(t.select(Sticky::ENTRY_KEY, 1, matching, wanted, found), 0);
        std::vector<QString> titles;
        for (const Sticky& r : found) {
            titles.push_back(r.TITLEBAR);
            EXPECT_EQ(r.ENTRYPER.toUpper(), QString::fromLatin1(c.per).toUpper());
            EXPECT_EQ(r.ENTRYTIME, 0); // not asked for
            EXPECT_TRUE(r.NOTETEXT.isEmpty());
        }
        EXPECT_EQ(titles, c.titles);
        // The probe and the position are the caller's still.
        EXPECT_EQ(t.rec.ENTRYPER, QString::fromLatin1(c.per));
    }

    // The whole key as the prefix: one note's records.
    t.clear();
    t.rec.ENTRYPER = QStringLiteral("ABC");
    t.rec.ENTRYDATE = 10;
    t.rec.ENTRYTIME = 5;
    std::vector<Sticky> found;
    // A prefix of -1 uses the whole key (user, date and time), and an empty matching list filters
    // nothing. The result is T1 and T4, which are "abc" and "Abc" at 10/5, in the order they were
    // added.
    ASSERT_EQ(t.select(Sticky::ENTRY_KEY, -1, {}, wanted, found), 0);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].TITLEBAR, QStringLiteral("T1"));
    EXPECT_EQ(found[1].TITLEBAR, QStringLiteral("T4"));

    // A handle that is not open reads nothing and says why.
    StickyTable closed(dir.path());
    // found still holds the two earlier results here. The call must empty it as well as return
    // FileNotFound.
    EXPECT_EQ(closed.select(Sticky::ENTRY_KEY, 1, matching, wanted, found), FileNotFound);
    EXPECT_TRUE(found.empty());
}

TEST_F(StoreTest, GetPutDeleteAndTheirErrors)
{
    StickyTable t(dir.path());
    ASSERT_EQ(t.open(), 0);
    // No record is current yet, so put and remove have nothing to act on and report NoMoreRecords.
    EXPECT_EQ(t.put(), NoMoreRecords);
    EXPECT_EQ(t.remove(), NoMoreRecords);
    note(t, "XYZ", 1000, 22);
    note(t, "XYZ", 1001, 22);

    t.clear();
    t.rec.ENTRYPER = QStringLiteral("xyz");
    t.rec.ENTRYDATE = 1000;
    t.rec.ENTRYTIME = 22;
    // The user in a different case still finds the 1000/22 note, and the get makes it current for
    // the put that follows.
    ASSERT_EQ(t.get(Sticky::ENTRY_KEY), 0);
    t.rec.TITLEBAR = QStringLiteral("Shopping   ");
    ASSERT_EQ(t.put(), 0);

    // This handle has its own record buffer. What it reads therefore comes from the file, not from
    // t's buffer.
    StickyTable other(dir.path()); // a second window's handle, own buffer
    ASSERT_EQ(other.open(), 0);
    other.rec.ENTRYPER = QStringLiteral("XYZ");
    other.rec.ENTRYDATE = 1000;
    other.rec.ENTRYTIME = 22;
    ASSERT_EQ(other.get(Sticky::ENTRY_KEY), 0);
    EXPECT_EQ(other.rec.TITLEBAR, QStringLiteral("Shopping")); // trailing blanks dropped
    // The remove deletes the record that t still holds as current.
    ASSERT_EQ(other.remove(), 0);
    EXPECT_EQ(other.get(Sticky::ENTRY_KEY), RecordNotFound);
    // The first window's record is gone: its put reports it, adds nothing.
    EXPECT_EQ(t.put(), NoMoreRecords);
    qint64 n = 0;
    EXPECT_EQ(t.count(n), 0);
    EXPECT_EQ(n, 1);

    t.clear();
    t.rec.ENTRYPER = QStringLiteral("XYZ");
    // Only the user is set, so date and time are 0, and no stored note has that whole key. get
    // needs the full key, so it fails.
    EXPECT_EQ(t.get(Sticky::ENTRY_KEY), RecordNotFound);
    // The physical walk returns exactly one record, which shows that the failed put added nothing.
    EXPECT_EQ(t.setPhysical(), 0);
    ASSERT_EQ(t.next(), 0);
    EXPECT_EQ(t.next(), NoMoreRecords);
}

TEST_F(StoreTest, FieldsAreCutToTheirSizesWithoutSplittingCharacters)
{
    StickyTable t(dir.path());
    Sticky3Table slips(dir.path());
    ASSERT_EQ(t.open(), 0);
    ASSERT_EQ(slips.open(), 0);

    struct Case
    {
        QByteArray text;
        QByteArray stored;
    };
    // Exactly 25000 bytes of ASCII, taken as the NOTETEXT limit, so it is stored whole.
    const QByteArray exact(25000, 'x');
    const QByteArray euro = QByteArray("\xE2\x82\xAC"); // one character, three bytes
    const QByteArray markers = QByteArray("\xFC\xFB") + "Tab 2" + QByteArray("\xFD");
    // In case 2, two bytes past the limit are cut off. In case 3, 24999 letters and two three-byte
    // characters come back as 24999 letters and one character (25002 bytes), so the cut counts
    // characters rather than bytes. In case 4, 24998 bytes fit, and left(9) of the 8-byte markers
    // is all of them, so the marker bytes come back unchanged.
    const std::vector<Case> cases = {
        {exact, exact},
        {exact + "yz", exact},
        {QByteArray(24999, 'a') + euro + euro, QByteArray(24999, 'a') + euro},
        {QByteArray(24990, 'a') + markers, QByteArray(24990, 'a') + markers.left(9)},
    };
    int time = 1;
    for (const Case& c : cases) {
        t.clear();
        t.rec.ENTRYPER = QStringLiteral("MEM");
        t.rec.ENTRYDATE = 9;
        t.rec.ENTRYTIME = time;
        t.rec.NOTETEXT = c.text;
        // Each of these characters takes two bytes in UTF-8. Getting exactly 35 back shows that
        // TITLEBAR is cut by characters as well.
        t.rec.TITLEBAR = QString(40, QChar(0x00E9)); // 40 characters into 35
        ASSERT_EQ(t.add(), 0);
        t.clear();
        t.rec.ENTRYPER = QStringLiteral("MEM");
        t.rec.ENTRYDATE = 9;
        t.rec.ENTRYTIME = time++;
        ASSERT_EQ(t.get(Sticky::ENTRY_KEY), 0);
        EXPECT_EQ(t.rec.NOTETEXT.size(), c.stored.size());
        EXPECT_EQ(t.rec.NOTETEXT, c.stored);
        EXPECT_EQ(t.rec.TITLEBAR, QString(35, QChar(0x00E9)));
    }

    slips.rec.ENTRYPER = QStringLiteral("MEM");
    // Fixed-point fields keep their raw units unchanged, including a negative value.
    slips.rec.HOURS.units = 1250;     // 12.50
    slips.rec.RATE.units = -12345678; // -123.45678
    ASSERT_EQ(slips.add(), 0);
    slips.clear();
    EXPECT_EQ(slips.setPhysical(), 0);
    ASSERT_EQ(slips.next(), 0);
    EXPECT_EQ(slips.rec.HOURS.units, 1250);
    EXPECT_EQ(slips.rec.RATE.units, -12345678);
}

TEST_F(StoreTest, RenamingASubjectThroughTheRelationRenamesItsNotes)
{
    Sticky2Table subjects(dir.path());
    StickyTable notes(dir.path());
    ASSERT_EQ(subjects.open(), 0);
    ASSERT_EQ(notes.open(), 0);
    subjects.rec.ENTRYPER = QStringLiteral("ABC");
    subjects.rec.SUBJECT = QStringLiteral("Work");
    ASSERT_EQ(subjects.add(), 0);
    note(notes, "ABC", 1, 1, "Work");
    // Same user and same subject, both in a different case. putRelated must still find this note.
    note(notes, "abc", 2, 1, "WORK");
    note(notes, "ABC", 3, 1, "Home");
    // Another user's note with the same subject text. It must stay untouched.
    note(notes, "XYZ", 4, 1, "Work");

    subjects.clear();
    subjects.rec.ENTRYPER = QStringLiteral("ABC");
    subjects.rec.SUBJECT = QStringLiteral("work");
    // The subject is found case-blind, and the get makes it current for putRelated.
    ASSERT_EQ(subjects.get(Sticky2::SUBJECTKEY), 0);
    subjects.rec.SUBJECT = QStringLiteral("Office");
    // putRelated writes the subject record and renames SUBJECT in that user's notes whose subject
    // matched the old one case-blind.
    ASSERT_EQ(subjects.putRelated(), 0);

    std::map<int, QString> seen;
    EXPECT_EQ(notes.setPhysical(), 0);
    while (notes.next() == 0)
        seen[notes.rec.ENTRYDATE] = notes.rec.SUBJECT;
    EXPECT_EQ(seen[1], QStringLiteral("Office"));
    EXPECT_EQ(seen[2], QStringLiteral("Office"));
    EXPECT_EQ(seen[3], QStringLiteral("Home"));
    EXPECT_EQ(seen[4], QStringLiteral("Work")); // another user's subject

    // A plain put and a delete leave the notes alone.
    subjects.rec.SUBJECT = QStringLiteral("Elsewhere");
    // A plain put changes only the subject table, and the remove that follows deletes that subject
    // record.
    ASSERT_EQ(subjects.put(), 0);
    ASSERT_EQ(subjects.remove(), 0);
    notes.clear();
    notes.rec.ENTRYPER = QStringLiteral("ABC");
    notes.rec.ENTRYDATE = 1;
    notes.rec.ENTRYTIME = 1;
    ASSERT_EQ(notes.get(Sticky::ENTRY_KEY), 0);
    EXPECT_EQ(notes.rec.SUBJECT, QStringLiteral("Office"));
}

TEST_F(StoreTest, BatchWritesLandAtFlushAndKeysRebuild)
{
    StickyTable t(dir.path());
    ASSERT_EQ(t.open(), 0);
    // The 500 adds below are held in a batch until flush() is called.
    ASSERT_EQ(t.beginBatch(), 0);
    for (int i = 1; i <= 500; ++i)
        note(t, "BAT", 100, i);
    // A second handle is opened while the batch is still pending, so it can check what the file
    // holds once the batch is flushed.
    StickyTable reader(dir.path());
    ASSERT_EQ(reader.open(), 0);
    ASSERT_EQ(t.flush(), 0);
    // After the keys are rebuilt, the reader's keyed walk must return all 500 records, with
    // ENTRYTIME strictly rising.
    ASSERT_EQ(t.rebuildKeys(), 0);
    qint64 n = 0;
    EXPECT_EQ(reader.count(n), 0);
    EXPECT_EQ(n, 500);
    int last = 0, seen = 0;
    reader.clear();
    reader.rec.ENTRYPER = QStringLiteral("bat");
    EXPECT_EQ(reader.set(Sticky::ENTRY_KEY, 1), 0);
    while (reader.next() == 0) {
        EXPECT_GT(reader.rec.ENTRYTIME, last);
        last = reader.rec.ENTRYTIME;
        ++seen;
    }
    EXPECT_EQ(seen, 500);
}

// A walk that has read ahead never returns an older row than the file holds:
// a change through this thread's connection (another window) shows at once,
// another connection's commit (another thread or program) a moment later.
TEST_F(StoreTest, ReadAheadNeverHidesAChange)
{
    // Opens a handle of its own, finds note RAH 1/3 and puts a new title on it. When this runs on
    // another thread, it uses that thread's connection.
    const auto changeThird = [this](const QString& title) {
        StickyTable other(dir.path());
        ASSERT_EQ(other.open(), 0);
        other.rec.ENTRYPER = QStringLiteral("RAH");
        other.rec.ENTRYDATE = 1;
        other.rec.ENTRYTIME = 3;
        ASSERT_EQ(other.get(Sticky::ENTRY_KEY), 0);
        other.rec.TITLEBAR = title;
        ASSERT_EQ(other.put(), 0);
    };
    struct Case
    {
        const char* name;
        bool otherThread;
    };
    for (const Case c : {Case{"another window", false}, Case{"another connection", true}}) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new file. Otherwise the 20 notes from the first case would be
        // added a second time, because the entry key accepts duplicates.
        QFile::remove(QDir(dir.path()).filePath(QStringLiteral("JOTBOX.TPS")));
        StickyTable walker(dir.path());
        ASSERT_EQ(walker.open(), 0);
        for (int i = 1; i <= 20; ++i)
            note(walker, "RAH", 1, i);
        walker.clear();
        walker.rec.ENTRYPER = QStringLiteral("RAH");
        EXPECT_EQ(walker.set(Sticky::ENTRY_KEY, 1), 0);
        ASSERT_EQ(walker.next(), 0);
        // Two records have been read, 1/1 and 1/2. The change below hits 1/3, the next record the
        // walk returns.
        ASSERT_EQ(walker.next(), 0); // read ahead by now
        const QString title = QString::fromLatin1(c.name);
        if (c.otherThread) {
            // join() returns only after the other thread's put has finished. The short sleep gives
            // that commit a moment to become visible to the walker's connection.
            std::thread([&] { changeThird(title); }).join();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            changeThird(title);
        }
        // The third read must return the changed title, not a copy read before the change.
        ASSERT_EQ(walker.next(), 0);
        EXPECT_EQ(walker.rec.ENTRYTIME, 3);
        EXPECT_EQ(walker.rec.TITLEBAR, title);
    }
}

// A connection made after the first to the same file opens it with the key
// derived once; a file replaced meanwhile (a new salt) still opens.
TEST_F(StoreTest, LaterConnectionsAndAReplacedFileOpenWithTheirKeys)
{
    StickyTable t(dir.path());
    ASSERT_EQ(t.open(), 0);
    note(t, "KEY", 1, 1);
    const QString file = QDir(dir.path()).filePath(QStringLiteral("JOTBOX.TPS"));
    QTemporaryDir other;
    {
        // This file is separate and holds only the note NEW 2/2. Once the scope ends its handle is
        // gone, and the file can be copied over the first one.
        StickyTable fresh(other.path()); // another file: another salt
        ASSERT_EQ(fresh.open(), 0);
        note(fresh, "NEW", 2, 2);
    }
    for (int round = 0; round < 2; ++round) {
        int rc = -1;
        qint64 n = -1;
        // Each round opens the file from a new thread, which therefore uses a connection of its
        // own. Both rounds expect a count of 1: the KEY note in round 0, and the NEW note from the
        // replacing file in round 1.
        std::thread([&] {
            StickyTable reader(dir.path()); // a connection of its own
            rc = reader.open();
            if (rc == 0)
                rc = reader.count(n);
        }).join();
        EXPECT_EQ(rc, 0) << round;
        EXPECT_EQ(n, 1) << round;
        if (round == 0) {
            // Replaces the live data file with the other folder's file before round 1.
            ASSERT_EQ(store::Database::replaceFile(
                          QDir(other.path()).filePath(QStringLiteral("JOTBOX.TPS")), file),
                      0);
        }
    }
    t.clear();
    t.rec.ENTRYPER = QStringLiteral("NEW");
    t.rec.ENTRYDATE = 2;
    t.rec.ENTRYTIME = 2;
    EXPECT_EQ(t.get(Sticky::ENTRY_KEY), 0); // the open handle sees the new file
}

// Keys derived ahead on a worker, while the files are opened meanwhile and
// afterwards, change nothing about what an open gives.
TEST_F(StoreTest, KeysPreparedAheadChangeNothingAboutWhatAnOpenGives)
{
    // One folder for each situation: a real data file, a file of junk, a zero-length file, and no
    // file at all.
    const QStringList names = {QStringLiteral("ours"), QStringLiteral("foreign"),
                               QStringLiteral("empty"), QStringLiteral("missing")};
    for (const QString& name : names)
        ASSERT_TRUE(QDir(dir.path()).mkpath(name));
    const auto folder = [&](const QString& name) { return QDir(dir.path()).filePath(name); };
    // The real file is written from a thread of its own, so its connection is not the test
    // thread's.
    std::thread([&] {
        StickyTable t(folder(QStringLiteral("ours")));
        ASSERT_EQ(t.open(), 0);
        note(t, "OWN", 1, 1);
    }).join();
    const QString foreign = QDir(folder(QStringLiteral("foreign"))).filePath("JOTBOX.TPS");
    const QByteArray junk(8192, 'x');
    {
        QFile f(foreign);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
        QFile e(QDir(folder(QStringLiteral("empty"))).filePath("JOTBOX.TPS"));
        ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    }
    // Only the junk file fails. A zero-length file and a missing file both open with NoError.
    const std::map<QString, int> expected = {{QStringLiteral("ours"), NoError},
                                             {QStringLiteral("foreign"), InvalidDataFile},
                                             {QStringLiteral("empty"), NoError},
                                             {QStringLiteral("missing"), NoError}};
    // Opens every folder on a new thread, checks each code against expected, and counts the one
    // note in "ours".
    const auto openAll = [&](const char* when) {
        std::thread([&] {
            for (const QString& name : names) {
                SCOPED_TRACE(name.toStdString() + " " + when);
                StickyTable t(folder(name));
                EXPECT_EQ(t.open(), expected.at(name));
                qint64 n = -1;
                if (name == QLatin1String("ours")) {
                    EXPECT_EQ(t.count(n), 0);
                    EXPECT_EQ(n, 1);
                }
            }
        }).join();
    };
    {
        QStringList paths;
        for (const QString& name : names)
            paths << QDir(folder(name)).filePath("JOTBOX.TPS");
        // While this object exists, it derives keys for all four paths. openAll runs during that
        // time, and again after the object is destroyed at the end of the block.
        const KeyPreparation keys(paths);
        openAll("while the keys are derived");
    }
    openAll("after");
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The failed opens must leave the junk file byte for byte as it was written.
    EXPECT_EQ(f.readAll(), junk);
}

TEST_F(StoreTest, DataFileIsEncipheredWithTheOwnerPassword)
{
    {
        StickyTable t(dir.path());
        ASSERT_EQ(t.open(), 0);
        note(t, "SEC", 1, 1, "PlainSubjectMarker");
    }
    QFile f(path("JOTBOX.TPS"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The subject text must not appear in the raw bytes, and the file must not begin with plain
    // SQLite's header text.
    EXPECT_FALSE(bytes.contains("PlainSubjectMarker"));
    EXPECT_FALSE(bytes.startsWith("SQLite format 3"));

    bool ok = false;
    const QString file = path("JOTBOX.TPS");
    // Plain SQLite cannot read it.
    run(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sqlite3,sys; sqlite3.connect(sys.argv[1]).execute('select count(*) "
                        "from sqlite_master').fetchall()"),
         file},
        {}, ok);
    // python3's plain sqlite3 module must fail to read the file.
    EXPECT_FALSE(ok);
    // Nor can the sqlcipher shell with a wrong key.
    QString out = run(QStringLiteral("sqlcipher"), {file},
                      "PRAGMA key='wrong';\nSELECT count(*) FROM STICKY;\n", ok);
    // A wrong key must make the shell either report "not a database" or exit with an error.
    EXPECT_TRUE(out.contains(QLatin1String("not a database")) || !ok) << out.toStdString();
    // The shell with the owner password reads it.
    out = run(QStringLiteral("sqlcipher"), {file},
              "PRAGMA key='806pe47(';\nSELECT SUBJECT FROM STICKY;\n", ok);
    EXPECT_TRUE(ok) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("PlainSubjectMarker"))) << out.toStdString();
}

TEST_F(StoreTest, DamagedAndForeignFilesGiveTheirCodes)
{
    // Garbage is not a data file.
    {
        QFile f(path("JOTBOX.TPS"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray junk;
        for (int i = 0; i < 8192; ++i)
            junk += char((i * 7919) & 0xff);
        // 8192 bytes of junk that no key can decipher.
        f.write(junk);
    }
    StickyTable t(dir.path());
    EXPECT_EQ(t.open(), InvalidDataFile);

    // A table stored with other columns than declared.
    QTemporaryDir other;
    bool ok = false;
    // Creates a STICKY table in a new file through the shell, keyed with the owner password, with
    // columns that differ from the declared record.
    run(QStringLiteral("sqlcipher"), {QDir(other.path()).filePath(QStringLiteral("JOTBOX.TPS"))},
        "PRAGMA key='806pe47(';\nCREATE TABLE STICKY (RECNO INTEGER PRIMARY KEY, ENTRYPER TEXT, "
        "NOTETEXT BLOB);\n",
        ok);
    ASSERT_TRUE(ok);
    StickyTable old(other.path());
    // The column mismatch is reported as InvalidRecordDecl, separately from InvalidDataFile.
    EXPECT_EQ(old.open(), InvalidRecordDecl);
    // The other tables of that file open normally.
    Sticky2Table subjects(other.path());
    // The check applies to each table, so another table in the same file still opens.
    EXPECT_EQ(subjects.open(), 0);

    // A folder that does not exist.
    StickyTable missing(dir.filePath(QStringLiteral("no/such/folder")));
    // A folder that does not exist gives FileNotFound. By contrast, a missing file in an existing
    // folder opens with NoError, as the key-preparation test shows.
    EXPECT_EQ(missing.open(), FileNotFound);
}

TEST_F(StoreTest, ASecondConnectionWaitsForALockAndGetsIt)
{
    StickyTable t(dir.path());
    ASSERT_EQ(t.open(), 0);
    std::atomic<bool> locked{false};
    // This thread takes an exclusive transaction on its own connection and holds it for 1.5
    // seconds before committing.
    std::thread holder([&] {
        auto db = Database::forThread(path("JOTBOX.TPS")); // this thread's own connection
        ASSERT_EQ(db->ensureOpen(false), 0);
        ASSERT_EQ(db->exec("BEGIN EXCLUSIVE;"), 0);
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        db->exec("COMMIT;");
    });
    // Waits until the lock is held, so the add below starts only while the exclusive lock is in
    // place.
    while (!locked)
        std::this_thread::yield();
    QElapsedTimer timer;
    timer.start();
    // The add must wait for the lock, not fail. At least one second passing, and a count of 1
    // afterwards, together show that it waited and then succeeded.
    note(t, "LCK", 1, 1);
    EXPECT_GE(timer.elapsed(), 1000);
    holder.join();
    qint64 n = 0;
    EXPECT_EQ(t.count(n), 0);
    EXPECT_EQ(n, 1);
}

TEST_F(StoreTest, WholeFileCopiesTakenDuringWritesAreConsistent)
{
    std::atomic<bool> stop{false};
    std::atomic<int> batches{0};
    {
        StickyTable t(dir.path());
        ASSERT_EQ(t.open(), 0);
    }
    std::thread writer([&] {
        StickyTable w(dir.path()); // its own thread, its own connection
        ASSERT_EQ(w.open(), 0);
        // Writes batches of ten 3000-byte notes on its own connection. It stops after 400 batches,
        // or when told to stop.
        for (int b = 0; !stop && b < 400; ++b) {
            EXPECT_EQ(w.beginBatch(), 0);
            for (int i = 0; i < 10; ++i) {
                w.clear();
                w.rec.ENTRYPER = QStringLiteral("CPY");
                w.rec.ENTRYDATE = b;
                w.rec.ENTRYTIME = i;
                w.rec.NOTETEXT = QByteArray(3000, char('a' + i));
                EXPECT_EQ(w.add(), 0);
            }
            ASSERT_EQ(w.flush(), 0);
            ++batches;
        }
    });
    // Waits for three batches to finish, so that every copy holds at least one complete batch.
    while (batches < 3)
        std::this_thread::yield();
    for (int c = 0; c < 5; ++c) {
        const QString copyDir = dir.filePath(QStringLiteral("copy%1").arg(c));
        QDir().mkpath(copyDir);
        // Copies the whole file while the writer keeps flushing batches.
        ASSERT_EQ(
            Database::copySnapshot(path("JOTBOX.TPS"), copyDir + QStringLiteral("/JOTBOX.TPS")), 0);
        // A thread of its own gets its own connection to the copy.
        std::thread([&] {
            auto copy = Database::forThread(copyDir + QStringLiteral("/JOTBOX.TPS"));
            // The copy must pass the integrity check. Its count must also be a nonzero multiple of
            // 10, which shows that it never holds part of a batch.
            EXPECT_EQ(copy->checkIntegrity(), 0);
            StickyTable t(copyDir);
            ASSERT_EQ(t.open(), 0);
            qint64 n = 0;
            ASSERT_EQ(t.count(n), 0);
            EXPECT_GT(n, 0);
            EXPECT_EQ(n % 10, 0);
        }).join();
    }
    // Tells the writer to stop, then waits for it, so the thread ends before the temporary folder
    // is removed.
    stop = true;
    writer.join();
}

TEST_F(StoreTest, AfterTheFileIsReplacedHandlesUseTheNewOne)
{
    StickyTable live(dir.path());
    ASSERT_EQ(live.open(), 0);
    note(live, "OLD", 1, 1);

    QTemporaryDir elsewhere;
    {
        StickyTable other(elsewhere.path());
        ASSERT_EQ(other.open(), 0);
        note(other, "NEW", 2, 2);
    }
    // Keep the old file reachable to prove nothing more is written into it.
    ASSERT_EQ(::link(QFile::encodeName(path("JOTBOX.TPS")).constData(),
                     QFile::encodeName(path("old-inode.TPS")).constData()),
              0);
    ASSERT_EQ(Database::replaceFile(QDir(elsewhere.path()).filePath(QStringLiteral("JOTBOX.TPS")),
                                    path("JOTBOX.TPS")),
              0);

    live.clear();
    live.rec.ENTRYPER = QStringLiteral("NEW");
    live.rec.ENTRYDATE = 2;
    live.rec.ENTRYTIME = 2;
    // The handle opened before the replacement now reads the new file, and the next add goes into
    // that file too.
    EXPECT_EQ(live.get(Sticky::ENTRY_KEY), 0);
    note(live, "ADD", 3, 3);

    bool ok = false;
    // The old file must still hold only OLD, which shows that nothing was written to it after the
    // replacement.
    const QString oldOut =
        run(QStringLiteral("sqlcipher"), {path("old-inode.TPS")},
            "PRAGMA key='806pe47(';\nSELECT ENTRYPER FROM STICKY ORDER BY RECNO;\n", ok);
    EXPECT_EQ(oldOut.trimmed(), QStringLiteral("OLD"));
    const QString newOut =
        run(QStringLiteral("sqlcipher"), {path("JOTBOX.TPS")},
            "PRAGMA key='806pe47(';\nSELECT ENTRYPER FROM STICKY ORDER BY RECNO;\n", ok);
    // The new file must hold its own NEW note followed by the ADD note written through the old
    // handle.
    EXPECT_EQ(newOut.trimmed(), QStringLiteral("NEW\nADD"));
}

TEST_F(StoreTest, AReadingHandleNeverHoldsOffAnotherConnectionsWrite)
{
    StickyTable reader(dir.path());
    ASSERT_EQ(reader.open(), 0);
    for (int i = 1; i <= 5; ++i)
        note(reader, "RDR", 1, i);
    reader.clear();
    EXPECT_EQ(reader.setToStart(Sticky::ENTRY_KEY), 0);
    // The reader stops partway through a keyed walk and then stays idle while another connection
    // writes.
    ASSERT_EQ(reader.next(), 0); // a read in the middle of a loop, then idle
    int rc = -1;
    QElapsedTimer timer;
    timer.start();
    // The add runs on another thread, so it uses another connection. It must succeed.
    std::thread([&] {
        StickyTable writer(dir.path()); // another thread: its own connection
        ASSERT_EQ(writer.open(), 0);
        writer.rec.ENTRYPER = QStringLiteral("WRT");
        rc = writer.add();
    }).join();
    EXPECT_EQ(rc, 0);
    // The write must finish within five seconds. A reader left idle in the middle of a walk
    // therefore does not block writes from another connection.
    EXPECT_LT(timer.elapsed(), 5000);
}
