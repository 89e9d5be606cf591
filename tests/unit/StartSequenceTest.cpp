// The start sequence against real files in a private home: data folder,
// guest refusal, damaged and outdated files, single instance, first run.
#include "core/StartSequence.h"

#include "core/ProgramState.h"
#include "core/Tables.h"
#include "platform/settings/IniFile.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Database.h"
#include "support/QtPrint.h"
#include "support/ScopedEnv.h"
#include "support/Unprivileged.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace pinwell;

namespace {

// One recorded generalError call, kept as title, second line and main text so the tests can
// compare each part on its own.
struct Shown
{
    QString title, second, main;
};

// A StartUi that records every call and shows nothing, so a test can assert on exactly what the
// start sequence asked its user interface to do.
class RecordingUi : public StartUi
{
public:
    std::vector<Shown> errors;
    QStringList boxes;
    int firstRuns = 0;
    QString initialsToType; // typed into the first-run window, if any
    // Must point at the fixture's store before runFirstRun is called with initials; SetUp sets it,
    // and so does each loop that replaces ui with a fresh RecordingUi.
    platform::SettingsStore* settings = nullptr;
    QStringList notes;
    // One entry per runConverter call, in the form "programDirectory in dataDirectory".
    QStringList converterRuns;
    // What the converter does to the data directory; its exit code and report.
    std::function<int(const QString& dataDirectory, QString& report)> converter;

    // The parameters arrive as main, second and title, and are stored in the reverse order to fill
    // Shown's fields.
    void generalError(const QString& m, const QString& s, const QString& t) override
    {
        errors.push_back({t, s, m});
    }
    void messageBox(const QString& text, const QString& caption, Icon) override
    {
        // Recorded as "caption: text", which is why the missing-language test looks for a prefix
        // starting with "Error: ".
        boxes << caption + QStringLiteral(": ") + text;
    }
    // Counts the calls and writes UserID only when initials were given. With empty initials UserID
    // stays blank, and the start then ends as it would after a first-run window closed without
    // initials.
    void runFirstRun() override
    {
        ++firstRuns;
        if (!initialsToType.isEmpty())
            settings->write(QString(), QStringLiteral("UserID"), initialsToType);
    }
    void runNoteWindow(const QString& argument) override { notes << argument; }
    int runConverter(const QString& programDirectory, const QString& dataDirectory,
                     QString& report) override
    {
        converterRuns << programDirectory + QStringLiteral(" in ") + dataDirectory;
        // Without a converter the call reports exit code 0 and leaves the data folder untouched.
        return converter ? converter(dataDirectory, report) : 0;
    }
};

// Every test gets a private home from TestHome, a start folder holding a language file, a settings
// file under that home's config folder, and UserID "ABC". ProgramState is one shared instance, so
// it is reset in both SetUp and TearDown to keep one test's state from leaking into the next.
class StartSequenceTest : public ::testing::Test
{
protected:
    pinwell::testing::TestHome home;
    // Captured before any start, because a successful start changes the current directory to the
    // data folder (see the first test), and TearDown puts it back.
    QString oldCurrent = QDir::currentPath();
    QString startDir = QDir(home.path()).filePath(QStringLiteral("start"));
    platform::SettingsStore settings{
        QDir(home.configDir()).filePath(QStringLiteral("Hollin/Pinwell.conf"))};
    RecordingUi ui;
    ProgramState& state = ProgramState::instance();

    void SetUp() override
    {
        state.reset();
        QDir().mkpath(startDir);
        QFile lng(QDir(startDir).filePath(QStringLiteral("jotbox.lng")));
        ASSERT_TRUE(lng.open(QIODevice::WriteOnly));
        // Line n reads "Message n", so Translate(184) comes out as "Message 184" once the file has
        // loaded. This ties the expected error texts in the first-run test to these lines.
        for (int n = 1; n <= 294; ++n)
            lng.write("Message " + QByteArray::number(n) + "\r\n");
        lng.close();
        ui.settings = &settings;
        // With initials already set, the start skips the first-run window; the first-run test
        // blanks this value to force that window.
        settings.write(QString(), QStringLiteral("UserID"), QStringLiteral("ABC"));
    }
    void TearDown() override
    {
        QDir::setCurrent(oldCurrent);
        state.reset();
    }

    // Starts with a fixed program folder, the fixture's start folder, the given arguments and
    // login. It returns whether the start went on, which is false both for a refusal and for a
    // start that only handed a note to the running jotbox.
    bool run(QStringList args = {}, QString login = QStringLiteral("alice"))
    {
        StartSequence seq(ui, settings, state,
                          {QStringLiteral("/opt/pinwell/bin"), startDir, args, login});
        const bool ok = seq.run();
        return ok;
    }
    // The folder the start uses when no DefaultDirectory is set: the home's data folder plus
    // "Pinwell".
    QString dataDir() const { return QDir(home.dataDir()).filePath(QStringLiteral("Pinwell")); }

