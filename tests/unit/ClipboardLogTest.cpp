// The clipboard log on a real log file: what the recorder logs, the pattern
// lists, the window's seven views read a page at a time, the purge by age
// and its lock wait, emptying in one transaction, the web address test and
// turning an entry into a note.
#include "cliplog/ClipboardLog.h"

#include "cliplog/ClipboardRecorder.h"
#include "cliplog/ClipboardState.h"
#include "core/NoteKey.h"
#include "core/NoteText.h"
#include "core/ProgramState.h"
#include "platform/Clock.h"
#include "platform/store/Database.h"
#include "platform/store/StoreError.h"
#include "support/QtPrint.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <thread>

using namespace pinwell;
using namespace pinwell::cliplog;
using Outcome = ClipboardRecorder::Outcome;

namespace {

// A fixed day that the scoped clock pins as today, so every view and purge that works relative to
// today gives the same results. Dates are day counts, so Today - 1 is yesterday.
const qint32 Today = StdDate::fromYmd(2026, 12, 13);

// Each test gets a fresh temporary folder as its data directory. Both singletons are reset before
// and after each test, so no state carries from one test into the next.
class ClipboardLogTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // A process-wide singleton, held by reference. Because of that, SetUp and TearDown both reset
    // it.
    ProgramState& state = ProgramState::instance();
    // Held by pointer so that TearDown can end the pinned clock at a point it chooses. While the
    // clock is pinned, tests move time with Clock::advance(ms).
    std::unique_ptr<platform::ScopedClock> clock;

    void SetUp() override
    {
        state.reset();
        // Every table the tests open, and the recorder, read and write in the temporary folder.
        state.DataDirectory = dir.path();
        // The recorder stamps each entry with this user: the long text's LOGUSER is checked to
        // equal it. The views treat "TST" as "mine".
        state.EntryPer = QStringLiteral("TST");
        ClipboardState::instance() = ClipboardState{};
        // The position of each value decides its group, as the pattern test shows: 0 holds the
        // privacy pieces, while 4, 5 and 6 back the Patterns4, Patterns5 and Patterns6 views.
        ClipboardState::instance().patterns = buildClipboardPatterns(
            {QStringLiteral("password|secret key"), QStringLiteral("url|www.|http:|//"),
             QStringLiteral("@|mailto:"), QStringLiteral("said (")});
        clock = std::make_unique<platform::ScopedClock>(Today, StdTime::fromHms(9, 0));
    }
    void TearDown() override
    {
        clock.reset();
        ClipboardState::instance() = ClipboardState{};
        state.reset();
    }

    // Reads every log record through LOG_KEY, newest first by date and then time. It opens its own
    // table on each call, so it also sees what other connections have committed.
    std::vector<Sticky5> entries()
    {
        Sticky5Table t(dir.path());
        EXPECT_EQ(t.open(), store::NoError);
        std::vector<Sticky5> out;
        int rc = t.setToStart(Sticky5::LOG_KEY);
        // setToStart only positions the table; each next() yields one record. The first result
        // that is not NoError ends the loop, whether it marks the end or an error.
        while (rc == store::NoError && (rc = t.next()) == store::NoError)
            out.push_back(t.rec);
        return out;
    }
    // Writes one record directly, without going through the recorder. The minute argument counts
    // minutes after midnight, so 610 becomes 10:10.
    void add(const char* user, qint32 date, int minute, const QString& text, int favourite = 0)
    {
        Sticky5Table t(dir.path());
        ASSERT_EQ(t.open(), store::NoError);
        t.rec.LOGUSER = QString::fromLatin1(user);
        t.rec.LOGDATE = date;
        t.rec.LOGTIME = StdTime::fromHms(minute / 60, minute % 60);
        t.rec.FAVORITE = quint8(favourite);
        // Cut to 255 characters, the same limit the recorder's sort field is checked against.
        t.rec.SORTFIELD = text.left(255);
        t.rec.CONTENTS = notes::toStoredText(text);
        ASSERT_EQ(t.add(), store::NoError);
    }
    // Returns the sort fields of a single page of up to 1000 rows, for user TST on Today. The
    // order is the one the reader gives.
    QStringList shown(LogView view, const QString& search = {})
    {
        LogReader reader(dir.path());
        EXPECT_EQ(reader.open(), store::NoError);
        LogFilter f;
        f.view = view;
        f.search = search;
        f.user = QStringLiteral("TST");
        f.today = Today;
        f.patterns = ClipboardState::instance().patterns;
        QStringList out;
        int rc = store::NoError;
        for (const LogRow& r : reader.nextPage(f, 1000, &rc))
            out << r.sortField;
        EXPECT_EQ(rc, store::NoError);
        return out;
    }
};

} // namespace

