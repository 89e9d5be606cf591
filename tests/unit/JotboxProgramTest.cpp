// The real jotbox program, offscreen with a private home: it starts, refuses a
// second copy, and ends cleanly on SIGTERM with a roll-back copy.
#include "converter/OldSticky.h"
#include "core/Tables.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Database.h"
#include "support/QtPrint.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace pinwell;

namespace {

// Runs the built jotbox binary as a child process in a private home made of temporary folders,
// with helpers to start it, wait for its running line, end it with a signal and check a database
// file.
class JotboxProgramTest : public ::testing::Test
{
protected:
    QTemporaryDir home;
    // config, data and runtime are the folders start() passes as XDG_CONFIG_HOME, as the Pinwell
    // folder under XDG_DATA_HOME, and as XDG_RUNTIME_DIR.
    QString config() const { return QDir(home.path()).filePath(QStringLiteral("config")); }
    QString data() const { return QDir(home.path()).filePath(QStringLiteral("data/Pinwell")); }
    QString runtime() const { return QDir(home.path()).filePath(QStringLiteral("runtime")); }

    void SetUp() override
    {
        for (const QString& d : {config(), data(), runtime()})
            QDir().mkpath(d);
        // The runtime folder gets owner-only access, 0700, the mode the XDG base directory rules
        // require of XDG_RUNTIME_DIR.
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
        // Initials are set before every start, so the program does not take the first-run path
        // that ends for want of them; the first-run test clears them again.
        settings().write(QString(), QStringLiteral("UserID"), QStringLiteral("TST"));
    }
    // Opens the settings file under config() that the program reads and writes, so the tests can
    // see what it stored.
    platform::SettingsStore settings() const
    {
        return platform::SettingsStore(
            QDir(config()).filePath(QStringLiteral("Hollin/Pinwell.conf")));
    }

    std::unique_ptr<QProcess> start(const QStringList& args = {})
    {
        auto p = std::make_unique<QProcess>();
        // The system environment is kept and only the folders, the offscreen platform and the
        // test-hook switch are changed, pointing the child at the private folders.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        env.insert(QStringLiteral("XDG_DATA_HOME"),
                   QDir(home.path()).filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Enables options such as --test-crash; without it the program calls them unknown, as the
        // command-line test shows.
        env.insert(QStringLiteral("PINWELL_TEST_HOOKS"), QStringLiteral("1"));
        p->setProcessEnvironment(env);
        // PINWELL_BUILD_DIR is a string-literal macro joined with "/jotbox" at compile time.
        p->start(QStringLiteral(PINWELL_BUILD_DIR "/jotbox"), args);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    // Waits until the program says it runs (or ends); returns what it wrote.
    static QString waitForRunning(QProcess& p)
    {
        // Polls in 200 ms slices for at most 30 s and stops early once the line appears or the
        // process is no longer running, so a program that exits returns what it said instead of
        // blocking the test.
        QString err;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000 && !err.contains(QLatin1String("jotbox: running")) &&
               p.state() == QProcess::Running) {
            p.waitForReadyRead(200);
            err += QString::fromUtf8(p.readAllStandardError());
        }
        return err;
    }
    // Only a normal exit with code 0 counts; a process the signal kills outright reports CrashExit
    // and fails.
    static bool endWithTerm(QProcess& p, int signal = SIGTERM)
    {
        ::kill(pid_t(p.processId()), signal);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }
    // rc starts at -1 so a check that never ran cannot read as 0; the database is opened on a
    // separate thread, which is joined before rc is read.
    int integrity(const QString& file)
    {
        int rc = -1;
        std::thread([&] { rc = store::Database::forThread(file)->checkIntegrity(); }).join();
        return rc;
    }
};

} // namespace