    // Opens or creates the notes table in dir and adds one note with the given title. A failed
    // ASSERT ends only this helper, so callers that build on it check HasFatalFailure.
    static void addNote(const QString& dir, const QString& title)
    {
        StickyTable t(dir);
        ASSERT_EQ(t.open(), 0);
        t.rec.ENTRYPER = QStringLiteral("ABC");
        t.rec.ENTRYDATE = 80000;
        t.rec.ENTRYTIME = 1;
        t.rec.TITLEBAR = title;
        ASSERT_EQ(t.add(), 0);
    }
    // Reads the titles in physical record order. The "<cannot open>" marker makes any comparison
    // fail visibly, where an empty list could pass by mistake.
    static QStringList titles(const QString& dir)
    {
        QStringList out;
        StickyTable t(dir);
        if (t.open() != 0)
            return {QStringLiteral("<cannot open>")};
        EXPECT_EQ(t.setPhysical(), 0);
        while (t.next() == 0)
            out << t.rec.TITLEBAR;
        return out;
    }
};

} // namespace

TEST_F(StartSequenceTest, PlainStartUsesTheUsersDataFolderAndLoadsEverything)
{
    ASSERT_TRUE(run());
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(state.DataDirectory, dataDir());
    EXPECT_EQ(QDir::currentPath(), dataDir());
    EXPECT_EQ(state.EntryPer, QStringLiteral("ABC"));
    // Shows the language file was read from the start folder given to the sequence.
    EXPECT_EQ(Translate(184), QStringLiteral("Message 184"));
    EXPECT_EQ(state.StartDirectory, QDir::cleanPath(startDir));
    // The clipboard defaults are written once, while "NewToClipboard" is blank.
    EXPECT_EQ(settings.read(QString(), QStringLiteral("ClipboardHistoryD")), QStringLiteral("7"));
    EXPECT_EQ(state.ClipboardFilters[1], QStringLiteral("url|www.|http:|//"));
    // Blanking the value and starting again shows the defaults are not written a second time: the
    // blank setting stays blank and reads back as 0.
    settings.write(QString(), QStringLiteral("ClipboardHistoryD"), QString());
    state.reset();
    ASSERT_TRUE(run());
    EXPECT_EQ(state.ClipboardHistoryD, 0);
    EXPECT_EQ(settings.read(QString(), QStringLiteral("ClipboardHistoryD")), QString());
}

TEST_F(StartSequenceTest, MissingDefaultDirectoryIsReportedOnceAndCleared)
{
    // A folder that does not exist, so the start must report it, clear it and fall back to
    // dataDir().
    settings.write(QString(), QStringLiteral("DefaultDirectory"), QStringLiteral("/no/such/place"));
    ASSERT_TRUE(run());
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].title, QStringLiteral("Error Occurred"));
    EXPECT_EQ(ui.errors[0].second, QStringLiteral("Invalid Default Path Set"));
    EXPECT_EQ(ui.errors[0].main,
              QStringLiteral("Default path will now be cleared.\r\rPath: /no/such/place"));
    EXPECT_EQ(settings.read(QString(), QStringLiteral("DefaultDirectory")), QString());
    EXPECT_EQ(state.DataDirectory, dataDir());

    // The setting was cleared by the first start, so the second one raises no new error.
    state.reset();
    ASSERT_TRUE(run());
    EXPECT_EQ(ui.errors.size(), 1u); // the second start is silent
}

// The notes file from DefaultDirectoryCopy replaces the one in DefaultDirectory, so "already
// there" is gone. The setting is cleared, and the clipboard log is neither copied nor moved.
TEST_F(StartSequenceTest, DefaultDirectoryCopyOverwritesTheNotesFileOnly)
{
    const QString target = QDir(home.path()).filePath(QStringLiteral("newplace"));
    const QString source = QDir(home.path()).filePath(QStringLiteral("oldplace"));
    QDir().mkpath(target);
    QDir().mkpath(source);
    addNote(target, QStringLiteral("already there"));
    addNote(source, QStringLiteral("moved along"));
    {
        // Opening the log table is enough to create JOTBOX2.TPS in the old folder.
        Sticky5Table log(source);
        ASSERT_EQ(log.open(), 0);
    }
    settings.write(QString(), QStringLiteral("DefaultDirectory"), target);
    settings.write(QString(), QStringLiteral("DefaultDirectoryCopy"), source);
    ASSERT_TRUE(run());
    EXPECT_EQ(state.DataDirectory, target);
    EXPECT_EQ(titles(target), QStringList{QStringLiteral("moved along")});
    EXPECT_EQ(settings.read(QString(), QStringLiteral("DefaultDirectoryCopy")), QString());
    // The clipboard log stays where it was; the new folder gets its own.
    EXPECT_TRUE(QFile::exists(QDir(source).filePath(QStringLiteral("JOTBOX2.TPS"))));
    // The start made a fresh, empty log in the new folder.
    Sticky5Table log(target);
    ASSERT_EQ(log.open(), 0);
    qint64 n = -1;
    EXPECT_EQ(log.count(n), 0);
    EXPECT_EQ(n, 0);
}