// Runs the steps against one recorder in order. Each step may first run a hook; then the test
// checks its outcome and how many entries the file holds afterwards.
TEST_F(ClipboardLogTest, TheRecorderLogsEachNewTextOnceAndLeavesOutWhatIsPrivate)
{
    // 30,000 characters is more than both the 25,000-byte contents and the 255-character sort
    // field checked at the end.
    const QString longText = QString(30000, QLatin1Char('x'));
    struct Step
    {
        const char* what;
        QString text;
        Outcome outcome;
        int logged; // entries in the file afterwards
        std::function<void()> before = {};
    };
    // Only an immediate repeat counts as Same. "A" is recorded again once "B" has come between.
    const std::vector<Step> steps = {
        {"the text at start is remembered", QStringLiteral("at start"), Outcome::Primed, 0},
        {"and not logged when copied again", QStringLiteral("at start"), Outcome::Same, 0},
        {"A", QStringLiteral("A"), Outcome::Recorded, 1},
        {"A again", QStringLiteral("A"), Outcome::Same, 1},
        {"B", QStringLiteral("B"), Outcome::Recorded, 2},
        {"A after B", QStringLiteral("A"), Outcome::Recorded, 3},
        {"no text", QString(), Outcome::NoText, 3},
        {"privacy pattern, other case", QStringLiteral("my PassWord is 1234"), Outcome::Private, 3},
        {"disabled", QStringLiteral("C"), Outcome::Disabled, 3,
         [this] { state.DisableCbHook = 1; }},
        {"self copy", QStringLiteral("C"), Outcome::SelfCopy, 3,
         [this] {
             // Cleared here, so the self-copy step tests selfCopy on its own.
             state.DisableCbHook = 0;
             ClipboardState::instance().selfCopy = true;
         }},
        {"30,000 characters", longText, Outcome::Recorded, 4,
         [] { ClipboardState::instance().selfCopy = false; }},
        {"the same 30,000 again", longText, Outcome::Same, 4},
        {"two in one hundredth", QStringLiteral("D"), Outcome::Recorded, 5},
        {"the second is dropped", QStringLiteral("E"), Outcome::Dropped, 5},
    };
    // One recorder serves every step, so "Same" is always judged against the text of the step
    // before.
    ClipboardRecorder recorder(dir.path());
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // A second between copies, but none before the last step.
        if (QByteArray(s.what) != "the second is dropped")
            platform::Clock::advance(1000);
        if (s.before)
            s.before();
        EXPECT_EQ(recorder.record(s.text), s.outcome);
        EXPECT_EQ(int(entries().size()), s.logged);
    }
    // A text its owner marked as a password: neither logged nor remembered.
    platform::Clock::advance(1000);
    EXPECT_EQ(recorder.record(QStringLiteral("hunter2"), true), Outcome::Private);
    // "E" was dropped, yet it is still the remembered text. The private "hunter2" did not replace
    // it.
    EXPECT_EQ(ClipboardState::instance().lastText, QStringLiteral("E"));

    const std::vector<Sticky5> log = entries();
    ASSERT_EQ(log.size(), 5u);
    // The file holds A, B, A, the long text and D. Newest first puts D at index 0 and the long
    // text at index 1.
    const Sticky5& big = log[1]; // newest first: D, then the long text
    EXPECT_EQ(big.CONTENTS.size(), 25000);
    EXPECT_EQ(big.SORTFIELD.size(), 255);
    EXPECT_EQ(big.LOGUSER, QStringLiteral("TST"));
    EXPECT_EQ(big.FAVORITE, 0);
}

