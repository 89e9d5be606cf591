// The worker that reads the views of the Manage notes window: what each view
// holds and in which order, the search, and how loads end, are cancelled
// and leave the windows' saves alone. Real SQLCipher files.
#include "manage/ManageLoader.h"

#include "core/Tables.h"
#include "platform/store/Database.h"
#include "support/QtPrint.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

using namespace pinwell;
using namespace pinwell::manage;
using store::NoError;

namespace {

// Drives ManageLoader against notes and subjects written into files in a temporary directory
// through StickyTable and Sticky2Table. A load runs on another thread and reports by signals;
// Collector gathers notesLoaded, subjectsLoaded, finished and failed into a Loaded record while
// the test spins the event loop, and load() checks that each signal carried that request's number.
// The first tests cover the search, the order of each view, the fields of a row and the subject
// boxes. The big-file tests use 20000 notes to check that a newer request or a cancel stops the
// old one, that destroying the loader leaves no thread, that saves on the main connection never
// wait for a lock and that a replaced file is read on.
QByteArray tabbed(const QByteArray& first, const QByteArray& second = {})
{
    // A note text of one or two tabs, each its text followed by the same marker bytes and a tab
    // name, as the loader's search and preview read them; the second tab is added only when given.
    QByteArray out = first + "\xFC\xFB" + "One" + "\xFD";
    if (!second.isEmpty())
        out += second + "\xFC\xFB" + "Two" + "\xFD";
    return out;
}

// Defaults give an unlocked, unfiled note of user ABC with no subject and no change date; each
// test sets only the fields it varies.
struct NoteSpec
{
    const char* title = "";
    QByteArray text = {};
    const char* subject = "";
    const char* per = "ABC";
    int date = 80000;
    int time = 100;
    // A change date of 0 means never changed, which ByChanged sorts last.
    int changeDate = 0;
    int changeTime = 0;
    int filed = 0;
    // A non-empty password makes the note locked: it never matches a search and shows no preview.
    const char* password = "";
};

// Everything one load handed out.
struct Loaded
{
    std::vector<NoteRow> notes;
    std::vector<SubjectRow> subjects;
    // load() expects exactly one number here, the one load() returned.
    QSet<quint64> loads; // the numbers the batches came with
    int batches = 0;
    // Stays -1 until finished arrives, and so also on failure.
    int matches = -1;
    int failure = 0;
    // Set by finished or failed, whichever comes.
    bool ended = false;

    QStringList titles() const
    {
        QStringList out;
        for (const NoteRow& n : notes)
            out << n.title;
        return out;
    }
};

// Every lambda uses m_context as its receiver, so the slots run on the thread of m_context, the
// test thread, and the connections go when the Collector is destroyed.
class Collector
{
public:
    explicit Collector(ManageLoader& loader)
    {
        QObject::connect(&loader, &ManageLoader::notesLoaded, &m_context,
                         [this](quint64 load, const std::vector<NoteRow>& batch) {
                             got.loads.insert(load);
                             ++got.batches;
                             got.notes.insert(got.notes.end(), batch.begin(), batch.end());
                         });
        QObject::connect(&loader, &ManageLoader::subjectsLoaded, &m_context,
                         [this](quint64 load, const std::vector<SubjectRow>& batch) {
                             got.loads.insert(load);
                             ++got.batches;
                             got.subjects.insert(got.subjects.end(), batch.begin(), batch.end());
                         });
        QObject::connect(&loader, &ManageLoader::finished, &m_context,
                         [this](quint64 load, int matches) {
                             got.loads.insert(load);
                             got.matches = matches;
                             got.ended = true;
                         });
        QObject::connect(&loader, &ManageLoader::failed, &m_context,
                         [this](quint64 load, int code) {
                             got.loads.insert(load);
                             got.failure = code;
                             got.ended = true;
                         });
    }