namespace {

// Leaves dir's notes file as a writer that died mid-transaction leaves it:
// uncommitted pages already in the file, the originals in a hot journal.
// Only SQLite's own reading (which rolls the journal back) sees the notes
// as they were committed; a plain copy of the file does not. The picture is
// taken while a real transaction is under way, then that one is let go.
void leaveHalfWrittenTransaction(const QString& dir)
{
    // The file is the notes database, and the journal sits beside it under the "-journal" name
    // that SQLite uses for its rollback journal.
    const QString file = QDir(dir).filePath(QStringLiteral("JOTBOX.TPS"));
    const QString journal = file + QStringLiteral("-journal");
    QByteArray fileBytes, journalBytes;
    // The work runs on a separate thread with its own forThread connection, and join waits until
    // the bytes have been captured and the real transaction rolled back.
    std::thread([&] {
        auto db = store::Database::forThread(file);
        ASSERT_EQ(db->ensureOpen(false), 0);
        // Many committed notes, so the half-done change reaches pages the
        // file had before.
        ASSERT_EQ(db->exec("BEGIN;"
                           "WITH RECURSIVE c(x) AS (SELECT 2 UNION ALL SELECT x + 1 FROM c"
                           "  WHERE x < 300)"
                           "INSERT INTO STICKY (ENTRYPER, ENTRYDATE, ENTRYTIME, TITLEBAR, NOTETEXT)"
                           "  SELECT 'ABC', 80000, x, 'moved along', randomblob(300) FROM c;"
                           "COMMIT;"),
                  0);
        // A cache of only 5 pages makes SQLite write changed pages into the database file before
        // the commit, with the original pages saved in the journal. The transaction is then left
        // open, so the file on disk holds pages that were never committed.
        ASSERT_EQ(db->exec("PRAGMA cache_size = 5; BEGIN;"
                           "UPDATE STICKY SET TITLEBAR = 'never committed';"
                           "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c"
                           "  WHERE x < 400)"
                           "INSERT INTO STICKY (ENTRYPER, ENTRYDATE, ENTRYTIME, TITLEBAR, NOTETEXT)"
                           "  SELECT 'XYZ', 80001, x, 'never committed', randomblob(2000) FROM c;"),
                  0);
        QFile f(file), j(journal);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(j.open(QIODevice::ReadOnly));
        // Both files are read while the transaction is still open, so they hold the half-written
        // state rather than the state after the rollback.
        fileBytes = f.readAll();
        journalBytes = j.readAll();
        db->exec("ROLLBACK;");
    }).join();
    // An empty journal would mean nothing had spilled, and the case would not test a crash at all.
    ASSERT_FALSE(journalBytes.isEmpty());
    // Writing the captured bytes back restores a hot journal next to the half-written file, as if
    // the writer had died before its ROLLBACK.
    for (const auto& [path, bytes] :
         {std::pair{file, fileBytes}, std::pair{journal, journalBytes}}) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
}

// A SHA-256 of the contents, or "<missing>". Two missing files therefore compare equal, which the
// no-notes-file case relies on.
QByteArray hashOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

// The move of the notes into a newly chosen folder: only by the one jotbox
// that runs, from a consistent snapshot, and kept for the next start when it
// fails.
TEST_F(StartSequenceTest, DefaultDirectoryCopyMovesASnapshotOnlyWhenItMay)
{
    enum class Expect { Moved, NotMoved, Failed };
    struct Case
    {
        const char* what;
        // Holds the instance lock during the run, as a jotbox already running would.
        bool otherJotboxRuns;
        // Passes a note argument, which sends the start to the note-window path instead of a full
        // start.
        bool noteArgument;
        // Runs after both folders have their note and before the "before" hashes are taken, to
        // change the folders for this case.
        std::function<void(const QString& source, const QString& target)> arrange;
        Expect expect;
        // The expected return of run(); note-argument runs return false even when the move
        // happened.
        bool starts;
    };
    const auto nothing = [](const QString&, const QString&) {};
    const Case cases[] = {
        {"plain move", false, false, nothing, Expect::Moved, true},
        {"a second jotbox is refused before it moves anything", true, false, nothing,
         Expect::NotMoved, false},
        {"a note-only jotbox leaves the move to the one running", true, true, nothing,
         Expect::NotMoved, false},
        {"a note-only jotbox with none running moves", false, true, nothing, Expect::Moved, false},
        {"the old file was left half written by a crash", false, false,
         [](const QString& source, const QString&) { leaveHalfWrittenTransaction(source); },
         Expect::Moved, true},
        {"the new file cannot be replaced", false, false,
         [](const QString&, const QString& target) {
             // A non-empty folder at the target file's path cannot be replaced by a file, so the
             // move has to fail.
             QFile::remove(QDir(target).filePath(QStringLiteral("JOTBOX.TPS")));
             QDir(target).mkpath(QStringLiteral("JOTBOX.TPS/in the way"));
         },
         Expect::Failed, true},
        {"no notes file in the old folder", false, false,
         [](const QString& source, const QString&) {
             QFile::remove(QDir(source).filePath(QStringLiteral("JOTBOX.TPS")));
         },
         Expect::NotMoved, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case uses its own root named after its description, so no case sees another's
        // files.
        const QString root = QDir(home.path()).filePath(QString::fromLatin1(c.what));
        const QString target = QDir(root).filePath(QStringLiteral("newplace"));
        const QString source = QDir(root).filePath(QStringLiteral("oldplace"));
        ASSERT_TRUE(QDir().mkpath(target));
        ASSERT_TRUE(QDir().mkpath(source));
        addNote(target, QStringLiteral("already there"));
        addNote(source, QStringLiteral("moved along"));
        c.arrange(source, target);
        const QString sourceFile = QDir(source).filePath(QStringLiteral("JOTBOX.TPS"));
        const QString targetFile = QDir(target).filePath(QStringLiteral("JOTBOX.TPS"));
        const QByteArray sourceBefore = hashOf(sourceFile);
        const QByteArray targetBefore = hashOf(targetFile);
        settings.write(QString(), QStringLiteral("DefaultDirectory"), target);
        settings.write(QString(), QStringLiteral("DefaultDirectoryCopy"), source);

        // Declared in every pass but acquired only when the case needs it, and released right
        // after the run so the next case starts with no jotbox running.
        platform::InstanceLock other;
        if (c.otherJotboxRuns) {
            ASSERT_TRUE(other.acquire());
        }
        // Errors and notes are cleared by hand here because ui is shared across the cases.
        state.reset();
        ui.errors.clear();
        ui.notes.clear();
        const QStringList args =
            c.noteArgument ? QStringList{QStringLiteral("00800000000001ABC")} : QStringList{};
        EXPECT_EQ(run(args), c.starts);
        other.release();

        const QString setting = settings.read(QString(), QStringLiteral("DefaultDirectoryCopy"));
        switch (c.expect) {
        case Expect::Moved: {
            // Every note as committed in the old file, none of a write that
            // never finished.
            const QStringList moved = titles(target);
            // All titles being "moved along" rules out both the target's old "already there" note
            // and every "never committed" row of the half-written case. Equality with the source
            // shows that SQLite's own reading of the old file, with the journal rolled back, is
            // what was copied.
            EXPECT_FALSE(moved.isEmpty());
            EXPECT_EQ(moved.count(QStringLiteral("moved along")), moved.size());
            EXPECT_EQ(moved, titles(source));
            EXPECT_EQ(store::Database::quickCheck(targetFile), 0);
            EXPECT_EQ(setting, QString());
            break;
        }
        case Expect::NotMoved:
            EXPECT_EQ(hashOf(targetFile), targetBefore);
            EXPECT_EQ(hashOf(sourceFile), sourceBefore);
            // Left for the one that moves it, unless there was nothing to move.
            EXPECT_EQ(setting, QFile::exists(sourceFile) ? source : QString());
            break;
        case Expect::Failed: {
            // The setting stays so a later start can try again, and the old file is left exactly
            // as it was.
            EXPECT_EQ(setting, source);
            EXPECT_EQ(hashOf(sourceFile), sourceBefore);
            // The blocking folder is still there, and no temporary JOTBOX.TPS.* file was left
            // beside it.
            EXPECT_TRUE(QFileInfo(targetFile).isDir());
            EXPECT_TRUE(QDir(target).entryList({QStringLiteral("JOTBOX.TPS.*")}).isEmpty());
            ASSERT_FALSE(ui.errors.empty());
            const Shown& e = ui.errors.front();
            EXPECT_EQ(e.title, QStringLiteral("Notes Not Moved"));
            EXPECT_TRUE(e.main.contains(sourceFile)) << e.main;
            EXPECT_TRUE(e.main.contains(targetFile)) << e.main;
            // This run keeps to the notes where they are.
            EXPECT_EQ(state.DataDirectory, source);
            EXPECT_EQ(titles(source), QStringList{QStringLiteral("moved along")});
            break;
        }
        }
        // Only the refused second jotbox shows an error; the note-only run against a running
        // jotbox stays silent.
        if (c.otherJotboxRuns && !c.noteArgument) {
            ASSERT_EQ(ui.errors.size(), 1u);
            EXPECT_EQ(ui.errors[0].second, QStringLiteral("Pinwell Already Running"));
        }
    }
}

TEST_F(StartSequenceTest, GuestRefusal)
{
    struct Case
    {
        const char* setting;
        const char* login;
        bool starts;
    };
    // A "1" in NoGuestAccount refuses the login "guest" in any letter case. A "0", a blank value
    // or any other login starts, and a refusal is never shown as an error.
    const Case cases[] = {
        {"1", "guest", false}, {"1", "GUEST", false}, {"1", "alice", true},
        {"0", "guest", true},  {"", "guest", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + "/" + c.login);
        // The ini file lives in the data folder, so the folder has to exist before the first start
        // makes it.
        QDir().mkpath(dataDir());
        platform::IniFile::writeEntry(QStringLiteral("PINWELL"), QStringLiteral("NoGuestAccount"),
                                      QString::fromLatin1(c.setting),
                                      QDir(dataDir()).filePath(QStringLiteral("pinwell.ini")));
        state.reset();
        EXPECT_EQ(run({}, QString::fromLatin1(c.login)), c.starts);
        EXPECT_TRUE(ui.errors.empty());
    }
}

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    // A marker instead of empty bytes, so an unreadable file never compares equal to an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<cannot read>");
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path;
    ASSERT_EQ(f.write(bytes), bytes.size());
}

void setMode(const QString& path, mode_t mode)
{
    // A failing chmod is reported with the path that could not be changed.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path;
}

// Runs SQL on a file through the sqlcipher shell, with the key given.
void sqlcipher(const QString& file, const QByteArray& key, const QByteArray& sql)
{
    QProcess shell;
    // The file is named on the command line and the statements are fed on standard input.
    shell.start(QStringLiteral("sqlcipher"), {file});
    shell.write("PRAGMA key='" + key + "';\n" + sql + "\n");
    // Closing the input ends the shell's session, so it can exit and waitForFinished returns.
    shell.closeWriteChannel();
    ASSERT_TRUE(shell.waitForFinished());
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().constData();
}

} // namespace