// An empty clipboard at start still counts as the primed text, not as NoText. The first real copy
// afterwards is therefore recorded.
TEST_F(ClipboardLogTest, AnEmptyClipboardAtStartDoesNotSwallowTheFirstCopy)
{
    ClipboardRecorder recorder(dir.path());
    EXPECT_EQ(recorder.record(QString()), Outcome::Primed);
    EXPECT_EQ(recorder.record(QStringLiteral("first")), Outcome::Recorded);
    // A private text at start is not remembered either.
    ClipboardState::instance() = ClipboardState{};
    ClipboardState::instance().patterns = buildClipboardPatterns({QStringLiteral("secret")});
    EXPECT_EQ(recorder.record(QStringLiteral("a SECRET")), Outcome::Primed);
    EXPECT_TRUE(ClipboardState::instance().lastText.isEmpty());
}

// Values are split at each bar, pieces are trimmed, and blank pieces vanish ("a||b | |c|" gives a,
// b, c). The empty third value adds nothing. Pieces are cut to 80 characters.
TEST(ClipboardPatternsTest, ValuesAreCutAtEveryBarAndBlankPiecesDropped)
{
    const auto patterns =
        buildClipboardPatterns({QStringLiteral("a||b | |c|"), QStringLiteral("url|www.|http:|//"),
                                QString(), QString(QStringLiteral("y")).repeated(90)});
    const std::vector<ClipboardPattern> expected = {
        {0, QStringLiteral("a")},    {0, QStringLiteral("b")},
        {0, QStringLiteral("c")},    {4, QStringLiteral("url")},
        {4, QStringLiteral("www.")}, {4, QStringLiteral("http:")},
        {4, QStringLiteral("//")},   {6, QString(80, QLatin1Char('y'))},
    };
    EXPECT_EQ(patterns, expected);
    EXPECT_EQ(upperPatterns(patterns, 4).size(), 4);
}

// TST has two entries today (10:00 and 10:10), one yesterday and one five days back. ABC and XYZ
// have entries yesterday, and ABC has one today.
TEST_F(ClipboardLogTest, TheSevenViewsAndTheSearch)
{
    const qint32 yesterday = Today - 1;
    add("TST", Today, 600, QStringLiteral("mine today, see www.example.org"));
    add("TST", Today, 610, QStringLiteral("Élan: mail ann@example.org"), 1);
    add("TST", yesterday, 600, QStringLiteral("mine yesterday, Straße"));
    add("TST", Today - 5, 600, QStringLiteral("Bob said (hello)"), 1);
    add("ABC", yesterday, 700, QStringLiteral("theirs yesterday"));
    add("XYZ", yesterday, 710, QStringLiteral("another's yesterday"));
    add("ABC", Today, 700, QStringLiteral("theirs today"));

    // Only TST's entries appear, newest first: the 10:10 entry comes before the 10:00 one.
    EXPECT_EQ(shown(LogView::Mine),
              (QStringList{"Élan: mail ann@example.org", "mine today, see www.example.org",
                           "mine yesterday, Straße", "Bob said (hello)"}));
    // ABC's entry from today is left out, so Today means the user's own entries for today only.
    EXPECT_EQ(shown(LogView::Today),
              (QStringList{"Élan: mail ann@example.org", "mine today, see www.example.org"}));
    // XYZ at 11:50 comes before ABC at 11:40, newest first.
    EXPECT_EQ(shown(LogView::OthersYesterday),
              (QStringList{"another's yesterday", "theirs yesterday"}));
    EXPECT_EQ(shown(LogView::Patterns4), QStringList{"mine today, see www.example.org"});
    EXPECT_EQ(shown(LogView::Patterns5), QStringList{"Élan: mail ann@example.org"});
    EXPECT_EQ(shown(LogView::Patterns6), QStringList{"Bob said (hello)"});
    // Favourites come in sort-field order, so "Bob" sorts before "Élan" even though it is older.
    EXPECT_EQ(shown(LogView::Favourites),
              (QStringList{"Bob said (hello)", "Élan: mail ann@example.org"}));
    // The search is upper-cased in full Unicode (SQLite's upper() is not).
    EXPECT_EQ(shown(LogView::Mine, QStringLiteral("élan  ")),
              QStringList{"Élan: mail ann@example.org"});
    // ß upper-cases to SS, so "STRASSE" and "ß" both find "Straße".
    EXPECT_EQ(shown(LogView::Mine, QStringLiteral("STRASSE")),
              QStringList{"mine yesterday, Straße"});
    EXPECT_EQ(shown(LogView::Mine, QStringLiteral("ß")), QStringList{"mine yesterday, Straße"});
    // The search narrows the view: only a favourite that contains the word is shown.
    EXPECT_EQ(shown(LogView::Favourites, QStringLiteral("said")), QStringList{"Bob said (hello)"});
    EXPECT_TRUE(shown(LogView::Today, QStringLiteral("nowhere")).isEmpty());
}

