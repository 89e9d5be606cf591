// The control window's frame: the Exit route closes the notes at one tick and
// the window at the next, then keeps a roll-back copy; a close from the
// system goes the same way.
#include "control/widgets/EntryWindow.h"

#include "app/widgets/Subsystems.h"
#include "control/ControlServices.h"
#include "core/ProgramState.h"
#include "core/Tables.h"
#include "platform/WindowRegistry.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ScriptedDialogs.h"
#include "support/QtPrint.h"
#include "sync/ExitStep.h"
#include "sync/NotesFileCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

using namespace pinwell;

namespace {

// Stands in for a note window: counts the close-down events it gets.
class FakeNote : public QObject
{
public:
    // Counts only NumberedEvent events whose code is CloseDown; other custom events are ignored.
    int closeDowns = 0;
    void customEvent(QEvent* e) override
    {
        if (e->type() == platform::NumberedEvent::type() &&
            static_cast<platform::NumberedEvent*>(e)->code() == platform::Event::CloseDown)
            ++closeDowns;
    }
};

class EntryWindowTest : public ::testing::Test
{
protected:
    QString oldCurrent = QDir::currentPath();
    // Where the window is expected to keep its files; the whole directory is removed before each
    // test.
    QString dataDir =
        QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Pinwell"));
    platform::SettingsStore& settings = platform::SettingsStore::user();

    void SetUp() override
    {
        ProgramState::instance().reset();
        resetExitStepForTests();
        QDir(dataDir).removeRecursively();
        // Gives the notes the per-user code WIN and leaves the roll-back counter blank, so the
        // first roll-back copy is JOTBOX.001.
        settings.write(QString(), QStringLiteral("UserID"), QStringLiteral("WIN"));
        settings.write(QString(), QStringLiteral("FTPRollBack"), QString());
    }
    void TearDown() override
    {
        // Puts back the working directory read when the fixture was made.
        QDir::setCurrent(oldCurrent);
        ProgramState::instance().reset();
    }
    StartEnvironment env() const
    {
        return {QStringLiteral(PINWELL_BUILD_DIR),
                QStringLiteral(PINWELL_SOURCE_DIR "/assets"),
                {},
                QStringLiteral("tester")};
    }
};

} // namespace

TEST_F(EntryWindowTest, AWindowBuiltWithItsOwnServicesReachesTheOtherSubsystemsThroughThem)
{
    // Every service below adds a line here, so the order in which the window uses them can be
    // checked.
    QStringList calls;
    control::ControlServices services;
    services.reportRescueFiles = [&](const QString& dir, platform::SettingsStore&) {
        calls << QStringLiteral("rescue files ") + (dir == dataDir ? "here" : "elsewhere");
    };
    services.notesFileCheck = [&](const QString&, std::function<void(int, bool)> checked) {
        calls << QStringLiteral("check made");
        control::BackgroundJob job;
        job.object = std::make_unique<QObject>();
        // calls is captured by reference and checked by copy, because the job starts after this
        // lambda has returned.
        job.start = [&calls, checked] {
            calls << QStringLiteral("check started");
            checked(0, false);
        };
        job.cancel = [&calls] { calls << QStringLiteral("check cancelled"); };
        return job;
    };
    services.openNoteWindow = [&](NoteMode mode, const NoteArgument& argument) {
        calls << QStringLiteral("open %1 %2").arg(int(mode)).arg(argument.key.per());
    };
    services.exitStep = [&](int first, int second) {
        calls << QStringLiteral("exit step %1 %2").arg(first).arg(second);
    };

    EntryWindow window(settings, env(), std::move(services));
    ASSERT_TRUE(window.start());
    EXPECT_EQ(calls, QStringList({"rescue files here", "check made"}));
    // The job's start is not run by start() itself; it runs from the event loop.
    QCoreApplication::processEvents(); // the check begins once the loop runs
    // Mode 0 with WIN as the owner, taken from the UserID written in SetUp.
    window.commands().NewNote();
    // Two ticks are needed: the first closes the notes and the second closes the window.
    window.exitApplication();
    window.tick();
    window.tick();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(window.isFinished());
    calls.removeDuplicates(); // each close route cancels the check; once is enough
    EXPECT_EQ(calls, QStringList({"rescue files here", "check made", "check started", "open 0 WIN",
                                  "check cancelled", "exit step 1 0"}));
}

