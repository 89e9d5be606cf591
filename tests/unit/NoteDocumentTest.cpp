// A note's data while it is open, without a window: what a save writes, what
// happens when the record went away, the file was replaced, or the text was
// rewritten elsewhere, reloading, deleting with the time slips, and the
// rescue file. Nothing the user wrote may be lost on any of these paths.
#include "notes/NoteDocument.h"

#include "core/ProgramState.h"
#include "notes/RescueFile.h"
#include "platform/Clock.h"
#include "platform/store/Database.h"
#include "platform/store/StoreError.h"
#include "support/QtPrint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace pinwell;
using notes::NoteDocument;

namespace {

// The clock below is set to this day, and stored notes are dated one day earlier.
constexpr qint32 Day = 80000;
const QString Main = QStringLiteral("Main");

// Lays out one tab as the stored text holds it: the text, a two-byte separator, the name and a
// closing byte. Several tabs are simply joined.
QByteArray tab(const QByteArray& text, const QByteArray& name)
{
    return text + "\xFC\xFB" + name + "\xFD";
}

class NoteDocumentTest : public ::testing::Test
{
public:
    // Each test gets its own empty directory, so notes never carry over between tests.
    QTemporaryDir dir;
    // The clock reads date Day and time 3600001. Saves stamp these values, and a new note takes
    // them as its key.
    platform::ScopedClock clock{Day, 3600001};

    void SetUp() override { ProgramState::instance().reset(); }

    QString notesFile() const { return QDir(dir.path()).filePath(QStringLiteral("JOTBOX.TPS")); }

    // A stored note of user TST made at `time`.
    NoteKey store(const QByteArray& text, qint32 time = 1)
    {
        StickyTable t(dir.path());
        EXPECT_EQ(t.open(), 0);
        t.rec.ENTRYPER = QStringLiteral("TST");
        t.rec.ENTRYDATE = Day - 1;
        t.rec.ENTRYTIME = time;
        t.rec.TITLEBAR = QStringLiteral("A title");
        t.rec.USECOLOR = 3;
        t.rec.NOTETEXT = text;
        EXPECT_EQ(t.add(), 0);
        return NoteKey(Day - 1, time, QStringLiteral("TST"));
    }

    // A failed open or lookup gives nullopt, which lets tests check that a note is gone.
    std::optional<Sticky> load(const NoteKey& key)
    {
        StickyTable t(dir.path());
        if (t.open() != 0)
            return std::nullopt;
        t.rec.ENTRYPER = key.per();
        t.rec.ENTRYDATE = key.date();
        t.rec.ENTRYTIME = key.time();
        if (t.get(Sticky::ENTRY_KEY) != 0)
            return std::nullopt;
        return t.rec;
    }

    qint64 noteCount()
    {
        StickyTable t(dir.path());
        // n starts at -1, so a count that did not run shows as -1, not as 0.
        qint64 n = -1;
        EXPECT_EQ(t.open(), 0);
        EXPECT_EQ(t.count(n), 0);
        return n;
    }

    // Rewrites the stored note from elsewhere (another window, a sync).
    void rewrite(const NoteKey& key, const std::function<void(StickyTable&)>& change)
    {
        StickyTable t(dir.path());
        ASSERT_EQ(t.open(), 0);
        t.rec.ENTRYPER = key.per();
        t.rec.ENTRYDATE = key.date();
        t.rec.ENTRYTIME = key.time();
        ASSERT_EQ(t.get(Sticky::ENTRY_KEY), 0);
        change(t);
    }

    // Slips of one note differ by LOGTIME. A nonzero LASTDATE marks a slip as running in these
    // tests.
    void addSlip(const NoteKey& key, qint32 slipTime, qint32 lastDate = 0)
    {
        Sticky3Table s(dir.path());
        ASSERT_EQ(s.open(), 0);
        s.rec.ENTRYPER = key.per();
        s.rec.ENTRYDATE = key.date();
        s.rec.ENTRYTIME = key.time();
        s.rec.LOGDATE = Day;
        s.rec.LOGTIME = slipTime;
        s.rec.LASTDATE = lastDate;
        ASSERT_EQ(s.add(), 0);
    }