TEST_F(ClipboardLogTest, PagesFollowOneAnotherInKeyOrder)
{
    {
        Sticky5Table t(dir.path());
        ASSERT_EQ(t.open(), store::NoError);
        ASSERT_EQ(t.beginBatch(), store::NoError);
        // 700 entries in one batch: 100 per day over seven days, each with its own time. Odd i are
        // favourites, so there are 350.
        for (int i = 0; i < 700; ++i) {
            t.rec.LOGUSER = QStringLiteral("TST");
            t.rec.LOGDATE = Today - i / 100;
            t.rec.LOGTIME = StdTime::fromHms(8, 0) + i % 100;
            t.rec.FAVORITE = quint8(i % 2);
            // All sort fields are equal, so favourites can only be paged without repeats or gaps
            // if the order goes beyond the sort field. The recno set checks exactly that.
            t.rec.SORTFIELD = QStringLiteral("same text"); // favourites tie on it
            t.rec.CONTENTS = "same text";
            ASSERT_EQ(t.add(), store::NoError);
        }
        ASSERT_EQ(t.flush(), store::NoError);
    }
    for (const LogView view : {LogView::Mine, LogView::Favourites}) {
        LogReader reader(dir.path());
        ASSERT_EQ(reader.open(), store::NoError);
        LogFilter f;
        f.view = view;
        f.user = QStringLiteral("TST");
        f.today = Today;
        std::vector<LogRow> all;
        std::vector<size_t> sizes;
        int rc = store::NoError;
        // An empty page ends the loop. Mine comes as pages of 300, 300 and 100; Favourites as 300
        // and 50.
        for (auto page = reader.nextPage(f, 300, &rc); !page.empty();
             page = reader.nextPage(f, 300, &rc)) {
            sizes.push_back(page.size());
            all.insert(all.end(), page.begin(), page.end());
        }
        EXPECT_EQ(rc, store::NoError);
        const size_t total = view == LogView::Mine ? 700 : 350;
        ASSERT_EQ(all.size(), total);
        std::set<qint64> seen;
        for (size_t i = 0; i < all.size(); ++i) {
            seen.insert(all[i].recno);
            // Every date and time pair is unique, so Mine has to be strictly descending.
            if (i > 0 && view == LogView::Mine) {
                EXPECT_TRUE(std::pair(all[i - 1].date, all[i - 1].time) >
                            std::pair(all[i].date, all[i].time));
            }
        }
        EXPECT_EQ(seen.size(), total);
        EXPECT_EQ(sizes.front(), 300u);
    }
}

