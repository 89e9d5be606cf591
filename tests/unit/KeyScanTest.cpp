// Chunked key-order scans of chosen columns, and how they step aside for a
// writer of the same process.
#include "platform/store/KeyScan.h"

#include "core/Tables.h"
#include "platform/store/Database.h"
#include "support/QtPrint.h"

#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

using namespace pinwell;
using namespace pinwell::store;

namespace {

// Busy handler for the writer thread's connection. It counts every call in the std::atomic<int>
// that `count` points to. By SQLite's busy-handler rule, returning 1 retries after a 1 ms sleep
// and returning 0 gives up with SQLITE_BUSY, so it waits through at most 5000 tries.
int countBusy(void* count, int tries)
{
    ++*static_cast<std::atomic<int>*>(count);
    return tries < 5000 ? (sqlite3_sleep(1), 1) : 0;
}

// Each test gets a fresh table file in its own temporary folder.
class KeyScanTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Declared after `dir`, so the temporary folder exists before the table is built from its
    // path; swapping the two members would hand the table a folder not yet made.
    StickyTable sti{dir.path()};

    void SetUp() override { ASSERT_EQ(sti.open(), NoError); }

    void add(const char* per, int date, int time, const char* subject, const char* title)
    {
        // clear() first, so fields set for the previously added record don't carry into this one.
        sti.clear();
        sti.rec.ENTRYPER = QString::fromLatin1(per);
        sti.rec.ENTRYDATE = date;
        sti.rec.ENTRYTIME = time;
        sti.rec.SUBJECT = QString::fromUtf8(subject);
        sti.rec.TITLEBAR = QString::fromUtf8(title);
        ASSERT_EQ(sti.add(), NoError);
    }

    // Builds a key row holding only the user and the subject, the start of a range. setRange's
    // second argument says how many leading key parts must match: the tests use 1 to hold a scan
    // to one user, and 2 to one user and one subject.
    static Row probe(const char* per, const char* subject = "")
    {
        Sticky s;
        s.ENTRYPER = QString::fromLatin1(per);
        s.SUBJECT = QString::fromUtf8(subject);
        return StickyTable::toRow(s);
    }

    // Titles in the order a scan gives them, `chunk` records at a time;
    // `between` runs after every chunk.
    static QStringList titles(KeyScan& scan, int chunk, const std::function<void()>& between = {})
    {
        QStringList out;
        for (bool atEnd = false; !atEnd;) {
            const int rc = scan.readChunk(
                chunk,
                [&](const KeyScan::Record& r) {
                    out << r.text(0);
                    return true;
                },
                &atEnd);
            EXPECT_EQ(rc, NoError);
            // Without this break, a failing readChunk that never sets atEnd would loop forever.
            if (rc != NoError)
                break;
            if (between)
                between();
        }
        return out;
    }

    // Connection for the calling thread; every scan here runs on the test thread.
    std::shared_ptr<Database> db() { return Database::forThread(sti.filePath()); }
};

// "abc" matches the "ABC" records, so the user compares without case, while "ABD" and "XYZ" fall
// outside a one-part range. Every chunk size, from 1 to one larger than the range, must give the
// same list, so chunk borders neither drop nor repeat records.
TEST_F(KeyScanTest, ReadsOneUsersRangeInKeyOrderEitherWay)
{
    add("ABC", 10, 1, "", "b1");
    add("XYZ", 5, 1, "", "other user");
    add("abc", 9, 1, "", "a");
    add("ABC", 10, 1, "", "b2"); // the same key: record number breaks the tie
    add("ABD", 1, 1, "", "next user");
    add("ABC", 11, 7, "", "c");

    const QStringList forward{"a", "b1", "b2", "c"};
    for (const int chunk : {1, 2, 3, 100}) {
        KeyScan up(db(), Sticky::definition(), Sticky::ENTRY_KEY, {9});
        up.setRange(probe("abc"), 1);
        EXPECT_EQ(titles(up, chunk), forward) << chunk;

        // The descending scan starts from the same user and yields the exact reverse, b2 before b1
        // included.
        KeyScan down(db(), Sticky::definition(), Sticky::ENTRY_KEY, {9}, true);
        down.setRange(probe("ABC"), 1);
        EXPECT_EQ(titles(down, chunk), (QStringList{"c", "b2", "b1", "a"})) << chunk;
    }
}