TEST_F(JotboxProgramTest, RunsRefusesASecondCopyAndEndsCleanlyOnTerm)
{
    auto first = start();
    ASSERT_TRUE(waitForRunning(*first).contains(QLatin1String("jotbox: running")));

    // The second copy is expected to end by itself with its refusal while the first keeps running.
    auto second = start();
    ASSERT_TRUE(second->waitForFinished(30000));
    const QString said = QString::fromUtf8(second->readAllStandardError());
    EXPECT_TRUE(said.contains(QLatin1String("GeneralError: Pinwell | Pinwell Already Running")))
        << said;
    EXPECT_EQ(first->state(), QProcess::Running);

    // After the clean end the notes file and the first roll-back copy, JOTBOX.001, must both pass
    // the integrity check, and no second copy may exist yet.
    ASSERT_TRUE(endWithTerm(*first));
    const QString notes = QDir(data()).filePath(QStringLiteral("JOTBOX.TPS"));
    EXPECT_EQ(integrity(notes), 0);
    EXPECT_EQ(integrity(QDir(data()).filePath(QStringLiteral("JOTBOX.001"))), 0);
    EXPECT_FALSE(QFile::exists(QDir(data()).filePath(QStringLiteral("JOTBOX.002"))));
    EXPECT_EQ(settings().read(QString(), QStringLiteral("FTPRollBack")), QStringLiteral("1"));

    // The terminal going away (SIGHUP) ends it the same careful way.
    auto again = start();
    ASSERT_TRUE(waitForRunning(*again).contains(QLatin1String("jotbox: running")));
    ASSERT_TRUE(endWithTerm(*again, SIGHUP));
    // The second clean end adds the next numbered copy, JOTBOX.002.
    EXPECT_EQ(integrity(QDir(data()).filePath(QStringLiteral("JOTBOX.002"))), 0);
}

TEST_F(JotboxProgramTest, FirstRunWithoutInitialsEndsWithItsMessage)
{
    // Empty initials make the run end with a GeneralError before it ever reports running.
    settings().write(QString(), QStringLiteral("UserID"), QString());
    auto p = start();
    ASSERT_TRUE(p->waitForFinished(30000));
    const QString said = QString::fromUtf8(p->readAllStandardError());
    EXPECT_TRUE(said.contains(QLatin1String("GeneralError: ")) &&
                !said.contains(QLatin1String("jotbox: running")))
        << said;
    // Flag3 is still written with "Current Task" on this run that ends early.
    EXPECT_EQ(settings().read(QString(), QStringLiteral("Flag3")), QStringLiteral("Current Task"));
}