// Only a file that is not a notes file of ours is set aside (renamed, never
// deleted, and the message names the new file); a file the system will not
// let us read stays exactly where it is and the start ends with the
// system's reason.
TEST_F(StartSequenceTest, OnlyFilesThatAreNotOursAreSetAsideUnreadableOnesStayAndEndTheStart)
{
    const QString notes = QDir(dataDir()).filePath(QStringLiteral("JOTBOX.TPS"));
    const QString log = QDir(dataDir()).filePath(QStringLiteral("JOTBOX2.TPS"));
    const QString conf = settings.filePath();
    struct Case
    {
        const char* name;
        // Builds the file under test inside the freshly emptied data folder.
        std::function<void()> make; // the file under test
        QString file;
        QString deny; // a path whose mode the case takes away for the run
        bool starts;
        QString title, second;
        const char* asideGlob; // nullptr: nothing may be set aside
        // The mode set on deny for the run. 0 takes away every permission, and the
        // read-only-folder case uses 0500 so the folder can still be read and entered but not
        // written.
        mode_t denyMode = 0;
    };
    // junk(path) returns a maker that fills path with bytes that are not a database, ending in a
    // known tail so the set-aside copy can be checked byte for byte.
    const auto junk = [&](const QString& path) {
        return [=] { writeBytes(path, QByteArray(4096, '\x5a') + "precious bytes"); };
    };
    const std::vector<Case> cases = {
        {"notes file is not a database",
         junk(notes),
         notes,
         {},
         true,
         QStringLiteral("Corrupted File"),
         QStringLiteral("Invalid data file"),
         "JOTBOX-damaged-*.TPS"},
        {"notes file has another key",
         [&] { sqlcipher(notes, "not ours", "CREATE TABLE t(x); INSERT INTO t VALUES (1);"); },
         notes,
         {},
         true,
         QStringLiteral("Corrupted File"),
         QStringLiteral("Invalid data file"),
         "JOTBOX-damaged-*.TPS"},
        {"notes file with a damaged first page",
         [&] {
             // A real notes file with one note, then 600 zero bytes written from offset 200,
             // inside its first page.
             addNote(dataDir(), QStringLiteral("gone bad"));
             QFile f(notes);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.seek(200);
             f.write(QByteArray(600, '\0'));
         },
         notes,
         {},
         true,
         QStringLiteral("Corrupted File"),
         QStringLiteral("Invalid data file"),
         "JOTBOX-damaged-*.TPS"},
        {"notes file nobody may read", [&] { addNote(dataDir(), QStringLiteral("mine")); }, notes,
         notes, false, QStringLiteral("Notes File Unreadable"), QStringLiteral("Permission denied"),
         nullptr},
        {"data folder nobody may read", [&] { addNote(dataDir(), QStringLiteral("mine")); }, notes,
         dataDir(), false, QStringLiteral("Notes File Unreadable"),
         QStringLiteral("Permission denied"), nullptr},
        {"notes file is a folder",
         [&] { ASSERT_TRUE(QDir().mkpath(notes)); },
         notes,
         {},
         false,
         QStringLiteral("Notes File Unreadable"),
         QStringLiteral("Is a directory"),
         nullptr},
        {"clipboard log is not a database",
         junk(log),
         log,
         {},
         true,
         QStringLiteral("Corrupted File"),
         QStringLiteral("Invalid data file"),
         "JOTBOX2-damaged-*.TPS"},
        {"clipboard log of another layout",
         [&] {
             // A table named like the clipboard log but with other columns, so it opens yet fails
             // the record check.
             sqlcipher(log, "806pe47(",
                       "CREATE TABLE STICKY5 (RECNO INTEGER PRIMARY KEY, X TEXT);");
         },
         log,
         {},
         true,
         QStringLiteral("Corrupted File"),
         QStringLiteral("Invalid record declaration"),
         "JOTBOX2-damaged-*.TPS"},
        {"clipboard log nobody may read",
         [&] {
             Sticky5Table t(dataDir());
             ASSERT_EQ(t.open(), 0);
         },
         log, log, false, QStringLiteral("Clipboard Log Unreadable"),
         QStringLiteral("Permission denied"), nullptr},
        {"settings file nobody may read", [] {}, conf, conf, false,
         QStringLiteral("Settings File Unreadable"), QStringLiteral("Permission denied"), nullptr},
        // A missing file that cannot be made is no reason to end: its use
        // says why it cannot be made.
        {"read-only data folder without a clipboard log",
         [&] { addNote(dataDir(), QStringLiteral("mine")); },
         log,
         dataDir(),
         true,
         {},
         {},
         nullptr,
         0500},
    };
    // Holds the reason the denied-path cases could not run. Those cases are skipped, and the whole
    // test is skipped at the end so it never looks like a pass.
    QString cannotDeny;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty data folder and a new settings file with only UserID set.
        QDir(dataDir()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dataDir()));
        QFile::remove(conf);
        settings.write(QString(), QStringLiteral("UserID"), QStringLiteral("ABC"));
        // The fresh RecordingUi drops the settings pointer, so it is set again on the next line.
        ui = RecordingUi();
        ui.settings = &settings;
        state.reset();
        c.make();
        // A failed ASSERT in make ends only that lambda, so the test stops here instead of running
        // on a half-built case.
        if (::testing::Test::HasFatalFailure())
            return;
        // Empty when the path is not a regular file, as in the folder case; the later byte
        // comparison is then skipped.
        const QByteArray before = QFileInfo(c.file).isFile() ? bytesOf(c.file) : QByteArray();

        bool started = false;
        int exitCode = -1;
        {
            // File modes only stop a process that lacks the privilege to ignore them. The
            // Unprivileged scope covers the run, and where it cannot be had, every case that needs
            // a denied path is skipped.
            pinwell::testing::Unprivileged user(home.path());
            if (!c.deny.isEmpty() && !user.ok()) {
                cannotDeny = user.reason();
                continue;
            }
            if (!c.deny.isEmpty())
                setMode(c.deny, c.denyMode);
            StartSequence seq(
                ui, settings, state,
                {QStringLiteral("/opt/pinwell/bin"), startDir, {}, QStringLiteral("alice")});
            started = seq.run();
            exitCode = seq.exitCode();
            // The mode is given back before the scope ends, so the next case's removeRecursively
            // can delete the path: 0700 for a folder, 0600 for a file.
            if (!c.deny.isEmpty())
                setMode(c.deny, QFileInfo(c.deny).isDir() ? 0700 : 0600);
        }
        // A start that went on has moved the current directory into the data folder.
        QDir::setCurrent(oldCurrent);

        EXPECT_EQ(started, c.starts);
        // A start that ends over a file ends with UnusableFile; one that goes on ends with 0.
        EXPECT_EQ(exitCode, c.starts ? 0 : StartSequence::UnusableFile);
        // UserID is set in every case, so none of them reaches the first-run window.
        EXPECT_EQ(ui.firstRuns, 0);
        if (c.title.isEmpty()) {
            EXPECT_TRUE(ui.errors.empty()) << ui.errors[0].main.toStdString();
            continue;
        }
        ASSERT_EQ(ui.errors.size(), 1u);
        EXPECT_EQ(ui.errors[0].title, c.title);
        EXPECT_EQ(ui.errors[0].second, c.second);
        // Every set-aside file of either kind, printed when a check fails.
        const QStringList aside =
            QDir(dataDir()).entryList({QStringLiteral("JOTBOX*-damaged-*")}, QDir::Files);
        if (c.asideGlob) {
            // Renamed with its bytes, named in the message; a new file in its place.
            const QStringList named = QDir(dataDir()).entryList({QLatin1String(c.asideGlob)});
            ASSERT_EQ(named.size(), 1) << aside.join(QLatin1Char(' ')).toStdString();
            const QString kept = QDir(dataDir()).filePath(named[0]);
            EXPECT_EQ(bytesOf(kept), before);
            EXPECT_TRUE(
                ui.errors[0].main.contains(QStringLiteral("set aside, not deleted:\r") + kept))
                << ui.errors[0].main.toStdString();
            // After a set-aside, the original name is either empty or holds a new file, never the
            // old bytes.
            EXPECT_TRUE(!QFileInfo::exists(c.file) || bytesOf(c.file) != before);
        } else {
            // Where it was, as it was, and named with the system's reason.
            EXPECT_TRUE(aside.isEmpty()) << aside.join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(QFileInfo::exists(c.file));
            if (!before.isEmpty()) {
                EXPECT_EQ(bytesOf(c.file), before);
            }
            // The message names the file and gives the system's reason in the same words as the
            // second line.
            EXPECT_TRUE(ui.errors[0].main.contains(QStringLiteral("File: ") + c.file +
                                                   QStringLiteral("\rReason: ") + c.second))
                << ui.errors[0].main.toStdString();
            EXPECT_TRUE(ui.errors[0].main.contains(QLatin1String("has not been changed")));
        }
    }
    // Only when this machine cannot make a file unreadable to the test.
    if (!cannotDeny.isEmpty())
        GTEST_SKIP() << "the unreadable cases did not run: " << cannotDeny.toStdString();
}