TEST_F(KeyScanTest, ASubjectRangeComparesAsTheKeyDoes)
{
    add("ABC", 1, 1, "Work", "w2");
    add("ABC", 1, 1, "WORK", "w1");
    add("ABC", 1, 1, "Workshop", "not work");
    add("XYZ", 1, 1, "Work", "other user");
    add("ABC", 1, 1, "Été", "summer");
    add("ABC", 1, 1, "ÉTÉ", "Summer 2");

    // A two-part range needs the user and the whole subject to be equal without case. "Work" and
    // "WORK" fall in, but "Workshop" does not, so the subject is not matched as a prefix. The
    // expected order puts w1 ("WORK", added later) before w2.
    KeyScan work(db(), Sticky::definition(), Sticky::SUBJECT_KEY, {9});
    work.setRange(probe("ABC", "work"), 2);
    EXPECT_EQ(titles(work, 1), (QStringList{"w1", "w2"}));

    // Case folding covers accented letters too: "été" matches both "Été" and "ÉTÉ", and the user
    // "abc" matches "ABC".
    KeyScan summer(db(), Sticky::definition(), Sticky::SUBJECT_KEY, {9});
    summer.setRange(probe("abc", "été"), 2);
    EXPECT_EQ(titles(summer, 1), (QStringList{"summer", "Summer 2"}));
}

TEST_F(KeyScanTest, ResumesAfterTheLastRecordWhateverWasWrittenBetween)
{
    // The records sit at times 10 to 60 and are titled "1" to "6". With chunks of 2, the first
    // chunk returns "1" and "2" (last key time 20). The write at time 5 lies behind that key and
    // is never seen. The write at 45 falls between "4" and "5" and is seen. Deleting time 50 drops
    // "5". So the scan resumes from the key it last returned, not from a position or a count.
    for (int i = 1; i <= 6; ++i)
        add("ABC", 100, i * 10, "", QByteArray::number(i).constData());
    KeyScan scan(db(), Sticky::definition(), Sticky::ENTRY_KEY, {9});
    scan.setRange(probe("ABC"), 1);
    int chunks = 0;
    const QStringList seen = titles(scan, 2, [&] {
        // Writes only after the first chunk; later chunks leave the table alone.
        if (++chunks != 1)
            return;
        // After "1", "2": one behind the scan, one ahead, one ahead deleted.
        add("ABC", 100, 5, "", "behind");
        add("ABC", 100, 45, "", "ahead");
        sti.clear();
        sti.rec.ENTRYPER = QStringLiteral("ABC");
        sti.rec.ENTRYDATE = 100;
        sti.rec.ENTRYTIME = 50;
        ASSERT_EQ(sti.get(Sticky::ENTRY_KEY), NoError);
        ASSERT_EQ(sti.remove(), NoError);
    });
    EXPECT_EQ(seen, (QStringList{"1", "2", "3", "4", "ahead", "6"}));
}