TEST_F(EntryWindowTest, ExitClosesNotesThenTheWindowAndKeepsARollBackCopy)
{
    EntryWindow window(settings, env(), app::controlServices());
    ASSERT_TRUE(window.start());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(ProgramState::instance().ControlThread, window.windowId());

    FakeNote a, b;
    auto& registry = platform::WindowRegistry::instance();
    // The fakes are registered so that close-down events posted to these ids reach them; they are
    // removed at the end because they live on the stack.
    const int idA = registry.add(&a), idB = registry.add(&b);
    ProgramState::instance().addOpenNote(QStringLiteral("00800000000001WIN"), idA);
    ProgramState::instance().addOpenNote(QStringLiteral("00800000000002WIN"), idB);

    QSignalSpy finished(&window, &EntryWindow::finished);
    window.exitApplication();
    EXPECT_EQ(window.mode(), EntryWindow::CloseNotes);
    // The first tick forgets the open notes and posts one close-down to each of them.
    window.tick();
    EXPECT_EQ(window.mode(), EntryWindow::CloseControl);
    EXPECT_TRUE(ProgramState::instance().OpenNotes.empty());
    // The close-downs are posted, not sent, so the counts read zero until the posted events are
    // handed out.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(a.closeDowns, 1);
    EXPECT_EQ(b.closeDowns, 1);
    EXPECT_EQ(finished.count(), 0);

    // Only the second tick ends the window and writes the roll-back copy.
    window.tick();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(window.isFinished());
    // JOTBOX.001 because the counter was blank when the test began.
    EXPECT_TRUE(QFile::exists(QDir(dataDir).filePath(QStringLiteral("JOTBOX.001"))));
    registry.remove(idA);
    registry.remove(idB);
}

TEST_F(EntryWindowTest, FirstStartAddsADefaultSubject)
{
    {
        EntryWindow window(settings, env(), app::controlServices());
        ASSERT_TRUE(window.start());
    }
    Sticky2Table subjects(dataDir);
    ASSERT_EQ(subjects.open(), 0);
    EXPECT_EQ(subjects.setPhysical(), 0);
    // next() returns 0 while records remain, so exactly one subject record must exist.
    ASSERT_EQ(subjects.next(), 0);
    EXPECT_EQ(subjects.rec.ENTRYPER, QStringLiteral("WIN"));
    EXPECT_TRUE(subjects.rec.SUBJECT.startsWith(QLatin1String("(No ")));
    EXPECT_NE(subjects.next(), 0);
}

TEST_F(EntryWindowTest, RollBackCopiesGoRoundTheRingOfTen)
{
    QDir().mkpath(dataDir);
    {
        // Opening the table is what creates the notes file that the roll-back copies are made
        // from.
        StickyTable t(dataDir);
        ASSERT_EQ(t.open(), 0);
    }
    struct Case
    {
        const char* stored;
        const char* expected;
    };
    // The stored number is that of the last copy written, and the next copy is that number plus
    // one. Blank, 0, 10 and -3 all lead to JOTBOX.001, and 4 leads to JOTBOX.005. So 9 leads to
    // the tenth slot and 10 wraps back to the first.
    const Case cases[] = {{"", "JOTBOX.001"},  {"0", "JOTBOX.001"},  {"4", "JOTBOX.005"},
                          {"9", "JOTBOX.010"}, {"10", "JOTBOX.001"}, {"-3", "JOTBOX.001"}};
    for (const Case& c : cases) {
        settings.write(QString(), QStringLiteral("FTPRollBack"), QString::fromLatin1(c.stored));
        QString name;
        ASSERT_EQ(writeRollBackCopy(settings, dataDir, &name), 0);
        EXPECT_EQ(name, QString::fromLatin1(c.expected));
        EXPECT_TRUE(QFile::exists(QDir(dataDir).filePath(name)));
        // The counter then holds the number of the copy just written, without leading zeros:
        // "JOTBOX.005" gives "005", then 5, then "5".
        EXPECT_EQ(settings.read(QString(), QStringLiteral("FTPRollBack")),
                  QString::number(name.right(3).toInt()));
    }
}