    // Runs the event loop until the load ends (or `until` holds).
    bool wait(const std::function<bool()>& until = {}, int ms = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        // Runs events in 10 ms slices until the condition, or the end of the load, holds or ms run
        // out; the final check makes a timeout read as false.
        while (!(until ? until() : got.ended) && timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return until ? until() : got.ended;
    }

    // Runs events for a fixed time regardless, to show whether anything more arrives.
    void spin(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    Loaded got;

private:
    QObject m_context;
};

class ManageLoaderTest : public ::testing::Test
{
protected:
    // One QCoreApplication for the whole process, kept static so it outlives every test; queued
    // signals from the load thread need its event loop.
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "ManageLoaderTest";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }

    QTemporaryDir dir;
    // Both tables use files in the same temporary directory, opened in SetUp, which the loader is
    // pointed at.
    StickyTable sti{dir.path()};
    Sticky2Table st2{dir.path()};

    void SetUp() override
    {
        ASSERT_EQ(sti.open(), NoError);
        ASSERT_EQ(st2.open(), NoError);
    }

    // Returns the record number of the added row; USECOLOR is always 3 here.
    qint64 addNote(const NoteSpec& n)
    {
        // clear resets the record, so no field of the previous note carries over.
        sti.clear();
        sti.rec.ENTRYPER = QString::fromLatin1(n.per);
        sti.rec.ENTRYDATE = n.date;
        sti.rec.ENTRYTIME = n.time;
        sti.rec.CHANGEDATE = n.changeDate;
        sti.rec.CHANGETIME = n.changeTime;
        sti.rec.TITLEBAR = QString::fromUtf8(n.title);
        sti.rec.SUBJECT = QString::fromUtf8(n.subject);
        sti.rec.NOTETEXT = n.text;
        sti.rec.FILED = quint8(n.filed);
        sti.rec.STOREDID = QString::fromLatin1(n.password);
        sti.rec.USECOLOR = 3;
        EXPECT_EQ(sti.add(), NoError);
        return sti.handle().currentRecordNumber();
    }

    qint64 addSubject(const char* name, const char* per = "ABC")
    {
        st2.clear();
        st2.rec.ENTRYPER = QString::fromLatin1(per);
        st2.rec.SUBJECT = QString::fromUtf8(name);
        EXPECT_EQ(st2.add(), NoError);
        return st2.handle().currentRecordNumber();
    }

    // Many notes of one user in one transaction; every 97th holds "needle".
    void addMany(int count, int textChars)
    {
        // All rows go in one transaction, closed by flush.
        ASSERT_EQ(sti.beginBatch(), NoError);
        const QByteArray filler =
            QByteArray("lorem ipsum dolor sit amet ").repeated(textChars / 27 + 1);
        for (int i = 0; i < count; ++i) {
            sti.clear();
            sti.rec.ENTRYPER = QStringLiteral("ABC");
            // Date and time give every note its own key: note 250 gets date 70002 and time 51.
            sti.rec.ENTRYDATE = 70000 + i / 100;
            sti.rec.ENTRYTIME = 1 + i % 100;
            sti.rec.TITLEBAR = QStringLiteral("note %1").arg(i);
            QByteArray text = filler.left(textChars);
            // Notes 0, 97, 194 and on up to 19982 hold "needle": 207 of 20000.
            if (i % 97 == 0)
                text.replace(textChars / 2, 6, "needle");
            sti.rec.NOTETEXT = tabbed(text);
            ASSERT_EQ(sti.add(), NoError);
        }
        ASSERT_EQ(sti.flush(), NoError);
    }

    LoadRequest request(View view, const char* search = "") const
    {
        LoadRequest r;
        r.view = view;
        // The lower-case user still finds notes stored as ABC: the loader matches users
        // case-blind.
        r.entryPer = QStringLiteral("abc");
        r.search = QString::fromUtf8(search);
        return r;
    }

    // A fresh loader for each call; it must report loading right after load() and not after the
    // end.
    Loaded load(const LoadRequest& r)
    {
        ManageLoader loader(dir.path());
        Collector c(loader);
        const quint64 id = loader.load(r);
        EXPECT_TRUE(loader.isLoading());
        EXPECT_TRUE(c.wait()) << "the load ended";
        EXPECT_FALSE(loader.isLoading());
        EXPECT_EQ(c.got.loads, QSet<quint64>{id});
        return c.got;
    }

    // Counts the process's threads from the Linux /proc file system.
    static int threadCount()
    {
        return int(QDir(QStringLiteral("/proc/self/task"))
                       .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                       .size());
    }
};

struct FilterCase
{
    const char* search;
    QStringList titles;
};

TEST_F(ManageLoaderTest, TheSearchKeepsUnlockedNotesWithTheTextInTitleOrAnyTab)
{
    addNote({.title = "Plumber bill", .text = tabbed("42 euros")});
    addNote({.title = "Tabs", .text = tabbed("first", "call the PLUMBER"), .time = 200});
    addNote({.title = "Secret plumber", .text = tabbed("nothing"), .time = 300, .password = "pw"});
    addNote({.title = "Summer", .text = tabbed("L'ÉTÉ indien"), .time = 400});
    addNote({.title = "Trip", .text = tabbed("明日は東京へ行く"), .time = 500});
    addNote({.title = "Their plumber", .text = tabbed("plumber"), .per = "XYZ"});

    // The search is case-blind, ignores trailing blanks, matches accents across case and looks in
    // the title and in every tab; a locked note never matches, not even by its title, and another
    // user's note never appears.
    const std::vector<FilterCase> cases{
        {"plumber", {"Plumber bill", "Tabs"}},
        {"PLUMBER   ", {"Plumber bill", "Tabs"}},
        {"secret", {}},
        {"été", {"Summer"}},
        {"東京", {"Trip"}},
        {"", {"Plumber bill", "Tabs", "Secret plumber", "Summer", "Trip"}},
        {"absent", {}},
    };
    for (const FilterCase& c : cases) {
        const Loaded got = load(request(View::All, c.search));
        EXPECT_EQ(got.titles(), c.titles) << c.search;
        // matches equals the number of rows delivered.
        EXPECT_EQ(got.matches, c.titles.size()) << c.search;
        EXPECT_EQ(got.failure, 0);
    }
}

TEST_F(ManageLoaderTest, AgeViewsListTheUsersNotesNewestFirst)
{
    addNote({.title = "old", .date = 70000, .changeDate = 80003, .changeTime = 5});
    addNote({.title = "new", .date = 80002, .changeDate = 80002, .changeTime = 9});
    addNote({.title = "middle", .per = "abc", .date = 80001, .time = 5, .changeDate = 0});
    addNote({.title = "same day later",
             .date = 80001,
             .time = 7,
             .changeDate = 80003,
             .changeTime = 1});
    addNote({.title = "other user", .per = "ABD", .date = 90000, .changeDate = 90000});

    // ByCreated sorts by entry date then time, newest first; middle is included though stored as
    // "abc", and the other user's note is left out.
    EXPECT_EQ(load(request(View::ByCreated)).titles(),
              (QStringList{"new", "same day later", "middle", "old"}));
    // Never changed (change date 0) comes last.
    EXPECT_EQ(load(request(View::ByChanged)).titles(),
              (QStringList{"old", "same day later", "new", "middle"}));
}

TEST_F(ManageLoaderTest, ListsAreInStoredOrderAndUnfiledLeavesFiledNotesOut)
{
    addNote({.title = "b", .date = 90000});
    addNote({.title = "filed", .date = 10, .filed = 1});
    addNote({.title = "theirs", .per = "XYZ"});
    addNote({.title = "a", .date = 5});

    // All and Unfiled keep the stored order, not the dates: b, dated 90000, still comes before a,
    // dated 5.
    EXPECT_EQ(load(request(View::All)).titles(), (QStringList{"b", "filed", "a"}));
    EXPECT_EQ(load(request(View::Unfiled)).titles(), (QStringList{"b", "a"}));
}

TEST_F(ManageLoaderTest, ANoteRowCarriesWhatTheViewsShow)
{
    sti.clear();
    sti.rec.ENTRYPER = QStringLiteral("ABC");
    sti.rec.ENTRYDATE = 81000;
    sti.rec.ENTRYTIME = 4200;
    sti.rec.WARNDATE = 81005;
    sti.rec.CHANGEDATE = 81001;
    sti.rec.USECOLOR = 4;
    sti.rec.SUBJECT = QStringLiteral("Home");
    sti.rec.TITLEBAR = QStringLiteral("Shopping");
    // The row's attachment is what follows the 24-character numeric prefix.
    sti.rec.FILENAME = QStringLiteral("000010000020000250000250") + QStringLiteral("Editor window");
    // The text starts with a part before the tabs, which the preview leaves out.
    sti.rec.NOTETEXT = "![[/snd/a.wav]" + tabbed("milk\r\neggs", "second tab");
    ASSERT_EQ(sti.add(), NoError);
    const qint64 recno = sti.handle().currentRecordNumber();
    // The locked note comes second in stored order.
    addNote({.title = "Locked", .text = tabbed("hidden"), .date = 10, .password = "pw"});

    const Loaded got = load(request(View::All));
    ASSERT_EQ(got.notes.size(), 2u);
    const NoteRow& n = got.notes[0];
    EXPECT_EQ(n.recno, recno);
    EXPECT_EQ(n.entryPer, QStringLiteral("ABC"));
    EXPECT_EQ(n.entryDate, 81000);
    EXPECT_EQ(n.entryTime, 4200);
    EXPECT_EQ(n.warnDate, 81005);
    EXPECT_EQ(n.changeDate, 81001);
    EXPECT_EQ(n.useColor, 4);
    EXPECT_EQ(n.subject, QStringLiteral("Home"));
    EXPECT_EQ(n.title, QStringLiteral("Shopping"));
    EXPECT_EQ(n.attachment, QStringLiteral("Editor window"));
    EXPECT_FALSE(n.locked);
    // The preview here is the first line of the first tab followed by " ...".
    EXPECT_EQ(n.preview, QStringLiteral("milk ..."));
    EXPECT_TRUE(got.notes[1].locked);
    EXPECT_TRUE(got.notes[1].preview.isEmpty()) << "a locked note shows nothing of its text";

    LoadRequest bare = request(View::All);
    // With previews off the rows carry no preview text.
    bare.previews = false;
    EXPECT_TRUE(load(bare).notes[0].preview.isEmpty());
}

TEST_F(ManageLoaderTest, SubjectsShowExpandBoxesAndTheirNotesWhenExpanded)
{
    // Three subjects of the user, one with no notes and one stored in lower case, plus another
    // user's subject.
    const qint64 work = addSubject("Work");
    const qint64 empty = addSubject("Empty");
    const qint64 home = addSubject("home", "abc");
    addSubject("Theirs", "XYZ");
    addNote({.title = "zeta", .text = tabbed("a plumber"), .subject = "WORK"});
    addNote({.title = "alpha", .text = tabbed("report"), .subject = "Work", .time = 2});
    addNote({.title = "garden", .text = tabbed("roses"), .subject = "Home"});
    addNote({.title = "their work", .text = tabbed("plumber"), .subject = "Work", .per = "XYZ"});
    addNote({.title = "no subject", .text = tabbed("plumber")});

    struct Expect
    {
        bool hasNotes;
        QStringList notes; // when loaded
    };
    // want gives per subject record whether it has a box and which notes it holds when loaded;
    // loaded names the subjects whose notes should have arrived.
    const auto check = [&](const Loaded& got, const std::map<qint64, Expect>& want,
                           const std::set<qint64>& loaded) {
        // Only the user's three subjects; Theirs belongs to XYZ.
        ASSERT_EQ(got.subjects.size(), 3u);
        // Key order, case-blind: Empty, home, Work.
        EXPECT_EQ(got.subjects[0].recno, empty);
        EXPECT_EQ(got.subjects[1].recno, home);
        EXPECT_EQ(got.subjects[2].recno, work);
        for (const SubjectRow& s : got.subjects) {
            const Expect& e = want.at(s.recno);
            EXPECT_EQ(s.hasNotes, e.hasNotes) << s.subject;
            // notesLoaded is true only for subjects whose notes were requested; the others carry
            // no notes at all.
            EXPECT_EQ(s.notesLoaded, loaded.count(s.recno) == 1) << s.subject;
            QStringList titles;
            for (const NoteRow& n : s.notes)
                titles << n.title;
            EXPECT_EQ(titles, loaded.count(s.recno) ? e.notes : QStringList()) << s.subject;
        }
    };

    // Collapsed: only whether there is a note.
    check(load(request(View::Subjects)),
          {{work, {true, {"alpha", "zeta"}}}, {empty, {false, {}}}, {home, {true, {"garden"}}}},
          {});
    // A search: a subject whose notes all fail it has no box.
    const Loaded searched = load(request(View::Subjects, "plumber"));
    check(searched, {{work, {true, {"zeta"}}}, {empty, {false, {}}}, {home, {false, {}}}}, {});
    // matches counts notes that pass the search, here only zeta, even when no subject was
    // expanded.
    EXPECT_EQ(searched.matches, 1);

    LoadRequest one = request(View::Subjects);
    // Subjects to expand are named by record number.
    one.expanded = {work};
    check(load(one),
          {{work, {true, {"alpha", "zeta"}}}, {empty, {false, {}}}, {home, {true, {"garden"}}}},
          {work});

    LoadRequest all = request(View::Subjects, "plumber");
    // expandAll loads notes for every subject, even those with none to show.
    all.expandAll = true;
    const Loaded expanded = load(all);
    check(expanded, {{work, {true, {"zeta"}}}, {empty, {false, {}}}, {home, {false, {}}}},
          {work, empty, home});
    EXPECT_EQ(expanded.matches, 1);
}

TEST_F(ManageLoaderTest, OneSubjectsNotesLoadOnTheirOwn)
{
    const qint64 work = addSubject("Work");
    addNote({.title = "b", .text = tabbed("plumber"), .subject = "work"});
    addNote({.title = "a", .text = tabbed("x"), .subject = "Work"});
    addNote({.title = "c", .text = tabbed("plumber"), .subject = "Workshop"});

    ManageLoader loader(dir.path());
    Collector c(loader);
    SubjectRow subject;
    subject.recno = work;
    subject.entryPer = QStringLiteral("ABC");
    subject.subject = QStringLiteral("Work");
    // The subject's notes are matched by the whole name in any case, so Workshop's note stays out,
    // and the search still applies, so a is left out.
    loader.loadSubjectNotes(request(View::Subjects, "plumber"), subject);
    ASSERT_TRUE(c.wait());
    EXPECT_EQ(c.got.titles(), QStringList{"b"});
    EXPECT_EQ(c.got.matches, 1);
    // Only notes and the end arrive; no subject rows.
    EXPECT_TRUE(c.got.subjects.empty());
}

TEST_F(ManageLoaderTest, AFileThatIsNoDataFileFails)
{
    sti.close();
    st2.close();
    // The notes file is overwritten with 8192 bytes that are no data file.
    QFile file(dir.filePath(QStringLiteral("JOTBOX.TPS")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(8192, 'x'));
    file.close();
    const Loaded got = load(request(View::All));
    EXPECT_EQ(got.failure, store::InvalidDataFile);
    // A failure ends the load without finished, so matches stays -1.
    EXPECT_EQ(got.matches, -1);
}

TEST_F(ManageLoaderTest, ALoadWaitingForAWriterStillEndsAtOnceWhenCancelled)
{
    addNote({.title = "a"});
    const int wait = store::Database::lockWaitMs();
    // The lock wait is raised to 20 s, so a scan blocked by the writer would block that long.
    store::Database::setLockWaitMs(20000);
    // This thread holds a write transaction open: the scan waits for it.
    ASSERT_EQ(sti.beginBatch(), NoError);
    QElapsedTimer timer;
    {
        ManageLoader loader(dir.path());
        Collector c(loader);
        loader.load(request(View::All));
        // After 100 ms the load has still not ended: the scan is held by the open write
        // transaction.
        c.spin(100);
        EXPECT_FALSE(c.got.ended) << "the scan waits for the writer";
        // Timing starts just before the loader is destroyed at the end of this scope.
        timer.start();
    }
    // Destroying the loader must return well under the 20 s lock wait.
    EXPECT_LT(timer.elapsed(), 5000) << "the loader ended without waiting for the writer";
    // Ends this thread's write transaction and restores the lock wait for later tests.
    EXPECT_EQ(sti.flush(), NoError);
    store::Database::setLockWaitMs(wait);
}

class ManageLoaderBigFile : public ManageLoaderTest
{
protected:
    void SetUp() override
    {
        ManageLoaderTest::SetUp();
        // 20000 notes of 1000 characters each, enough for loads to span many batches.
        addMany(20000, 1000);
    }
};

TEST_F(ManageLoaderBigFile, ANewerRequestOrACancelStopsTheOldOneAndNothingMoreOfItArrives)
{
    ManageLoader loader(dir.path());
    Collector c(loader);
    const quint64 first = loader.load(request(View::All, "needle"));
    // The second request replaces the first before the first ends.
    const quint64 second = loader.load(request(View::ByCreated));
    ASSERT_TRUE(c.wait());
    // No signal of the first load may arrive, not even a late batch.
    EXPECT_EQ(c.got.loads, QSet<quint64>{second}) << "nothing of load " << first;
    EXPECT_EQ(c.got.notes.size(), 20000u);
    EXPECT_EQ(c.got.matches, 20000);
    EXPECT_GT(c.got.batches, 1) << "the rows come in batches";

    // Cancelled after its first batch: nothing more, no end.
    c.got = {};
    loader.load(request(View::All));
    ASSERT_TRUE(c.wait([&] { return c.got.batches > 0; }));
    loader.cancel();
    EXPECT_FALSE(loader.isLoading());
    const int batches = c.got.batches;
    c.spin(1000);
    EXPECT_EQ(c.got.batches, batches);
    EXPECT_FALSE(c.got.ended);
    // Cancelled after its first batch, the load sends no more batches within a second and no end,
    // so fewer than all notes arrived.
    EXPECT_LT(c.got.notes.size(), 20000u);
}

TEST_F(ManageLoaderBigFile, DestroyingTheLoaderMidScanLeavesNoThread)
{
    const int before = threadCount();
    {
        auto loader = std::make_unique<ManageLoader>(dir.path());
        Collector c(*loader);
        loader->load(request(View::All, "needle"));
        ASSERT_TRUE(c.wait([&] { return c.got.batches > 0; }));
        ASSERT_TRUE(loader->isLoading());
        // The loader is destroyed mid-scan with its thread still working.
        loader.reset();
        c.spin(200); // batches already posted are dropped with the loader
    }
    // The thread count is back to what it was before the loader existed.
    EXPECT_EQ(threadCount(), before);
}

TEST_F(ManageLoaderBigFile, SavesDuringScansNeverWaitForTheScansLocks)
{
    // The main thread's connection, as the note windows use it; every wait
    // for a lock shows up in its busy handler.
    StickyTable note(dir.path());
    ASSERT_EQ(note.open(), NoError);
    std::atomic<int> busyWaits{0};
    // Counts every wait of the main-thread connection for a lock, sleeping 1 ms per try and giving
    // up after 10000 tries.
    sqlite3_busy_handler(
        store::Database::forThread(note.filePath())->handle(),
        [](void* count, int tries) {
            ++*static_cast<std::atomic<int>*>(count);
            sqlite3_sleep(1);
            return tries < 10000 ? 1 : 0;
        },
        &busyWaits);

    ManageLoader loader(dir.path());
    Collector c(loader);
    const char* searches[] = {"needle", "", "absent", "NÉEDLE"};
    int loads = 0;
    int saves = 0;
    int savesWhileLoading = 0;
    QElapsedTimer timer;
    timer.start();
    qint64 nextSave = 0;
    // Until enough saves met running scans; a slow machine takes longer,
    // not fewer.
    while ((saves < 30 || savesWhileLoading < 10 || loads < 2) && timer.elapsed() < 60000) {
        if (!loader.isLoading()) {
            c.got = {};
            loader.load(request(loads % 2 ? View::ByCreated : View::All, searches[loads % 4]));
            ++loads;
        }
        if (timer.elapsed() >= nextSave) {
            nextSave += 100;
            note.clear();
            note.rec.ENTRYPER = QStringLiteral("ABC");
            // Rewrites an existing note found by key: save 150 reads date 70150 and time 51, note
            // 15050 of addMany.
            note.rec.ENTRYDATE = 70000 + saves % 200;
            note.rec.ENTRYTIME = 1 + saves % 100;
            ASSERT_EQ(note.get(Sticky::ENTRY_KEY), NoError);
            note.rec.NOTETEXT = tabbed("saved " + QByteArray::number(saves));
            // Checked before put, so the count holds saves made while a scan was running.
            const bool scanning = loader.isLoading();
            ASSERT_EQ(note.put(), NoError) << "save " << saves;
            savesWhileLoading += scanning;
            ++saves;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // No save had to wait for a lock held by a scan.
    EXPECT_EQ(busyWaits.load(), 0);
    EXPECT_GE(saves, 25);
    EXPECT_GE(savesWhileLoading, 10) << "the saves met running scans";
    EXPECT_GE(loads, 2);
}

TEST_F(ManageLoaderBigFile, AReplacedFileIsReadOnAndIsNoFailure)
{
    const QString copy = dir.filePath(QStringLiteral("copy.TPS"));
    // A copy of the notes file, taken before the load.
    ASSERT_EQ(store::Database::copySnapshot(sti.filePath(), copy), NoError);
    ManageLoader loader(dir.path());
    Collector c(loader);
    loader.load(request(View::ByCreated));
    ASSERT_TRUE(c.wait([&] { return c.got.batches > 0; }));
    // The copy replaces the file while the scan is past its first batch; the load still ends
    // without failure and delivers all 20000 notes.
    ASSERT_EQ(store::Database::replaceFile(copy, sti.filePath()), NoError);
    ASSERT_TRUE(c.wait());
    EXPECT_EQ(c.got.failure, 0);
    EXPECT_EQ(c.got.notes.size(), 20000u);
}

} // namespace