// Entries: TST at 7 and 8 days old, an old TST favourite, and ABC's old entry.
TEST_F(ClipboardLogTest, ThePurgeKeepsTheDaysFavouritesAndOtherUsers)
{
    add("TST", Today - 7, 600, QStringLiteral("seven days"));
    add("TST", Today - 8, 600, QStringLiteral("eight days"));
    add("TST", Today - 30, 600, QStringLiteral("old favourite"), 1);
    add("ABC", Today - 30, 610, QStringLiteral("theirs, old"));
    LogReader reader(dir.path());
    ASSERT_EQ(reader.open(), store::NoError);
    // Starts at -1, so the check proves that the purge wrote the count.
    int deleted = -1;
    // Keeping zero days deletes nothing, even though every entry is older than today.
    EXPECT_EQ(reader.purge(QStringLiteral("TST"), Today, 0, &deleted), store::NoError);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(entries().size(), 4u);
    // Keeping seven days deletes only the eight-day entry. The entry exactly seven days old, the
    // favourite and the other user's entry all stay.
    EXPECT_EQ(reader.purge(QStringLiteral("TST"), Today, 7, &deleted), store::NoError);
    EXPECT_EQ(deleted, 1);
    QStringList left;
    for (const Sticky5& e : entries())
        left << e.SORTFIELD;
    EXPECT_EQ(left, (QStringList{"seven days", "theirs, old", "old favourite"}));
}