TEST_F(JotboxProgramTest, ACrashShowsTheReportWindowWhichClosesItself)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home.path()).filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PINWELL_TEST_HOOKS"), QStringLiteral("1"));
    // Set to 2 so the report window, which closes itself, is gone well within the 60 s wait.
    env.insert(QStringLiteral("PINWELL_CRASH_TICK_MS"), QStringLiteral("2"));
    p->setProcessEnvironment(env);
    // --test-crash=segv is accepted only because PINWELL_TEST_HOOKS is set.
    p->start(QStringLiteral(PINWELL_BUILD_DIR "/jotbox"), {QStringLiteral("--test-crash=segv")});
    ASSERT_TRUE(p->waitForFinished(60000));
    // 128 plus the signal number is the usual exit code for a process ended by that signal, here
    // SIGSEGV.
    EXPECT_EQ(p->exitCode(), 128 + SIGSEGV);
    const QString said = QString::fromUtf8(p->readAllStandardError());
    EXPECT_TRUE(said.contains(QLatin1String("Access Violation at Address: "))) << said;
    EXPECT_TRUE(said.contains(QLatin1String("Registers:"))) << said;
    // No temporary report is left behind in the runtime folder.
    EXPECT_TRUE(QDir(runtime()).entryList({QStringLiteral("pinwell-crash-*")}).isEmpty());
    // The report stays in the data directory's crash folder, the user's alone.
    const QString folder = QDir(data()).filePath(QStringLiteral("crash"));
    const QStringList kept = QDir(folder).entryList({QStringLiteral("pinwell-crash-*.txt")});
    ASSERT_EQ(kept.size(), 1);
    const QString report = QDir(folder).filePath(kept.first());
    EXPECT_TRUE(said.contains(QLatin1String("the report is kept in ") + report)) << said;
    // Clearing 0x0F00 drops QFileDevice's ReadUser, WriteUser and ExeUser flags, so only owner,
    // group and other bits are compared: the folder must be 0700 and the report 0600.
    EXPECT_EQ(QFileInfo(folder).permissions() & ~QFileDevice::Permissions(0x0F00),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(QFileInfo(report).permissions() & ~QFileDevice::Permissions(0x0F00),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The report starts with the program name and a blank line, in CRLF endings.
    EXPECT_TRUE(file.readAll().startsWith("Pinwell\r\n\r\nAccess Violation at Address: "));
}

TEST_F(JotboxProgramTest, AnOlderNotesFileIsConvertedBeforeTheProgramRuns)
{
    // The old-layout file is built on a thread that is joined before the program starts, so the
    // program finds it complete.
    std::thread([&] {
        OldStickyTable old(data());
        ASSERT_EQ(old.open(), 0);
        for (int i = 1; i <= 3; ++i) {
            old.clear();
            old.rec.ENTRYPER = QStringLiteral("TST");
            // ENTRYDATE 78001 to 78003 and ENTRYTIME 100 to 300 make the three records distinct.
            old.rec.ENTRYDATE = 78000 + i;
            old.rec.ENTRYTIME = 100 * i;
            old.rec.TITLEBAR = QStringLiteral("Old note %1").arg(i);
            old.rec.NOTETEXT = "kept text " + QByteArray::number(i);
            ASSERT_EQ(old.add(), 0);
        }
    }).join();

    auto p = start();
    ASSERT_TRUE(waitForRunning(*p).contains(QLatin1String("jotbox: running")));
    ASSERT_TRUE(endWithTerm(*p));

    std::thread([&] {
        StickyTable notes(data());
        ASSERT_EQ(notes.open(), 0); // the current layout now
        QStringList seen;
        // setPhysical followed by next walks the records in file order, so the titles must come
        // back in the order they were added.
        EXPECT_EQ(notes.setPhysical(), 0);
        while (notes.next() == 0) {
            seen << notes.rec.TITLEBAR + QLatin1Char('/') + QString::fromUtf8(notes.rec.NOTETEXT);
            // The conversion gives each note a CHANGEDATE equal to its ENTRYDATE.
            EXPECT_EQ(notes.rec.CHANGEDATE, notes.rec.ENTRYDATE);
        }
        EXPECT_EQ(seen, (QStringList{QStringLiteral("Old note 1/kept text 1"),
                                     QStringLiteral("Old note 2/kept text 2"),
                                     QStringLiteral("Old note 3/kept text 3")}));
    }).join();
}

TEST_F(JotboxProgramTest, ANoteArgumentShowsJustThatNoteEvenBesideARunningCopy)
{
    std::thread([&] {
        StickyTable notes(data());
        ASSERT_EQ(notes.open(), 0);
        notes.rec.ENTRYPER = QStringLiteral("TST");
        notes.rec.ENTRYDATE = 79000;
        notes.rec.ENTRYTIME = 42;
        // The text holds raw bytes, which the check below expects back unchanged after the program
        // has shown and saved the note.
        notes.rec.NOTETEXT = "hello \xC3\xA9\xFC\xFBMain\xFD";
        ASSERT_EQ(notes.add(), 0);
    }).join();

    auto running = start();
    ASSERT_TRUE(waitForRunning(*running).contains(QLatin1String("jotbox: running")));

    // The key is ENTRYDATE in seven digits, ENTRYTIME in seven digits, then ENTRYPER: 79000, 42
    // and TST give 0079000, 0000042 and TST.
    auto note = start({QStringLiteral("00790000000042TST")});
    QString said;
    QElapsedTimer t;
    t.start();
    // The same polling as waitForRunning, but for the line that reports the note as shown.
    while (!said.contains(QLatin1String("jotbox: note shown")) && t.elapsed() < 30000 &&
           note->state() == QProcess::Running) {
        note->waitForReadyRead(200);
        said += QString::fromUtf8(note->readAllStandardError());
    }
    ASSERT_TRUE(said.contains(QLatin1String("jotbox: note shown 00790000000042TST"))) << said;
    // A note argument does not run into the single-copy refusal.
    EXPECT_FALSE(said.contains(QLatin1String("Already Running")));
    ASSERT_TRUE(endWithTerm(*note));
    ASSERT_TRUE(endWithTerm(*running));

    std::thread([&] {
        StickyTable notes(data());
        ASSERT_EQ(notes.open(), 0);
        notes.rec.ENTRYPER = QStringLiteral("TST");
        notes.rec.ENTRYDATE = 79000;
        notes.rec.ENTRYTIME = 42;
        // The lookup by ENTRY_KEY uses the same three fields the key argument is made of.
        ASSERT_EQ(notes.get(Sticky::ENTRY_KEY), 0);
        EXPECT_EQ(notes.rec.NOTETEXT, QByteArray("hello \xC3\xA9\xFC\xFBMain\xFD"));
        EXPECT_EQ(notes.rec.FILENAME.size(), 153); // saved on the way out: place and mark
        EXPECT_EQ(notes.rec.FILENAME.right(1), QStringLiteral("Y"));
    }).join();
}

TEST_F(JotboxProgramTest, TheCommandLineTakesOnlyNoteKeysAndItsSwitches)
{
    const struct
    {
        QStringList args;
        int exitCode;
        const char* said; // on standard output for --help, else on standard error
    } cases[] = {
        {{QStringLiteral("--help")}, 0, "Usage: jotbox [/USELOADICON] [NOTEKEY[CASCADE]]"},
        {{QStringLiteral("/USELOADICON"), QStringLiteral("--help")}, 0, "NOTEKEY"},
        {{QStringLiteral("hello")}, 2, "jotbox: \"hello\" is not a note key"},
        {{QStringLiteral("00790000000042")}, 2, "\"00790000000042\" is not a note key"},
        {{QStringLiteral("0079000000004TST")}, 2, "is not a note key"},      // 13 digits
        {{QStringLiteral("99999990000042TST")}, 2, "is not a note key"},     // after the last day
        {{QStringLiteral("00000030000042TST")}, 2, "is not a note key"},     // before the first day
        {{QStringLiteral("00790009999999TST")}, 2, "is not a note key"},     // no such time
        {{QStringLiteral("00790000000042TST1234")}, 2, "is not a note key"}, // cascade of four
        {{QStringLiteral("00790000000042TST"), QStringLiteral("x")}, 2, "is not a note key"},
        {{QStringLiteral("--verbose")}, 2, "jotbox: unknown option \"--verbose\""},
        {{QStringLiteral("/NOTRAY")}, 2, "jotbox: unknown option \"/NOTRAY\""},
        {{QStringLiteral("--test-crash=none")}, 2, "unknown option"}, // test hooks off
    };
    // Each case starts a fresh process; only the test-crash case needs a different environment.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        auto p = start(c.args);
        // start() always sets the hooks, so this case kills that process and starts the same
        // arguments again with PINWELL_TEST_HOOKS removed.
        if (c.args.first().startsWith(QLatin1String("--test-crash"))) {
            // The same program without its test hooks.
            p->kill();
            p->waitForFinished();
            QProcessEnvironment env = p->processEnvironment();
            env.remove(QStringLiteral("PINWELL_TEST_HOOKS"));
            p->setProcessEnvironment(env);
            p->start(QStringLiteral(PINWELL_BUILD_DIR "/jotbox"), c.args);
        }
        ASSERT_TRUE(p->waitForFinished(30000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        // Usage ends with 0 and every refusal with 2.
        EXPECT_EQ(p->exitCode(), c.exitCode);
        const QString out = QString::fromLocal8Bit(p->readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p->readAllStandardError());
        // Help goes to standard output, every refusal to standard error.
        EXPECT_TRUE((c.exitCode == 0 ? out : err).contains(QString::fromUtf8(c.said)))
            << "out: " << out.toStdString() << "\nerr: " << err.toStdString();
        // No case may reach the running state.
        EXPECT_FALSE(err.contains(QLatin1String("jotbox: running"))) << err.toStdString();
    }
    // Refused before anything was started: no notes file, no instance lock taken.
    EXPECT_FALSE(QFile::exists(QDir(data()).filePath(QStringLiteral("JOTBOX.TPS"))));
}

TEST_F(JotboxProgramTest, UsageAndRefusalNeedNoDisplay)
{
    // A usage request and a refused argument are each run with no display and the xcb platform
    // forced, so the expected exit codes show that argument handling finishes before any display
    // is needed.
    for (const auto& [arg, code] :
         {std::pair{QStringLiteral("--help"), 0}, std::pair{QStringLiteral("not-a-key"), 2}}) {
        SCOPED_TRACE(arg.toStdString());
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(PINWELL_BUILD_DIR "/jotbox"), {arg});
        ASSERT_TRUE(p->waitForFinished(30000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), code) << p->readAllStandardError().toStdString();
    }
}

TEST_F(JotboxProgramTest, TheTraySwitchStillStartsTheProgram)
{
    // The switch is matched without regard to letter case.
    auto p = start({QStringLiteral("/uselOADicon")});
    ASSERT_TRUE(waitForRunning(*p).contains(QLatin1String("jotbox: running")));
    ASSERT_TRUE(endWithTerm(*p));
}

// A start that cannot use its notes file ends with a word and a non-zero
// exit code, and leaves the file as it was.
TEST_F(JotboxProgramTest, AStartThatCannotUseItsNotesFileSaysWhyAndEnds)
{
    const QString notes = QDir(data()).filePath(QStringLiteral("JOTBOX.TPS"));
    struct Case
    {
        const char* name;
        // The converter case builds an old-layout file; the other builds a current file and then
        // takes away all access to it.
        bool olderLayout; // else a current file nobody may read
        QStringList env;
        QString said;
    };
    // The expected texts hold "\\n", so the message's line breaks appear on standard error as a
    // backslash followed by n.
    const std::vector<Case> cases = {
        {"notes file nobody may read",
         false,
         {},
         QStringLiteral("GeneralError: Notes File Unreadable | Permission denied | Pinwell cannot "
                        "read its notes file and ends. The file has not been changed or "
                        "moved.\\n\\nFile: ") +
             notes + QStringLiteral("\\nReason: Permission denied")},
        {"older notes file the converter fails on",
         true,
         {QStringLiteral("PINWELL_CVT_FAIL_AFTER=1")},
         QStringLiteral("GeneralError: Notes File Not Converted | jotboxcvt ended with exit code "
                        "1: Error: File system error | The notes file still has the layout of an "
                        "older version after the converter ran, so Pinwell cannot use it and "
                        "ends. Nothing in the file was changed.\\n\\nFile: ") +
             notes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no notes file, so the file it builds is the only one there.
        QFile::remove(notes);
        std::thread([&] {
            if (c.olderLayout) {
                OldStickyTable old(data());
                ASSERT_EQ(old.open(), 0);
                for (int i = 1; i <= 3; ++i) {
                    old.clear();
                    old.rec.ENTRYPER = QStringLiteral("TST");
                    old.rec.ENTRYDATE = 78000 + i;
                    ASSERT_EQ(old.add(), 0);
                }
            } else {
                StickyTable current(data());
                ASSERT_EQ(current.open(), 0);
                current.rec.ENTRYPER = QStringLiteral("TST");
                ASSERT_EQ(current.add(), 0);
            }
        }).join();
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The file's bytes are kept to show afterwards that the failed start changed nothing.
        const QByteArray before = f.readAll();
        f.close();

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Unlike start(), HOME is also pointed at the private home.
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        env.insert(QStringLiteral("XDG_DATA_HOME"),
                   QDir(home.path()).filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PINWELL_TEST_HOOKS"), QStringLiteral("1"));
        // Each extra variable is split at its first '='; PINWELL_CVT_FAIL_AFTER=1 is what the
        // expected message ties to the converter ending with exit code 1.
        for (const QString& kv : c.env)
            env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        p.setProcessEnvironment(env);
        const QString jotbox = QStringLiteral(PINWELL_BUILD_DIR "/jotbox");
        if (c.olderLayout) {
            p.start(jotbox, {});
        } else {
            // A mode of 0 only stops a process without the privilege to ignore file modes, so the
            // program is started through the command unprivilegedCommand builds; when none can be
            // built the test is skipped with its reason.
            const auto command = pinwell::testing::unprivilegedCommand(home.path(), jotbox, {});
            if (command.program.isEmpty())
                GTEST_SKIP() << "cannot make a file unreadable here: "
                             << command.reason.toStdString();
            // The mode is cleared only after the file's bytes have been read.
            ASSERT_EQ(::chmod(QFile::encodeName(notes).constData(), 0), 0);
            p.start(command.program, command.arguments);
        }
        ASSERT_TRUE(p.waitForFinished(60000));
        ::chmod(QFile::encodeName(notes).constData(), 0600);
        const QString said = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        // Exit code 3 marks a start that cannot use its notes file, apart from the 2 of a refused
        // argument.
        EXPECT_EQ(p.exitCode(), 3) << said;
        EXPECT_TRUE(said.contains(c.said)) << said;
        EXPECT_FALSE(said.contains(QLatin1String("jotbox: running"))) << said;
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        f.close();
        // No JOTBOX-damaged-* copy may appear, in line with the message that the file was not
        // moved.
        EXPECT_TRUE(QDir(data()).entryList({QStringLiteral("JOTBOX-damaged-*")}).isEmpty());
    }
}
