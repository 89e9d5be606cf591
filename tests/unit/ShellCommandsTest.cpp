// jotbox's shell commands, run as the real program (no display) against real
// notes files in a private home.
#include "core/NoteFileName.h"
#include "core/NoteKey.h"
#include "core/NoteText.h"
#include "core/Tables.h"
#include "platform/InstanceLock.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Database.h"
#include "support/QtPrint.h"
#include "support/ScopedEnv.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace pinwell;

namespace {

// Runs the jotbox program as a child process with no display, against settings and a notes file
// inside a temporary home, and checks its exit codes, standard output and standard error. Each
// test first fills the home through the store's own table classes, each on a short-lived thread.
// It then runs commands through run() or jotbox() and reads the results back with notesOf() or
// from the exported files. SetUp() must run before any helper, because every path, the owner-only
// runtime folder and the user initials TST come from it. addFixture() gives the tests that list,
// find and export a shared set of notes whose expected output can be written out exactly.
struct Result
{
    // Stays -1 when the child did not exit normally, so a crash never passes as any tested exit
    // code.
    int code = -1;
    QString out;
    QString err;
};

// Stored text of tabs as a note window writes it.
QByteArray stored(std::vector<notes::NoteTab> tabs)
{
    return notes::composeStored(tabs, QString());
}

class ShellCommandsTest : public ::testing::Test
{
protected:
    // Private home for one test; every XDG folder the child sees lies under it, so no real user
    // data is read or written.
    QTemporaryDir home;
    QString path(const char* sub) const { return QDir(home.path()).filePath(QLatin1String(sub)); }
    QString data() const { return path("data/Pinwell"); }
    QString notesFile() const { return QDir(data()).filePath(QStringLiteral("JOTBOX.TPS")); }