TEST_F(ClipboardLogTest, APurgeThatGetsNoLockInTimeDeletesNothing)
{
    add("TST", Today - 20, 600, QStringLiteral("old"));
    // The store's own wait is longer than the purge's six seconds.
    ASSERT_GT(store::Database::lockWaitMs(), 9000);
    // The first case passes its own bound of 300 ms. The second relies on the purge's six seconds,
    // which must return before the store's longer wait.
    struct Case
    {
        const char* what;
        std::optional<int> bound; // none: the purge's own
        qint64 atLeastMs, underMs;
    };
    const Case cases[] = {
        {"a bound of its own", 300, 250, 5000},
        {"the purge's own bound", std::nullopt, 5900, 9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The purge starts only after the other thread holds a write batch. It is released only
        // after the purge has returned.
        std::atomic<bool> holding{false}, release{false};
        std::thread other([&] {
            Sticky5Table t(dir.path());
            ASSERT_EQ(t.open(), store::NoError);
            ASSERT_EQ(t.beginBatch(), store::NoError);
            holding = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            (void)t.flush();
        });
        while (!holding)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        LogReader reader(dir.path());
        ASSERT_EQ(reader.open(), store::NoError);
        int deleted = -1;
        QElapsedTimer waited;
        waited.start();
        const int rc = c.bound ? reader.purge(QStringLiteral("TST"), Today, 7, &deleted, *c.bound)
                               : reader.purge(QStringLiteral("TST"), Today, 7, &deleted);
        const qint64 ms = waited.elapsed();
        release = true;
        other.join();
        EXPECT_EQ(rc, store::FileLocked);
        EXPECT_EQ(deleted, 0);
        EXPECT_GE(ms, c.atLeastMs);
        EXPECT_LT(ms, c.underMs);
        // The failed purge left the old entry in place.
        EXPECT_EQ(entries().size(), 1u);
        // Once the lock is free the same reader purges, with the store's wait.
        if (c.bound) {
            EXPECT_EQ(reader.purge(QStringLiteral("TST"), Today, 7, &deleted), store::NoError);
            EXPECT_EQ(deleted, 1);
            // Puts the purged entry back, so the next case has one to keep.
            add("TST", Today - 20, 600, QStringLiteral("old"));
        }
    }
}

// Three entries from two users. Emptying removes every user's entries, as the final check shows.
TEST_F(ClipboardLogTest, EmptyingIsOneTransaction)
{
    add("TST", Today, 600, QStringLiteral("mine"));
    add("TST", Today - 3, 600, QStringLiteral("my favourite"), 1);
    add("ABC", Today, 610, QStringLiteral("theirs"));
    const QString path = Sticky5Table(dir.path()).filePath();
    LogReader reader(dir.path());
    ASSERT_EQ(reader.open(), store::NoError);
    // The last step of making the table anew fails: a table holds the name
    // of one of its keys.
    const std::shared_ptr<store::Database> db = store::Database::forThread(path);
    // The index is swapped for a table of the same name. After that, re-creating the index is the
    // step that fails.
    ASSERT_EQ(db->exec("DROP INDEX STICKY5_FAVORITE_KEY; "
                       "CREATE TABLE STICKY5_FAVORITE_KEY (x);"),
              store::NoError);
    EXPECT_NE(reader.empty(), store::NoError);
    QStringList left;
    for (const Sticky5& e : entries())
        left << e.SORTFIELD + QLatin1Char('/') + notes::fromStoredText(e.CONTENTS);
    // All three entries, and their contents, are still readable after the failure. The order is
    // newest first: ABC at 10:10, then TST at 10:00, then the three-day-old favourite.
    EXPECT_EQ(left, (QStringList{"theirs/theirs", "mine/mine", "my favourite/my favourite"}));

    // The failure left no transaction open: another connection writes, and
    // once the name is free the log empties.
    EXPECT_FALSE(db->inBatch());
    // The write runs on another thread, and so on another connection. Its success shows that the
    // failed emptying released the lock.
    std::thread([&] { add("ABC", Today, 620, QStringLiteral("after")); }).join();
    EXPECT_EQ(entries().size(), 4u);
    ASSERT_EQ(db->exec("DROP TABLE STICKY5_FAVORITE_KEY;"), store::NoError);
    EXPECT_EQ(reader.empty(), store::NoError);
    EXPECT_TRUE(entries().empty());
    // After emptying, the recreated table accepts new entries.
    add("TST", Today, 630, QStringLiteral("logged on"));
    EXPECT_EQ(entries().size(), 1u);
}

// The start sets a log aside for 36 and 47 only; 90 ends the start and
// leaves the file as it is, for it is the system refusing (permissions, a
// folder in its place, an I/O error, no memory or file handles left). That is
// sound only while damage to the file itself never opens as 90: damage to any
// one page, or a cut file, opens as 36, or as 0 where the open does not read.
TEST_F(ClipboardLogTest, ADamagedLogOpensAsNotOursNeverAsASystemError)
{
    {
        Sticky5Table t(dir.path());
        ASSERT_EQ(t.open(), store::NoError);
        ASSERT_EQ(t.beginBatch(), store::NoError);
        // 40 entries, each with about 300 bytes of contents, so the file spans more than ten
        // 1024-byte pages. Distinct dates keep the keys apart.
        for (int i = 0; i < 40; ++i) {
            // Clears the previous entry's fields before the next one is filled in.
            t.clear();
            t.rec.LOGUSER = QStringLiteral("TST");
            t.rec.LOGDATE = Today - i;
            t.rec.LOGTIME = 100;
            t.rec.SORTFIELD = QStringLiteral("entry %1").arg(i);
            t.rec.CONTENTS = QStringLiteral("entry %1 ").arg(i).repeated(30).toUtf8();
            ASSERT_EQ(t.add(), store::NoError);
        }
        ASSERT_EQ(t.flush(), store::NoError);
    }
    QFile log(Sticky5Table(dir.path()).filePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray whole = log.readAll();
    log.close();
    constexpr int PageBytes = 1024;
    const int pages = int(whole.size() / PageBytes);
    ASSERT_GT(pages, 10);

    struct Case
    {
        QString what;
        QByteArray bytes;
    };
    std::vector<Case> cases;
    for (int page = 0; page < pages; ++page)
        cases.push_back(
            {QStringLiteral("page %1 damaged").arg(page + 1),
             QByteArray(whole).replace(page * PageBytes + 100, 200, QByteArray(200, '\x5a'))});
    // Four cuts: inside the first page, at its end, inside the second page, and at half the file.
    for (const qsizetype cut :
         {qsizetype(16), qsizetype(PageBytes), qsizetype(1500), whole.size() / 2})
        cases.push_back({QStringLiteral("cut at %1").arg(cut), whole.left(cut)});

    QTemporaryDir copies;
    int notOurs = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what.toStdString());
        // Each copy gets its own folder, so every open reads only that one file.
        const QString folder = copies.filePath(QString::number(i));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile copy(QDir(folder).filePath(QStringLiteral("JOTBOX2.TPS")));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(cases[i].bytes);
        copy.close();
        Sticky5Table t(folder);
        const int rc = t.open();
        EXPECT_TRUE(rc == store::NoError || rc == store::InvalidDataFile) << rc;
        // Case 0 is the first page. The cuts are the only cases shorter than the whole file.
        if (i == 0 || cases[i].bytes.size() < whole.size()) {
            EXPECT_EQ(rc, store::InvalidDataFile); // the first page, every cut
        }
        notOurs += rc == store::InvalidDataFile ? 1 : 0;
    }
    // Beside the first page and the cuts, at least one more page the open
    // reads (where the table and its keys are declared).
    EXPECT_GT(notOurs, 1 + 4);
}