TEST_F(StartSequenceTest, SecondInstanceIsRefusedButANoteArgumentIsNot)
{
    platform::InstanceLock first;
    ASSERT_TRUE(first.acquire());
    // With the lock held elsewhere, a plain start is refused and the user is told to look for the
    // running one.
    EXPECT_FALSE(run());
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].title, QStringLiteral("Pinwell"));
    EXPECT_EQ(ui.errors[0].second, QStringLiteral("Pinwell Already Running"));
    EXPECT_EQ(
        ui.errors[0].main,
        QStringLiteral("The Pinwell application is already running.\r\rCheck your tasktray."));

    ui.errors.clear();
    // The arguments are joined with a space and handed to the note window without any error. run
    // still returns false, because this process does not go on to a full start.
    EXPECT_FALSE(run({QStringLiteral("00770003600001ABC"), QStringLiteral("2")}));
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(ui.notes, QStringList{QStringLiteral("00770003600001ABC 2")});

    first.release();
    // Once the lock is free, a start with this argument goes on.
    EXPECT_TRUE(run({QStringLiteral("/USELOADICON")}));
}

TEST_F(StartSequenceTest, FirstRunWritesTheFlagNamesAndEndsWithoutInitials)
{
    // Blank initials send the start into the first-run window.
    settings.write(QString(), QStringLiteral("UserID"), QString());
    EXPECT_FALSE(run());
    EXPECT_EQ(ui.firstRuns, 1);
    EXPECT_EQ(settings.read(QString(), QStringLiteral("Flag1")), QStringLiteral("Temporary Note"));
    EXPECT_EQ(settings.read(QString(), QStringLiteral("Flag7")), QStringLiteral("Private Note"));
    ASSERT_EQ(ui.errors.size(), 1u);
    // The first run ends without initials and reports it with language messages 184 to 186, which
    // read "Message n" from the fixture's file.
    EXPECT_EQ(ui.errors[0].title, QStringLiteral("Message 184"));
    EXPECT_EQ(ui.errors[0].second, QStringLiteral("Message 185"));
    EXPECT_EQ(ui.errors[0].main, QStringLiteral("Message 186"));

    ui.errors.clear();
    ui.initialsToType = QStringLiteral("XY");
    state.reset();
    EXPECT_TRUE(run());
    EXPECT_TRUE(ui.errors.empty());
    // Typed initials are padded to three characters, so "XY" becomes "XY ".
    EXPECT_EQ(state.EntryPer, QStringLiteral("XY "));
}