    void SetUp() override
    {
        for (const char* d : {"config", "data/Pinwell", "runtime"})
            QDir().mkpath(path(d));
        // The runtime folder is made owner-only, the mode a runtime folder must have.
        QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
        // Notes are filed under these initials, so every command acts as user TST unless a test
        // clears the setting.
        setSetting(QStringLiteral("UserID"), QStringLiteral("TST"));
    }
    void setSetting(const QString& name, const QString& value)
    {
        // Writes the settings file under the config home that environment() hands to the child.
        platform::SettingsStore(path("config/Hollin/Pinwell.conf")).write(QString(), name, value);
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        env.insert(QStringLiteral("PINWELL_TEST_HOOKS"), QStringLiteral("1"));
        // Every child gets the same private XDG folders.
        env.insert(QStringLiteral("PINWELL_LOCK_WAIT_MS"), QStringLiteral("300"));
        // The commands need no display.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }
    Result run(const QStringList& args, const QByteArray& input = {},
               const QString& program = QStringLiteral(PINWELL_BUILD_DIR "/jotbox"))
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(program, args);
        EXPECT_TRUE(p.waitForStarted());
        // Closing the write channel lets a command that reads standard input see its end; without
        // it "--new -" would wait until the timeout.
        p.write(input);
        p.closeWriteChannel();
        // A child that hangs fails the test after 30 seconds instead of blocking it.
        EXPECT_TRUE(p.waitForFinished(30000));
        Result r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    Result jotbox(std::initializer_list<const char*> args, const QByteArray& input = {})
    {
        QStringList list;
        for (const char* a : args)
            list << QString::fromUtf8(a);
        return run(list, input);
    }

    // On a thread of its own, so that its connection is gone afterwards.
    template <class F> void onOwnThread(F&& f) { std::thread(std::forward<F>(f)).join(); }

    QString addNote(const QString& per, qint32 time, const QString& title, const QByteArray& text,
                    const QString& subject = {}, const QString& password = {})
    {
        // Stays empty if an assertion inside the lambda fails, since ASSERT_* only returns from
        // the lambda.
        QString key;
        onOwnThread([&] {
            StickyTable t(data());
            ASSERT_EQ(t.open(), 0);
            t.rec.ENTRYPER = per;
            // Every note shares this entry date, so notes of one user differ only by time, and the
            // returned key is built from the same three values the note is stored under.
            t.rec.ENTRYDATE = 82000; // 2025-07-01
            t.rec.ENTRYTIME = time;
            // The change date and time are one step after creation; "--list" prints them, which is
            // why the expected list shows 2025-07-02 01:00.
            t.rec.CHANGEDATE = 82001;
            t.rec.CHANGETIME = 360001; // 01:00
            t.rec.TITLEBAR = title;
            t.rec.SUBJECT = subject;
            t.rec.NOTETEXT = text;
            // A non-empty password makes the note locked, as f.locked is.
            t.rec.STOREDID = password;
            t.rec.USECOLOR = 1;
            ASSERT_EQ(t.add(), 0);
            key = NoteKey(82000, time, per).toString();
        });
        return key;
    }
    void addSlip(qint32 noteTime, const QString& comment, qint64 hundredths, qint64 rate)
    {
        onOwnThread([&] {
            Sticky3Table t(data());
            ASSERT_EQ(t.open(), 0);
            t.rec.ENTRYPER = QStringLiteral("TST");
            t.rec.ENTRYDATE = 82000;
            // A slip belongs to the note of user TST whose entry time matches noteTime, since the
            // entry date is always 82000.
            t.rec.ENTRYTIME = noteTime;
            t.rec.SUBJECT = comment;
            t.rec.LOGDATE = 82000;
            // HOURS counts hundredths of an hour and RATE counts units of 10^-5, the scales the
            // slip arithmetic tests use.
            t.rec.HOURS.units = hundredths;
            t.rec.RATE.units = rate;
            ASSERT_EQ(t.add(), 0);
        });
    }
    void addSubject(const QString& per, const QString& name)
    {
        onOwnThread([&] {
            Sticky2Table t(data());
            ASSERT_EQ(t.open(), 0);
            t.rec.ENTRYPER = per;
            t.rec.SUBJECT = name;
            ASSERT_EQ(t.add(), 0);
        });
    }
    std::vector<Sticky> notesOf(const QString& per)
    {
        std::vector<Sticky> out;
        onOwnThread([&] {
            StickyTable t(data());
            ASSERT_EQ(t.open(), 0);
            // Sets the user in the record before selecting on ENTRY_KEY, so only that user's notes
            // come back.
            t.rec.ENTRYPER = per;
            // Requests every field by index 0 to n-1, so every field the tests check is loaded.
            std::vector<int> all(Sticky::definition().fields.size());
            for (size_t i = 0; i < all.size(); ++i)
                all[i] = int(i);
            ASSERT_EQ(t.select(Sticky::ENTRY_KEY, 1, {}, all, out), 0);
        });
        return out;
    }

    // Three notes of the user and one of another user who wrote the same.
    struct Fixture
    {
        QString shopping, locked, milkRun, other;
    };
    Fixture addFixture()
    {
        Fixture f;
        // Two tabs, one with accented letters, so finding and exporting are shown to read every
        // tab and keep UTF-8 text.
        f.shopping =
            addNote(QStringLiteral("TST"), 100, QStringLiteral("Shopping"),
                    stored({{1, QStringLiteral("General"), {}, QStringLiteral("milk\nbread")},
                            {2, QStringLiteral("Café"), {}, QStringLiteral("crème brûlée")}}),
                    QStringLiteral("Home"));
        // Contains "milk" but carries a password, so find must skip it and export must not show
        // its text.
        f.locked = addNote(QStringLiteral("TST"), 200, QStringLiteral("Secret"),
                           "the milk password", {}, QStringLiteral("pw"));
        // The tab inside the title shows up as a space in the list, which keeps the tab-separated
        // columns intact.
        f.milkRun = addNote(QStringLiteral("TST"), 300, QStringLiteral("Milk\trun"), "plain");
        // Another user's note with the word milk, which no command of TST may list, find or
        // export.
        f.other = addNote(QStringLiteral("OTH"), 150, QStringLiteral("Theirs"), "milk");
        // The quote characters check CSV quoting in the export: 150 hundredths at 4000000 units
        // gives 1.5 hours at 40, a total of 60.
        addSlip(100, QStringLiteral("Design \"A\""), 150, 4000000);
        addSlip(100, QStringLiteral("Review"), 25, 0);
        return f;
    }
};

TEST_F(ShellCommandsTest, CommandsAndBadCommandLines)
{
    const Fixture f = addFixture();
    // The list is ordered by entry time 100, 200, 300, leaves out OTH's note and prints key,
    // change time, subject and title, separated by tabs.
    const QString listed = f.shopping + "\t2025-07-02 01:00\tHome\tShopping\n" + f.locked +
                           "\t2025-07-02 01:00\t\tSecret\n" + f.milkRun +
                           "\t2025-07-02 01:00\t\tMilk run\n";
    const struct
    {
        QStringList args;
        int code;
        // A null string skips the check on stdout; an empty one would demand empty output.
        QString out;    // exactly, unless null
        QString errHas; // stderr holds it; empty: stderr is empty
    } cases[] = {
        {{"--list"}, 0, listed, {}},
        // Title or any tab, letter case folded; not the locked note nor
        // another user's.
        {{"--find", "MILK"}, 0, f.shopping + "\n" + f.milkRun + "\n", {}},
        {{"--find", "BRÛLÉE"}, 0, f.shopping + "\n", {}},
        {{"--find", "-x"}, 1, QString(), {}},
        {{"--find", "password"}, 1, QString(), {}},
        {{"--find"}, 2, QString(), QStringLiteral("--find needs a TEXT")},
        {{"--find", "  "}, 2, QString(), QStringLiteral("not blank")},
        {{"--find", "a", "b"}, 2, QString(), QStringLiteral("takes one TEXT")},
        {{"--export"}, 2, QString(), QStringLiteral("--export needs a DIR")},
        {{"--list", "x"}, 2, QString(), QStringLiteral("--list takes no arguments")},
        {{"--new", "a", "b"}, 2, QString(), QStringLiteral("takes one TEXT")},
        {{"/USELOADICON", "--list"}, 2, QString(), QStringLiteral("must be the first word")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const Result r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        if (!c.out.isNull()) {
            EXPECT_EQ(r.out, c.out);
        }
        if (c.errHas.isEmpty()) {
            EXPECT_EQ(r.err, QString());
        } else {
            // The message must be short: at most two lines, not a usage dump.
            EXPECT_TRUE(r.err.contains(c.errHas) && r.err.count(QLatin1Char('\n')) <= 2) << r.err;
        }
    }
    // A word that may be one of the toolkit's options is refused once the
    // toolkit has taken its own, which takes a platform.
    QProcessEnvironment offscreen = environment();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess frob;
    frob.setProcessEnvironment(offscreen);
    frob.start(QStringLiteral(PINWELL_BUILD_DIR "/jotbox"), {QStringLiteral("--frob")});
    ASSERT_TRUE(frob.waitForFinished(30000));
    EXPECT_EQ(frob.exitCode(), 2);
    // The error must start with the program name and the word quoted as given.
    EXPECT_TRUE(QString::fromUtf8(frob.readAllStandardError())
                    .startsWith(QLatin1String("jotbox: unknown option \"--frob\"")));

    const Result version = jotbox({"--version"});
    EXPECT_EQ(version.code, 0);
    // Exactly one line: the name, a dotted version number and a newline.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^jotbox \\d+\\.\\d+\\S*\n$"))
                    .match(version.out)
                    .hasMatch())
        << version.out;
    // The usage names every command.
    const Result help = jotbox({"--help"});
    EXPECT_EQ(help.code, 0);
    for (const char* word : {"--new", "--list", "--find TEXT", "--export DIR", "--version"})
        EXPECT_TRUE(help.out.contains(QLatin1String(word))) << word;
}

TEST_F(ShellCommandsTest, NewNoteIsMadeAsTheTrayMakesOne)
{
    // The other user's subject exists too, so the new notes are shown to take the subject of their
    // own user.
    addSubject(QStringLiteral("OTH"), QStringLiteral("Their folder"));
    addSubject(QStringLiteral("TST"), QStringLiteral("Inbox"));
    setSetting(QStringLiteral("DefaultColor"), QStringLiteral("4"));

    const Result given = jotbox({"--new", "Call Ann\nabout the roof"});
    ASSERT_EQ(given.code, 0) << given.err;
    // The piped text has CRLF line ends and trailing blank lines, which are stored as plain
    // newlines and cut off.
    const Result piped = jotbox({"--new", "-"}, "From a pipe\r\nsecond line\n\n");
    ASSERT_EQ(piped.code, 0) << piped.err;
    // Only from here on is the title taken from the first line; the first two notes keep "New
    // Note".
    setSetting(QStringLiteral("AutoTitle"), QStringLiteral("1"));
    const Result titled = jotbox({"--new", "Titled by its first line\nrest"});
    ASSERT_EQ(titled.code, 0) << titled.err;
    // With no TEXT and empty input, a note with empty text is still made.
    const Result empty = jotbox({"--new"});
    ASSERT_EQ(empty.code, 0) << empty.err;

    const std::vector<Sticky> notes = notesOf(QStringLiteral("TST"));
    ASSERT_EQ(notes.size(), 4u);
    // Each command prints the key of the note it made; the stored notes are expected in the order
    // they were made.
    const QStringList keys = {given.out.trimmed(), piped.out.trimmed(), titled.out.trimmed(),
                              empty.out.trimmed()};
    const QStringList texts = {QStringLiteral("Call Ann\nabout the roof"),
                               QStringLiteral("From a pipe\nsecond line"),
                               QStringLiteral("Titled by its first line\nrest"), QString()};
    const QStringList titles = {QStringLiteral("New Note"), QStringLiteral("New Note"),
                                QStringLiteral("Titled by its first line"),
                                QStringLiteral("New Note")};
    for (size_t i = 0; i < notes.size(); ++i) {
        const Sticky& n = notes[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(NoteKey(n.ENTRYDATE, n.ENTRYTIME, n.ENTRYPER).toString(), keys[qsizetype(i)]);
        EXPECT_EQ(n.USECOLOR, 4);
        EXPECT_EQ(n.SUBJECT, QStringLiteral("Inbox"));
        EXPECT_EQ(n.TITLEBAR, titles[qsizetype(i)]);
        // A new note's change date is its creation date.
        EXPECT_EQ(n.CHANGEDATE, n.ENTRYDATE);
        EXPECT_EQ(n.FILENAME.mid(152, 1), QStringLiteral("Y")); // on the next web pages
        // No window position is stored, so the program places the window itself when it shows the
        // note.
        EXPECT_FALSE(notes::storedGeometry(n.FILENAME).has_value());
        const auto tabs = notes::splitTabs(n.NOTETEXT, QStringLiteral("General"));
        ASSERT_EQ(tabs.size(), 1u);
        EXPECT_EQ(tabs[0].text, texts[qsizetype(i)]);
    }
    // The empty note's stored text is empty, not a tab header with no text.
    EXPECT_TRUE(notes[3].NOTETEXT.isEmpty());
}

TEST_F(ShellCommandsTest, NewNoteRefusesWhatItCannotStoreWhole)
{
    const struct
    {
        QStringList args;
        QByteArray input;
        QString errHas;
    } cases[] = {
        {{"--new", "-"}, QByteArray("caf\xe9 latin-1"), QStringLiteral("not UTF-8")},
        {{"--new", "-"}, QByteArray("cut off \xe2\x82"), QStringLiteral("not UTF-8")},
        {{"--new", "-"}, QByteArray(25001, 'x'), QStringLiteral("too long")},
        {{"--new", "-"}, QByteArray(3 << 20, 'x'), QStringLiteral("far longer")},
        {{"--new", QString(30000, QLatin1Char('y'))}, {}, QStringLiteral("too long")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errHas.toStdString());
        const Result r = run(c.args, c.input);
        // Exit code 3 means the command failed; nothing is printed to stdout, since no note key
        // exists.
        EXPECT_EQ(r.code, 3);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains(c.errHas)) << r.err;
    }
    // A TEXT on the command line that is not UTF-8 (the tests' locale).
    const Result bytes =
        run({QStringLiteral("-c"), QStringLiteral("exec \"$0\" --new \"$(printf 'caf\\351')\""),
             QStringLiteral(PINWELL_BUILD_DIR "/jotbox")},
            {}, QStringLiteral("/bin/sh"));
    EXPECT_EQ(bytes.code, 3);
    EXPECT_TRUE(bytes.err.contains(QLatin1String("not text"))) << bytes.err;
    // None of the refused inputs left a note behind.
    EXPECT_TRUE(notesOf(QStringLiteral("TST")).empty());
}

TEST_F(ShellCommandsTest, ExportWritesEveryNoteAndNeverAForeignFile)
{
    const Fixture f = addFixture();
    const QString out = path("export/notes");
    const Result first = run({QStringLiteral("--export"), out});
    ASSERT_EQ(first.code, 0) << first.err;
    // Only TST's three notes are exported, one file per note named after its key.
    EXPECT_EQ(QDir(out).entryList(QDir::Files),
              (QStringList{f.shopping + ".txt", f.locked + ".txt", f.milkRun + ".txt"}));

    const auto read = [&](const QString& key) {
        QFile file(QDir(out).filePath(key + ".txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // Export starts with a header of title, subject, creation and change times, then each tab
    // under its name, then the slips as CSV with comments quoted and inner quotes doubled.
    EXPECT_EQ(read(f.shopping), "Pinwell note " + f.shopping +
                                    "\nTitle: Shopping\nSubject: Home\nCreated: 2025-07-01 "
                                    "00:00\nChanged: 2025-07-02 01:00\n\n== General ==\nmilk\n"
                                    "bread\n\n== Café ==\ncrème brûlée\n\nTime Slips\n\n"
                                    "Date,Comment,Hours,Rate,Total\n"
                                    "01 Jul 2025,\"Design \"\"A\"\"\",1.5,40,60\n"
                                    "01 Jul 2025,\"Review\",0.25,0,0\n");
    const QString locked = read(f.locked);
    EXPECT_TRUE(locked.contains(QLatin1String("Title: Secret")) &&
                locked.contains(QLatin1String("locked with a password")) &&
                !locked.contains(QLatin1String("milk")))
        << locked;

    // A second export replaces its own files.
    const QString milkRun = QDir(out).filePath(f.milkRun + ".txt");
    // The second export must bring back a deleted file and overwrite one that was edited.
    QFile::remove(milkRun);
    QFile stale(QDir(out).filePath(f.shopping + ".txt"));
    ASSERT_TRUE(stale.open(QIODevice::Append));
    stale.write("edited by hand\n");
    stale.close();
    ASSERT_EQ(run({QStringLiteral("--export"), out}).code, 0);
    EXPECT_FALSE(read(f.shopping).contains(QLatin1String("edited by hand")));
    EXPECT_TRUE(QFile::exists(milkRun));

    // A file of anyone else in the way stops the export before it writes.
    QFile::remove(milkRun);
    QFile foreign(QDir(out).filePath(f.shopping + ".txt"));
    // The whole content is replaced, so the file no longer looks like an export and counts as
    // someone else's.
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly | QIODevice::Truncate));
    foreign.write("my own file\n");
    foreign.close();
    const Result blocked = run({QStringLiteral("--export"), out});
    EXPECT_EQ(blocked.code, 3);
    EXPECT_TRUE(blocked.err.contains(QLatin1String("in the way"))) << blocked.err;
    // The foreign file is untouched, and the deleted file was not written again, so the check runs
    // before any file is written.
    EXPECT_EQ(read(f.shopping), QStringLiteral("my own file\n"));
    EXPECT_FALSE(QFile::exists(milkRun));

    // Onto a file.
    const Result ontoFile = run({QStringLiteral("--export"), foreign.fileName()});
    EXPECT_EQ(ontoFile.code, 3);
    EXPECT_TRUE(ontoFile.err.contains(QLatin1String("not a folder"))) << ontoFile.err;
}

TEST_F(ShellCommandsTest, ExportIntoAFolderItCannotWriteFails)
{
    addFixture();
    const QString out = path("readonly");
    QDir().mkpath(out);
    // Builds a command that runs jotbox without rights that would ignore the folder's permissions;
    // an empty program means that cannot be arranged here, and the test is skipped with the given
    // reason.
    const pinwell::testing::UnprivilegedCommand as = pinwell::testing::unprivilegedCommand(
        home.path(), QStringLiteral(PINWELL_BUILD_DIR "/jotbox"),
        {QStringLiteral("--export"), out});
    if (as.program.isEmpty())
        GTEST_SKIP() << as.reason.toStdString();
    // Read and execute for the owner only, so the folder can be listed but not written.
    QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(as.program, as.arguments);
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 3) << err;
    EXPECT_TRUE(err.contains(QLatin1String("cannot write"))) << err;
    // No files, hidden ones included, are left behind in the folder.
    EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ShellCommandsTest, MissingDamagedOrUnsetNotesFail)
{
    // No notes file: nothing to read, and none is made by reading.
    for (const auto& args : {QStringList{"--list"}, QStringList{"--find", "x"},
                             QStringList{"--export", path("out")}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const Result r = run(args);
        EXPECT_EQ(r.code, 3);
        // A single line of error, naming the missing notes.
        EXPECT_TRUE(r.err.startsWith(QLatin1String("jotbox: no notes yet")) &&
                    r.err.count(QLatin1Char('\n')) == 1)
            << r.err;
    }
    // Neither the notes file nor the export folder was made by these failed reads.
    EXPECT_FALSE(QFile::exists(notesFile()));
    EXPECT_FALSE(QFile::exists(path("out")));

    // A damaged file is left as it is.
    QFile bad(notesFile());
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // 4096 bytes of one letter: a file that is present but not a valid notes database.
    bad.write(QByteArray(4096, 'z'));
    bad.close();
    for (const auto& args : {QStringList{"--list"}, QStringList{"--new", "x"}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const Result r = run(args);
        EXPECT_EQ(r.code, 3);
        EXPECT_TRUE(r.err.contains(QLatin1String("damaged"))) << r.err;
    }
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    // Neither reading nor adding a note changed a single byte of the damaged file.
    EXPECT_EQ(bad.readAll(), QByteArray(4096, 'z'));
    bad.close();
    QFile::remove(notesFile());

    // Before the first start there are no initials to file notes under.
    setSetting(QStringLiteral("UserID"), QString());
    const Result noUser = jotbox({"--new", "x"});
    EXPECT_EQ(noUser.code, 3);
    EXPECT_TRUE(noUser.err.contains(QLatin1String("no user initials"))) << noUser.err;
    // The refused note did not create a notes file.
    EXPECT_FALSE(QFile::exists(notesFile()));
}

TEST_F(ShellCommandsTest, TheDataFolderIsTheOneTheProgramUses)
{
    const QString chosen = path("chosen");
    QDir().mkpath(chosen);
    // A chosen folder makes both the new note and its notes file go there, not to the default data
    // folder.
    setSetting(QStringLiteral("DefaultDirectory"), chosen);
    ASSERT_EQ(jotbox({"--new", "in the chosen folder"}).code, 0);
    EXPECT_TRUE(QFile::exists(QDir(chosen).filePath(QStringLiteral("JOTBOX.TPS"))));
    EXPECT_FALSE(QFile::exists(notesFile()));

    // A chosen folder that has gone: the start falls back to the default
    // folder, and so do the commands.
    setSetting(QStringLiteral("DefaultDirectory"), path("gone"));
    // addNote writes into the default folder, so the list can only end with this note if the
    // commands fell back to it.
    addNote(QStringLiteral("TST"), 100, QStringLiteral("In the default folder"), "x");
    EXPECT_TRUE(jotbox({"--list"}).out.endsWith(QLatin1String("\tIn the default folder\n")));

    // While a move to a new folder waits for the next start, neither folder
    // is the one to use.
    setSetting(QStringLiteral("DefaultDirectoryCopy"), data());
    const Result waiting = jotbox({"--list"});
    EXPECT_EQ(waiting.code, 3);
    EXPECT_TRUE(waiting.err.contains(QLatin1String("moved"))) << waiting.err;
}

TEST_F(ShellCommandsTest, ALockedFileIsWaitedForThenRefused)
{
    const Fixture f = addFixture();
    const QString listed = jotbox({"--list"}).out;

    // Another connection writes: readers still see what was committed, a
    // second writer waits and gives up.
    std::shared_ptr<store::Database> holder;
    // The connection is opened on a thread of its own and kept alive through holder after that
    // thread ends.
    std::thread([&] {
        holder = store::Database::forThread(notesFile());
        ASSERT_EQ(holder->ensureOpen(false), 0);
        // BEGIN IMMEDIATE takes the write lock; the uncommitted delete of every note must stay
        // invisible to readers.
        ASSERT_EQ(holder->exec("BEGIN IMMEDIATE;"), 0);
        ASSERT_EQ(holder->exec("DELETE FROM \"STICKY\";"), 0);
    }).join();
    EXPECT_EQ(jotbox({"--list"}).out, listed);
    const Result added = jotbox({"--new", "waits"});
    EXPECT_EQ(added.code, 3);
    EXPECT_TRUE(added.out.isEmpty());
    EXPECT_TRUE(added.err.contains(QLatin1String("busy"))) << added.err;

    // Held for a commit: even readers are kept out.
    std::thread([&] { ASSERT_EQ(holder->exec("ROLLBACK; BEGIN EXCLUSIVE;"), 0); }).join();
    for (const auto& args : {QStringList{"--list"}, QStringList{"--find", "milk"},
                             QStringList{"--export", path("out")}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const Result r = run(args);
        EXPECT_EQ(r.code, 3);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains(QLatin1String("busy"))) << r.err;
    }
    std::thread([&] {
        ASSERT_EQ(holder->exec("ROLLBACK;"), 0);
        holder.reset();
    }).join();
    // The rollback undid the delete: all three of TST's notes are back and searchable.
    EXPECT_EQ(notesOf(QStringLiteral("TST")).size(), 3u);
    EXPECT_EQ(jotbox({"--find", "milk"}).out, f.shopping + "\n" + f.milkRun + "\n");
}

TEST_F(ShellCommandsTest, ANoteForARunningCopyWithoutADisplayIsStillAdded)
{
    // Points this process at the same runtime folder the child gets, so the lock below is the one
    // the child sees.
    pinwell::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", path("runtime").toUtf8());
    platform::InstanceLock running;
    // Holding the instance lock makes the child see a running copy it cannot reach without a
    // display.
    ASSERT_TRUE(running.acquire());
    const Result r = jotbox({"--new", "from ssh"});
    EXPECT_EQ(r.code, 0);
    // The note is still stored directly, and the child warns on stderr that it had no display.
    EXPECT_TRUE(r.err.contains(QLatin1String("no display"))) << r.err;
    ASSERT_EQ(notesOf(QStringLiteral("TST")).size(), 1u);
    EXPECT_EQ(r.out.trimmed(),
              NoteKey(notesOf(QStringLiteral("TST"))[0].ENTRYDATE,
                      notesOf(QStringLiteral("TST"))[0].ENTRYTIME, QStringLiteral("TST"))
                  .toString());
}

} // namespace