TEST(ClipboardWebAddressTest, OnlyAWebAddressAloneOpens)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://example.org/a?b=1", "https://example.org/a?b=1"},
        {"http://example.org   ", "http://example.org"},
        {"www.x.org", "http://www.x.org"},
        {"https://example.org and words", ""},
        {"https://example.org\nnext line", ""},
        {"file:///etc/passwd", ""},
        {"notes/http.desktop", ""},
        {"javascript:alert(1)//www.", ""},
        {"", ""},
    };
    for (const auto& [text, address] : cases)
        EXPECT_EQ(webAddress(QString::fromUtf8(text)), QString::fromUtf8(address)) << text;
}

TEST_F(ClipboardLogTest, AnEntryBecomesANoteUnderItsSubjectMadeOnce)
{
    for (int i = 0; i < 2; ++i) {
        QString key;
        // Cleared before each call, so the check sees only this call's change.
        state.NotesChanged = 0;
        ASSERT_EQ(noteFromText(dir.path(), QStringLiteral("TST"), QStringLiteral("Inbox"),
                               QStringLiteral("line one\nline two   "), &key),
                  store::NoError);
        EXPECT_EQ(state.NotesChanged, 1);
        const auto parsed = NoteKey::parse(key);
        ASSERT_TRUE(parsed.has_value());
        StickyTable notes(dir.path());
        ASSERT_EQ(notes.open(), store::NoError);
        notes.rec.ENTRYPER = parsed->per();
        notes.rec.ENTRYDATE = parsed->date();
        notes.rec.ENTRYTIME = parsed->time();
        ASSERT_EQ(notes.get(Sticky::ENTRY_KEY), store::NoError);
        // Line breaks are stored as CR LF, and the trailing spaces are gone.
        EXPECT_EQ(notes.rec.NOTETEXT, QByteArray("line one\r\nline two"));
        EXPECT_EQ(notes.rec.SUBJECT, QStringLiteral("Inbox"));
    }
    Sticky2Table subjects(dir.path());
    ASSERT_EQ(subjects.open(), store::NoError);
    int count = 0;
    // Walks the subjects in file order and counts them. After two notes under "Inbox" there is
    // only one subject.
    int rc = subjects.setPhysical();
    while (rc == store::NoError && (rc = subjects.next()) == store::NoError)
        ++count;
    EXPECT_EQ(count, 1);
}