    qint64 slipCount()
    {
        Sticky3Table s(dir.path());
        qint64 n = -1;
        EXPECT_EQ(s.open(), 0);
        EXPECT_EQ(s.count(n), 0);
        return n;
    }
};

} // namespace

TEST_F(NoteDocumentTest, OpensWithTabsAndSoundAndSavesThemBackStamped)
{
    // The stored text starts with a sound header in front of two tabs.
    const NoteKey key = store("![[/tmp/ding.wav]" + tab("one", "First") + tab("two", "Second"));
    NoteDocument doc(dir.path());
    ASSERT_EQ(doc.open(), 0);
    ASSERT_EQ(doc.read(key), 0);
    doc.loadText(Main);
    EXPECT_EQ(doc.openSound(), QStringLiteral("/tmp/ding.wav"));
    ASSERT_EQ(doc.tabs().size(), 2u);
    // Tabs are numbered from 1, and the first is current after loading.
    EXPECT_EQ(doc.currentTab(), 1);

    doc.setCurrentTab(2);
    doc.setCurrentText(QStringLiteral("two, edited"));
    // Colour 0 is out of range and must be stored as colour 1.
    doc.record().USECOLOR = 0; // out of range: written as the first colour
    doc.setDirty(true);
    const NoteDocument::SaveResult saved = doc.save();
    EXPECT_EQ(saved.rc, 0);
    EXPECT_FALSE(saved.keptBoth);
    EXPECT_FALSE(doc.isDirty());

    const auto stored = load(key);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->NOTETEXT,
              "![[/tmp/ding.wav]" + tab("one", "First") + tab("two, edited", "Second"));
    // Both stamps come from the scoped clock.
    EXPECT_EQ(stored->CHANGEDATE, Day);
    EXPECT_EQ(stored->CHANGETIME, 3600001);
    EXPECT_EQ(stored->USECOLOR, 1);
    // While open, the record's text is without the sound header.
    EXPECT_EQ(doc.record().NOTETEXT, tab("one", "First") + tab("two, edited", "Second"));
}

TEST_F(NoteDocumentTest, ANewNoteIsAddedNowUnderTheFirstSubject)
{
    {
        Sticky2Table subjects(dir.path());
        ASSERT_EQ(subjects.open(), 0);
        subjects.rec.ENTRYPER = QStringLiteral("TST");
        subjects.rec.SUBJECT = QStringLiteral("Inbox");
        ASSERT_EQ(subjects.add(), 0);
    }
    NoteDocument doc(dir.path());
    ASSERT_EQ(doc.open(), 0);
    // The key comes from the clock, and the subject is the user's first one in the subjects table.
    ASSERT_EQ(doc.create(QStringLiteral("TST"), QStringLiteral("New"), 4), 0);
    const NoteKey key(Day, 3600001, QStringLiteral("TST"));
    EXPECT_EQ(doc.noteKey(), key.toString());
    const auto stored = load(key);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->SUBJECT, QStringLiteral("Inbox"));
    EXPECT_EQ(stored->TITLEBAR, QStringLiteral("New"));
    EXPECT_EQ(stored->USECOLOR, 4);
}