// An older notes table goes to the converter; when it is still older after
// the converter ran, the start says why and ends, and nothing is changed.
TEST_F(StartSequenceTest, AnOlderNotesTableIsConvertedOrTheStartSaysWhyNotAndEnds)
{
    const QString notes = QDir(dataDir()).filePath(QStringLiteral("JOTBOX.TPS"));
    // A converter that drops the old table and lets open() create it again in the current layout,
    // so the retry after conversion finds a current table.
    const auto convertIt = [](const QString& dir, QString&) {
        StickyTable t(dir);
        EXPECT_EQ(t.removeTable(), 0);
        EXPECT_EQ(t.open(), 0);
        return 0;
    };
    struct Case
    {
        const char* name;
        std::function<int(const QString&, QString&)> converter;
        QString outcome; // empty: converted, the start goes on
    };
    const std::vector<Case> cases = {
        {"converted", convertIt, {}},
        {"the converter failed",
         [](const QString&, QString& report) {
             report = QStringLiteral("Error: File system error");
             return 1;
         },
         QStringLiteral("jotboxcvt ended with exit code 1: Error: File system error")},
        {"the converter could not replace the table", [](const QString&, QString&) { return 2; },
         QStringLiteral("jotboxcvt ended with exit code 2")},
        {"the converter claimed success", [](const QString&, QString&) { return 0; },
         QStringLiteral("jotboxcvt ended with exit code 0")},
        {"the converter is missing",
         [](const QString&, QString& report) {
             report = QStringLiteral("No such file or directory");
             return -1;
         },
         QStringLiteral("jotboxcvt could not be started: No such file or directory")},
        {"the converter crashed", [](const QString&, QString&) { return -2; },
         QStringLiteral("jotboxcvt crashed or was killed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dataDir()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dataDir()));
        // A notes table with only RECNO and ENTRYPER, older than the layout the start expects.
        sqlcipher(notes, "806pe47(",
                  "CREATE TABLE STICKY (RECNO INTEGER PRIMARY KEY, ENTRYPER TEXT);"
                  "INSERT INTO STICKY VALUES (1, 'ABC');");
        const QByteArray before = bytesOf(notes);
        ui = RecordingUi();
        ui.settings = &settings;
        ui.converter = c.converter;
        state.reset();
        StartSequence seq(
            ui, settings, state,
            {QStringLiteral("/opt/pinwell/bin"), startDir, {}, QStringLiteral("alice")});
        const bool started = seq.run();
        QDir::setCurrent(oldCurrent);
        // The converter runs exactly once, with the program folder and the data folder, in every
        // case.
        EXPECT_EQ(ui.converterRuns,
                  QStringList{QStringLiteral("/opt/pinwell/bin in ") + dataDir()});
        if (c.outcome.isEmpty()) {
            EXPECT_TRUE(started);
            EXPECT_TRUE(ui.errors.empty());
            continue;
        }
        EXPECT_FALSE(started);
        EXPECT_EQ(seq.exitCode(), StartSequence::UnusableFile);
        ASSERT_EQ(ui.errors.size(), 1u);
        EXPECT_EQ(ui.errors[0].title, QStringLiteral("Notes File Not Converted"));
        EXPECT_EQ(ui.errors[0].second, c.outcome);
        EXPECT_TRUE(ui.errors[0].main.contains(QStringLiteral("File: ") + notes +
                                               QStringLiteral("\rConverter: ") + c.outcome));
        EXPECT_TRUE(ui.errors[0].main.contains(QLatin1String("Nothing in the file was changed")));
        // A failed conversion leaves the bytes of the notes file exactly as they were.
        EXPECT_EQ(bytesOf(notes), before);
        // The start went no further: no clipboard log was made.
        EXPECT_FALSE(QFileInfo::exists(QDir(dataDir()).filePath(QStringLiteral("JOTBOX2.TPS"))));
    }
}

TEST_F(StartSequenceTest, ClipboardHistoryCEmptiesTheLogAtEveryStart)
{
    QDir().mkpath(dataDir());
    {
        Sticky5Table log(dataDir());
        ASSERT_EQ(log.open(), 0);
        // One record, so an emptied log can be told apart from one that was never filled.
        log.rec.LOGDATE = 1;
        ASSERT_EQ(log.add(), 0);
    }
    // With "1" in ClipboardHistoryC, every start empties the log.
    settings.write(QString(), QStringLiteral("ClipboardHistoryC"), QStringLiteral("1"));
    ASSERT_TRUE(run());
    Sticky5Table log(dataDir());
    ASSERT_EQ(log.open(), 0);
    qint64 n = -1;
    EXPECT_EQ(log.count(n), 0);
    EXPECT_EQ(n, 0);
}

TEST_F(StartSequenceTest, MissingLanguageFileIsReportedAndTextsAreEmpty)
{
    QFile::remove(QDir(startDir).filePath(QStringLiteral("jotbox.lng")));
    ASSERT_TRUE(run());
    // A missing language file is shown once in a message box and does not end the start; every
    // text then translates to an empty string.
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_TRUE(ui.boxes[0].startsWith(QLatin1String("Error: Language Table Load Error.")));
    EXPECT_EQ(Translate(1), QString());
}

TEST_F(StartSequenceTest, ANotesFileLockedByAnotherProgramIsNotTakenForDamaged)
{
    QDir().mkpath(dataDir());
    addNote(dataDir(), QStringLiteral("still here"));
    // A short lock wait keeps the start from hanging on the held lock. It is a shared setting, so
    // the default is restored after the run.
    store::Database::setLockWaitMs(300);
    std::atomic<bool> locked{false}, done{false};
    std::thread holder([&] {
        auto db =
            store::Database::forThread(QDir(dataDir()).filePath(QStringLiteral("JOTBOX.TPS")));
        ASSERT_EQ(db->ensureOpen(false), 0);
        // An exclusive transaction in another connection keeps the start from reading the file at
        // all.
        ASSERT_EQ(db->exec("BEGIN EXCLUSIVE;"), 0);
        locked = true;
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        db->exec("ROLLBACK;");
    });
    // The start must begin only once the lock is really held, or the test would prove nothing.
    while (!locked)
        std::this_thread::yield();
    // Whether the start goes on is not checked; the test only requires that a locked file is never
    // taken for a damaged one.
    run();
    done = true;
    holder.join();
    store::Database::setLockWaitMs(store::Database::DefaultLockWaitMs);

    for (const Shown& e : ui.errors)
        EXPECT_NE(e.title, QStringLiteral("Corrupted File"));
    EXPECT_TRUE(QDir(dataDir()).entryList({QStringLiteral("JOTBOX-damaged-*")}).isEmpty());
    EXPECT_EQ(titles(dataDir()), QStringList{QStringLiteral("still here")});
}