namespace {

// Zeroes one page half way into a notes file of many pages: it opens as ever,
// and only a check of every page finds the damage.
void zeroInteriorPage(const QString& path)
{
    constexpr qint64 Page = 1024; // SQLCipher 3's page size
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Fewer than 21 pages would leave too little room for a page that is truly inside the file.
    ASSERT_GT(f.size() / Page, 20);
    // Lands on a page boundary in the middle: a 60-page file of 61440 bytes gives 30 * 1024 =
    // 30720.
    ASSERT_TRUE(f.seek(f.size() / Page / 2 * Page));
    ASSERT_EQ(f.write(QByteArray(Page, '\0')), Page);
}

QByteArray contentsOf(const QString& path)
{
    QFile f(path);
    // A missing file gives a marker text instead of empty bytes, so it never compares equal to an
    // empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// The check of the notes file runs after the start, off the window thread; a
// damaged file is told once, with the good roll-back copy to go back to, and
// no exit copies it into the ring until a file that passes is back.
TEST_F(EntryWindowTest, ADamagedNotesFileIsToldOnceAndNeverRotatedIntoTheRing)
{
    auto* dialogs = platform::testing::ScriptedDialogs::install();
    using Kind = platform::testing::ScriptedDialogs::Kind;
    QDir().mkpath(dataDir);
    const QString notesFile = QDir(dataDir).filePath(QStringLiteral("JOTBOX.TPS"));
    const QString goodCopy = QDir(dataDir).filePath(QStringLiteral("JOTBOX.001"));
    {
        StickyTable t(dataDir);
        ASSERT_EQ(t.open(), 0);
        // The 600 records are then written in one batch.
        ASSERT_EQ(t.beginBatch(), 0); // one commit, not hundreds
        // Short notes: every page is a page of the tables' trees.
        for (int i = 1; i <= 600; ++i) {
            t.clear();
            t.rec.ENTRYPER = QStringLiteral("WIN");
            t.rec.ENTRYDATE = 80000;
            t.rec.ENTRYTIME = i;
            t.rec.NOTETEXT = QByteArray(150, 'n');
            ASSERT_EQ(t.add(), 0);
        }
        ASSERT_EQ(t.flush(), 0);
    }
    // The copy is made before the damage, so JOTBOX.001 is the good copy the message must point
    // to.
    ASSERT_EQ(writeRollBackCopy(settings, dataDir), 0);
    zeroInteriorPage(notesFile);
    // Kept so each run can show that nothing overwrites the good copy.
    const QByteArray goodBytes = contentsOf(goodCopy);

    struct Run
    {
        const char* what;
        std::function<void()> before;
        int rc;
        int messages; // general errors shown by this run
        bool markerAfter;
        QStringList ringAfter;
    };
    // The first start shows one message and leaves the marker. The second start finds the marker
    // and stays silent. Once the good copy is back, the check passes, the marker goes, and the
    // exit adds JOTBOX.002.
    const Run runs[] = {
        {"first start on the damaged file", [] {}, 36, 1, true, {QStringLiteral("JOTBOX.001")}},
        {"next start: told already", [] {}, 36, 0, true, {QStringLiteral("JOTBOX.001")}},
        {"the good copy put back: the ring turns again",
         [&] {
             ASSERT_TRUE(QFile::remove(notesFile));
             ASSERT_TRUE(QFile::copy(goodCopy, notesFile));
         },
         0,
         0,
         false,
         {QStringLiteral("JOTBOX.001"), QStringLiteral("JOTBOX.002")}},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        r.before();
        dialogs->clear();
        // Each run starts with a cleared exit step and program state, like a fresh start of the
        // program.
        resetExitStepForTests();
        ProgramState::instance().reset();
        EntryWindow window(settings, env(), app::controlServices());
        ASSERT_TRUE(window.start());
        ASSERT_NE(window.notesFileCheck(), nullptr);
        auto* check = qobject_cast<sync::NotesFileChecker*>(window.notesFileCheck());
        ASSERT_NE(check, nullptr);
        QSignalSpy checked(check, &sync::NotesFileChecker::checked);
        // Nothing of the check belongs to the start itself.
        EXPECT_FALSE(check->isRunning());
        const auto damageMessages = [&] {
            std::vector<platform::testing::ScriptedDialogs::Call> found;
            for (const auto& call : dialogs->calls(Kind::GeneralError))
                if (call.title == QLatin1String("Damaged Notes File"))
                    found.push_back(call);
            return found;
        };
        EXPECT_TRUE(damageMessages().empty());
        // The health is the first argument of the first checked signal.
        ASSERT_TRUE(checked.wait(20000));
        const auto health = checked.at(0).at(0).value<sync::NotesFileHealth>();
        EXPECT_EQ(health.rc, r.rc);

        const auto shown = damageMessages();
        ASSERT_EQ(int(shown.size()), r.messages);
        if (r.messages) {
            EXPECT_TRUE(shown[0].text.contains(notesFile)) << shown[0].text;
            EXPECT_TRUE(shown[0].text.contains(
                QStringLiteral("The newest roll-back copy that passes the check is ") + goodCopy))
                << shown[0].text;
        }
        // The marker is checked both before and after the exit, so the exit neither sets nor
        // clears it.
        EXPECT_EQ(QFile::exists(sync::damageMarkerPath(dataDir)), r.markerAfter);

        window.exitApplication();
        window.tick();
        window.tick();
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(window.isFinished());
        // While the file is damaged the exit adds no copy to the ring, so only JOTBOX.001 is
        // there.
        EXPECT_EQ(QDir(dataDir).entryList({QStringLiteral("JOTBOX.0*")}), r.ringAfter);
        EXPECT_EQ(contentsOf(goodCopy), goodBytes);
        EXPECT_EQ(QFile::exists(sync::damageMarkerPath(dataDir)), r.markerAfter);
    }
}