// What is stored after a save when something happened to the record or the
// file meanwhile: the user's text is there every time, and the note once.
TEST_F(NoteDocumentTest, ASaveKeepsTheTextWhateverHappenedToTheRecord)
{
    struct Case
    {
        const char* name;
        std::function<void(NoteDocumentTest&, const NoteKey&)> meanwhile;
        qint64 notesAfter;
    };
    // The text must survive a removed record, which the save adds back as the only note. It must
    // also survive a replaced file holding another note, where ours is added beside it and the
    // file then has 2.
    const Case cases[] = {
        {"nothing", [](NoteDocumentTest&, const NoteKey&) {}, 1},
        {"record removed elsewhere",
         [](NoteDocumentTest& t, const NoteKey& key) {
             t.rewrite(key, [](StickyTable& s) { ASSERT_EQ(s.remove(), 0); });
         },
         1},
        {"file replaced by one without the note",
         [](NoteDocumentTest& t, const NoteKey&) {
             const QString other = QDir(t.dir.path()).filePath(QStringLiteral("other"));
             ASSERT_TRUE(QDir().mkdir(other));
             {
                 StickyTable fresh(other);
                 ASSERT_EQ(fresh.open(), 0);
                 fresh.rec.ENTRYPER = QStringLiteral("TST");
                 fresh.rec.ENTRYDATE = Day - 5;
                 fresh.rec.ENTRYTIME = 9;
                 ASSERT_EQ(fresh.add(), 0);
             }
             ASSERT_EQ(store::Database::replaceFile(
                           QDir(other).filePath(QStringLiteral("JOTBOX.TPS")), t.notesFile()),
                       0);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a notes file. remove fails when there is none, which is also
        // accepted.
        ASSERT_TRUE(QFile::remove(notesFile()) || !QFile::exists(notesFile()));
        const NoteKey key = store(tab("mine", "Main"));
        {
            NoteDocument doc(dir.path());
            ASSERT_EQ(doc.open(), 0);
            ASSERT_EQ(doc.read(key), 0);
            doc.loadText(Main);
            // The mishap happens after the document has read the note and before the user's edit.
            c.meanwhile(*this, key);
            doc.setCurrentText(QStringLiteral("mine, and more"));
            doc.setDirty(true);
            EXPECT_EQ(doc.save().rc, 0);
            EXPECT_FALSE(doc.isDirty());
            // A second save rewrites the note rather than adding it again.
            EXPECT_EQ(doc.save().rc, 0);
        }
        const auto stored = load(key);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->NOTETEXT, tab("mine, and more", "Main"));
        EXPECT_EQ(noteCount(), c.notesAfter);
        // Only the replacement case makes this folder, and it must go before the next case.
        QDir(QDir(dir.path()).filePath(QStringLiteral("other"))).removeRecursively();
    }
}

TEST_F(NoteDocumentTest, AFailedSaveStaysDirtyAndTheRescueFileHoldsTheText)
{
    const NoteKey key = store(tab("precious", "Main"));
    NoteDocument doc(dir.path());
    ASSERT_EQ(doc.open(), 0);
    ASSERT_EQ(doc.read(key), 0);
    doc.loadText(Main);
    doc.setCurrentText(QStringLiteral("precious words ✓"));
    doc.setDirty(true);

    // The notes file becomes a folder under the open note.
    ASSERT_TRUE(QFile::rename(notesFile(), notesFile() + QStringLiteral(".moved")));
    ASSERT_TRUE(QDir().mkdir(notesFile()));
    EXPECT_NE(doc.save().rc, 0);
    // After a failed save the edit stays both dirty and in the tab, so nothing is lost.
    EXPECT_TRUE(doc.isDirty());
    EXPECT_EQ(doc.tabs()[0].text, QStringLiteral("precious words ✓"));

    const QDateTime now = platform::Clock::now();
    const QString path = doc.writeRescueFile(now);
    ASSERT_FALSE(path.isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray rescued = f.readAll();
    EXPECT_TRUE(rescued.contains("A title"));
    EXPECT_TRUE(rescued.contains("precious words \xE2\x9C\x93"));
    // The same text again makes no second file; a changed text does.
    EXPECT_EQ(doc.writeRescueFile(now), path);
    doc.setCurrentText(QStringLiteral("changed"));
    const QString second = doc.writeRescueFile(now.addSecs(1));
    EXPECT_FALSE(second.isEmpty());
    EXPECT_NE(second, path);
    EXPECT_TRUE(QFile::exists(path));

    // Once the file is back, the save goes through.
    ASSERT_TRUE(QDir().rmdir(notesFile()));
    ASSERT_TRUE(QFile::rename(notesFile() + QStringLiteral(".moved"), notesFile()));
    EXPECT_EQ(doc.save().rc, 0);
    EXPECT_FALSE(doc.isDirty());
    EXPECT_EQ(load(key)->NOTETEXT, tab("changed", "Main"));
}

// A text rewritten elsewhere while the note was open here: both are kept,
// in a tab of their own when ours fits beside theirs, else in a new note.
TEST_F(NoteDocumentTest, ATextChangedElsewhereIsKeptBesideOurs)
{
    struct Case
    {
        const char* name;
        QByteArray theirs;
        bool fits;
        qint64 notesAfter;
    };
    QByteArray full;
    // The other side fills every one of the MaxTabs tabs, which leaves no tab for ours.
    for (int n = 1; n <= notes::MaxTabs; ++n)
        full += tab("t" + QByteArray::number(n), "Tab" + QByteArray::number(n));
    const Case cases[] = {
        {"room for a tab", tab("theirs", "Main"), true, 1},
        {"no tab free", full, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(notesFile());
        const NoteKey key = store(tab("base", "Main"));
        NoteDocument doc(dir.path());
        ASSERT_EQ(doc.open(), 0);
        ASSERT_EQ(doc.read(key), 0);
        doc.loadText(Main);
        // The stored text is replaced after the document read it, so the document's base no longer
        // matches what is stored.
        rewrite(key, [&](StickyTable& t) {
            t.rec.NOTETEXT = c.theirs;
            ASSERT_EQ(t.put(), 0);
        });
        doc.setCurrentText(QStringLiteral("ours"));
        const NoteDocument::SaveResult saved = doc.save();
        EXPECT_EQ(saved.rc, 0);
        ASSERT_TRUE(saved.keptBoth);
        EXPECT_EQ(saved.keptBoth->fits, c.fits);
        EXPECT_EQ(noteCount(), c.notesAfter);
        const QString message = NoteDocument::keptBothMessage(*saved.keptBoth);
        const QByteArray stored = load(key)->NOTETEXT;
        // Their text is never altered; ours comes after it or goes elsewhere.
        EXPECT_TRUE(stored.startsWith(c.theirs)) << stored.toStdString(); // theirs whole
        if (c.fits) {
            ASSERT_EQ(saved.keptBoth->added.size(), 1u);
            EXPECT_TRUE(message.contains(saved.keptBoth->added[0])) << message;
            EXPECT_TRUE(stored.contains("ours"));
            // Typing goes on in the tab that holds ours.
            EXPECT_EQ(doc.tabs()[size_t(doc.currentTab() - 1)].text, QStringLiteral("ours"));
        } else {
            EXPECT_TRUE(message.contains(QLatin1String("a new note"))) << message;
            // When nothing fits, the stored note stays exactly theirs, and ours becomes the second
            // note counted above.
            EXPECT_EQ(stored, c.theirs);
        }
        // What this document wrote is its base now: a second save is quiet.
        EXPECT_FALSE(doc.save().keptBoth);
    }
}

TEST_F(NoteDocumentTest, ReloadReadsTheStoredTextAndAGoneNoteKeepsWhatIsHeld)
{
    const NoteKey key = store(tab("one", "A") + tab("two", "B"));
    NoteDocument doc(dir.path());
    ASSERT_EQ(doc.open(), 0);
    ASSERT_EQ(doc.read(key), 0);
    doc.loadText(Main);
    doc.setCurrentTab(2);
    doc.setCurrentText(QStringLiteral("unsaved"));
    doc.setDirty(true);

    // The new stored text has a single tab and a different sound header.
    rewrite(key, [](StickyTable& t) {
        t.rec.NOTETEXT = "![[/tmp/s.wav]" + tab("new", "Only");
        ASSERT_EQ(t.put(), 0);
    });
    // A reload drops the unsaved edit. It clears dirty, returns to tab 1 and takes the stored tabs
    // and sound.
    EXPECT_EQ(doc.reload(), 0);
    EXPECT_FALSE(doc.isDirty());
    EXPECT_EQ(doc.currentTab(), 1);
    ASSERT_EQ(doc.tabs().size(), 1u);
    EXPECT_EQ(doc.tabs()[0].text, QStringLiteral("new"));
    EXPECT_EQ(doc.openSound(), QStringLiteral("/tmp/s.wav"));

    doc.setCurrentText(QStringLiteral("kept"));
    doc.setDirty(true);
    // Once the record is removed, reload fails with RecordNotFound and leaves the held text and
    // dirty flag alone.
    rewrite(key, [](StickyTable& t) { ASSERT_EQ(t.remove(), 0); });
    EXPECT_EQ(doc.reload(), store::RecordNotFound);
    EXPECT_TRUE(doc.isDirty());
    EXPECT_EQ(doc.tabs()[0].text, QStringLiteral("kept"));
    // The save adds the note back with the held sound and tab name.
    EXPECT_EQ(doc.save().rc, 0);
    EXPECT_EQ(load(key)->NOTETEXT, "![[/tmp/s.wav]" + tab("kept", "Only"));
}

TEST_F(NoteDocumentTest, RemoveDeletesTheNoteAndOnlyItsTimeSlips)
{
    const NoteKey key = store("x", 1);
    const NoteKey other = store("y", 2);
    addSlip(key, 10);
    // LASTDATE Day marks this slip as running.
    addSlip(key, 11, Day); // running
    addSlip(other, 12);
    NoteDocument doc(dir.path());
    ASSERT_EQ(doc.open(), 0);
    ASSERT_EQ(doc.read(key), 0);
    // The other note's slip is not counted among this note's slips.
    EXPECT_EQ(doc.timeSlips().size(), 2u);
    EXPECT_TRUE(doc.hasRunningTimeSlip());

    EXPECT_EQ(doc.remove(), 0);
    EXPECT_FALSE(load(key));
    EXPECT_TRUE(load(other));
    // Only the other note's slip is left.
    EXPECT_EQ(slipCount(), 1);
}

// Only a slip of this note whose stopwatch runs counts; the notes on either
// side in key order have running slips to be mistaken for ours.
TEST_F(NoteDocumentTest, ARunningTimeSlipIsOneOfThisNotesOwn)
{
    const struct
    {
        const char* name;
        std::vector<qint32> lastDates; // this note's slips
        bool running;
    } cases[] = {
        {"no slips", {}, false},
        {"stopped slips", {0, 0}, false},
        {"one running", {0, Day, 0}, true},
    };
    // The file is kept across cases, so each case moves its three note times by 100 to avoid the
    // keys of earlier cases.
    qint32 base = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        base += 100;
        const NoteKey before = store("a", base + 1);
        const NoteKey key = store("b", base + 2);
        const NoteKey after = store("c", base + 3);
        // Neighbours in key order have running slips that must not be counted as ours.
        addSlip(before, 1, Day);
        addSlip(after, 2, Day);
        qint32 t = 10;
        for (const qint32 lastDate : c.lastDates)
            addSlip(key, t++, lastDate);
        NoteDocument doc(dir.path());
        ASSERT_EQ(doc.open(), 0);
        ASSERT_EQ(doc.read(key), 0);
        EXPECT_EQ(doc.hasRunningTimeSlip(), c.running);
        EXPECT_EQ(doc.timeSlips().size(), c.lastDates.size());
    }
}

TEST_F(NoteDocumentTest, TabsAreAddedUpToTheLimitAndTheFirstIsNeverRemoved)
{
    const NoteKey key = store(tab("one", "A"));
    NoteDocument doc(dir.path());
    ASSERT_EQ(doc.open(), 0);
    ASSERT_EQ(doc.read(key), 0);
    doc.loadText(Main);
    // With a single tab, removal is refused.
    EXPECT_FALSE(doc.removeCurrentTab());
    // Each added tab becomes current, so the last one added is number MaxTabs.
    for (int n = 2; n <= notes::MaxTabs; ++n)
        ASSERT_TRUE(doc.addTab(QStringLiteral("T%1").arg(n)));
    EXPECT_EQ(doc.currentTab(), notes::MaxTabs);
    EXPECT_FALSE(doc.addTab(QStringLiteral("one too many")));
    // Removing tab 5 makes tab 1 current and moves later tabs down. T6 sits at index 4 and is
    // renumbered 5.
    doc.setCurrentTab(5);
    EXPECT_TRUE(doc.removeCurrentTab());
    EXPECT_EQ(doc.currentTab(), 1);
    ASSERT_EQ(doc.tabs().size(), size_t(notes::MaxTabs - 1));
    EXPECT_EQ(doc.tabs()[4].name, QStringLiteral("T6"));
    EXPECT_EQ(doc.tabs()[4].number, 5);
}