TEST_F(KeyScanTest, PhysicalOrderReadsEveryRecordAsStored)
{
    add("XYZ", 3, 1, "", "first");
    add("ABC", 1, 1, "", "second");
    add("ABC", 2, 1, "", "third");
    // Key number -1 reads in storage order and ignores keys, so "first" (user XYZ) comes before
    // the ABC records.
    KeyScan up(db(), Sticky::definition(), -1, {9, 0, 1});
    EXPECT_EQ(titles(up, 2), (QStringList{"first", "second", "third"}));
    KeyScan down(db(), Sticky::definition(), -1, {9}, true);
    EXPECT_EQ(titles(down, 2), (QStringList{"third", "second", "first"}));

    // Numbers and texts come back as stored.
    KeyScan one(db(), Sticky::definition(), -1, {9, 0, 1});
    // Record indexes follow the column list passed in: index 1 is the second listed column (the
    // user, "XYZ") and index 2 the third (the date, 3).
    bool atEnd = false;
    ASSERT_EQ(one.readChunk(
                  1,
                  [](const KeyScan::Record& r) {
                      EXPECT_EQ(r.bytes(1), QByteArrayView("XYZ"));
                      EXPECT_EQ(r.number(2), 3);
                      EXPECT_GT(r.recno(), 0);
                      return true;
                  },
                  &atEnd),
              NoError);
    // One record of three has been read, so the scan is not yet at its end.
    EXPECT_FALSE(atEnd);
}

TEST_F(KeyScanTest, AChunkEndsAtOnceWhenAWriterOfThisProcessWaits)
{
    // Twenty records at times 1 to 20; the chunk below asks for 10 of them.
    for (int i = 1; i <= 20; ++i)
        add("ABC", 100, i, "", "note");
    const QString path = sti.filePath();
    std::atomic<int> busy{0};
    std::atomic<int> writeResult{-1};
    std::atomic<bool> writing{false};
    std::thread writer;

    KeyScan scan(db(), Sticky::definition(), Sticky::ENTRY_KEY, {9});
    scan.setRange(probe("ABC"), 1);
    int taken = 0;
    bool atEnd = false;
    const int rc = scan.readChunk(
        10,
        [&](const KeyScan::Record&) {
            if (++taken == 1) {
                // The writer runs on its own thread, so Database::forThread gives it its own
                // connection. It loads the time-3 record and saves it with a new title while the
                // scan is still inside its first chunk.
                writer = std::thread([&] {
                    // section(..., 0, -2) drops the file name, leaving the folder the table is
                    // built from.
                    StickyTable own(path.section(QLatin1Char('/'), 0, -2));
                    if (own.open() != NoError)
                        return;
                    // The handler counts each time this connection meets a lock; the final check
                    // expects that count to stay zero.
                    sqlite3_busy_handler(Database::forThread(path)->handle(), countBusy, &busy);
                    own.rec.ENTRYPER = QStringLiteral("ABC");
                    own.rec.ENTRYDATE = 100;
                    own.rec.ENTRYTIME = 3;
                    if (own.get(Sticky::ENTRY_KEY) != NoError)
                        return;
                    own.rec.TITLEBAR = QStringLiteral("saved");
                    writing = true;
                    writeResult = own.put();
                });
                // The scan holds its read lock while the writer gets going
                // (opening the file may take long on a busy machine; the
                // write itself is what the scan must give way to).
                for (int waited = 0; !writing && waited < 10000; waited += 5)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // Extra time for put() to get under way after the flag is set.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            return true;
        },
        &atEnd);
    // Joined before the checks, and before `writer` is destroyed, since destroying a joinable
    // std::thread terminates the program.
    writer.join();
    EXPECT_EQ(rc, NoError);
    EXPECT_EQ(taken, 1) << "the chunk ends after the record being read";
    EXPECT_FALSE(atEnd);
    EXPECT_EQ(writeResult.load(), NoError);
    EXPECT_EQ(busy.load(), 0) << "the save never met the scan's lock";

    // The scan goes on after the record it had and sees the save.
    QStringList rest = titles(scan, 100);
    // The rest are times 2 to 20, so 19 records. The second of them, index 1, is time 3, the
    // record the writer saved.
    EXPECT_EQ(rest.size(), 19);
    EXPECT_EQ(rest.value(1), QStringLiteral("saved"));
}

} // namespace
