/*
 * Checks the crash handler end to end: each case forks a child that installs it with a window
 * program and a reports folder, then faults for real through the test crash switch. The window
 * program is a shell script that leaves traces under seen/: its arguments, its parent, whether fd
 * 42 reached it, and a copy of the report. The parent reads those traces and the child's stderr
 * once the child has ended. Cases within one test share the fixture's temporary directory, so they
 * clear seen/ files or remove reports between runs.
 */
#include "core/CrashHandler.h"

#include "core/CrashReportFolder.h"
#include "core/CrashTestSwitch.h"
#include "support/QtPrint.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace pinwell;

namespace {

// Each case runs a child process that installs the handler and then faults
// for real. The handler's "window program" is a small script that records how
// it was started and copies the report before the handler removes it.
class CrashHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("reports")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("seen")));
        // The window exits 0 by default; the case that needs a failed window rewrites the script
        // with exit code 1.
        writeWindowScript(0);
    }

    QString reports() const { return dir.path() + QStringLiteral("/reports"); }
    QString seen(const char* name) const { return dir.path() + QStringLiteral("/seen/") + name; }
    QString script() const { return dir.path() + QStringLiteral("/window.sh"); }

    // Rewrites the script in place each time, so a later call changes the exit code for every
    // child started after it; seen/ must already exist because the script never creates it.
    void writeWindowScript(int exitCode)
    {
        QFile f(script());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // $2 is the report path, the first argument being --crash-report, and the copy outlives
        // the handler's removal of a shown report; /proc/$$/fd/42 exists only if the shell
        // inherited the child's fd 42, so fd42 reads open or closed.
        f.write("#!/bin/sh\n"
                "seen=\"$(dirname \"$0\")/seen\"\n"
                "printf '%s\\n' \"$@\" > \"$seen/args\"\n"
                "cp \"$2\" \"$seen/report\"\n"
                "if [ -e /proc/$$/fd/42 ]; then echo open; else echo closed; fi > \"$seen/fd42\"\n"
                "echo $PPID > \"$seen/parent\"\n"
                "exit " +
                QByteArray::number(exitCode) + "\n");
        f.close();
        // Owner execute is needed because the handler is handed this script's path as the program
        // to run.
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    static QByteArray read(const QString& path)
    {
        QFile f(path);
        // A missing or unreadable file yields an empty array, so a check against expected text
        // fails instead of the read.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // finished stays false when the child outlived the deadline and was killed; status is the raw
    // waitpid status, read with the W* macros.
    struct Outcome
    {
        pid_t pid = 0;
        int status = 0;
        bool finished = false;
    };

    // Forks a child that installs the handler and runs body. The child's
    // standard error goes to a file; it holds an ordinary file open on fd 42
    // to see that the window's process does not inherit it.
    template <typename Body> Outcome runChild(const QString& programPath, Body body)
    {
        const QByteArray errPath = QFile::encodeName(seen("stderr"));
        const QByteArray heldPath = QFile::encodeName(dir.path() + QStringLiteral("/held"));
        const pid_t pid = fork();
        if (pid == 0) {
            // In the child only, stderr is redirected to seen/stderr so the parent can search the
            // handler's output.
            const int err = open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(err, STDERR_FILENO);
            const int held = open(heldPath.constData(), O_WRONLY | O_CREAT, 0600);
            // fd 42 refers to an ordinary file, and the script's fd42 record shows whether it
            // reached the window.
            dup2(held, 42);
            // The crash switch acts only when this is 1, as the last test shows.
            setenv("PINWELL_TEST_HOOKS", "1", 1);
            // Exit 98 marks a failed install and 99 a body that returned without crashing; neither
            // can be mistaken for 128 plus a signal number.
            if (!installCrashHandler(programPath, reports()))
                _exit(98);
            body();
            _exit(99);
        }
        Outcome outcome;
        outcome.pid = pid;
        // Polls with WNOHANG every 10 ms instead of blocking, so a hung handler fails the test
        // after 30 seconds rather than stalling it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const pid_t ended = waitpid(pid, &outcome.status, WNOHANG);
            if (ended == pid) {
                outcome.finished = true;
                return outcome;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The hung child is killed and reaped so it leaves no zombie.
        kill(pid, SIGKILL);
        waitpid(pid, &outcome.status, 0);
        return outcome;
    }

    QTemporaryDir dir;
};

int modeOf(const QString& path)
{
    struct stat st
    {
    };
    // Masking with 07777 keeps the setuid, setgid and sticky bits, so a match with 0700 also
    // proves none is set; -1 means stat failed.
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

void crashWith(const char* kind)
{
    // The list is shaped like a command line, with the program name first.
    crashForTestIfAsked(
        {QStringLiteral("jotbox"), QStringLiteral("--test-crash=") + QString::fromLatin1(kind)});
}

TEST_F(CrashHandlerTest, RealFaultsAreReportedAndShownByAFreshProcess)
{
    // Each kind is paired with the signal it ends in and the fault name the report must give;
    // abort is reported as Unknown Exception, and a stack overflow is a SIGSEGV told apart only by
    // its name.
    const struct
    {
        const char* kind;
        int signo;
        const char* name;
    } cases[] = {
        {"segv", SIGSEGV, "Access Violation"},   {"fpe", SIGFPE, "Divided by Zero"},
        {"abort", SIGABRT, "Unknown Exception"}, {"stack", SIGSEGV, "Stack Overflow Exception"},
        {"ill", SIGILL, "Illegal Instruction"},  {"trap", SIGTRAP, "Breakpoint Exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Stale files from the previous case would let a case pass even if its window never ran.
        for (const char* name : {"args", "parent", "fd42", "report", "stderr"})
            QFile::remove(seen(name));
        const Outcome outcome = runChild(script(), [&c] {
            // These values must show up in the report's second line; the event 0x501 prints in
            // decimal as 1281.
            crashContext().field.store(17);
            crashContext().lastField.store(16);
            crashContext().event.store(0x501);
            crashContext().lastKey.store(65);
            crashContext().accepted.store(15);
            crashWith(c.kind);
        });
        ASSERT_TRUE(outcome.finished) << "the crashed process did not end";
        ASSERT_TRUE(WIFEXITED(outcome.status));
        // The handler ends the process with exit code 128 plus the signal number instead of dying
        // by the signal, so a SIGSEGV case expects 128 + 11 = 139 on Linux.
        EXPECT_EQ(WEXITSTATUS(outcome.status), 128 + c.signo);

        EXPECT_EQ(read(seen("args")), "--crash-report\n" + QFile::encodeName(reports()) +
                                          "/pinwell-crash-" + QByteArray::number(outcome.pid) +
                                          ".txt\n");
        // The window's parent is the crashed process, so that process was still alive while the
        // window ran.
        EXPECT_EQ(read(seen("parent")).trimmed(), QByteArray::number(outcome.pid))
            << "the crashed process must wait for the window";
        EXPECT_EQ(read(seen("fd42")), "closed\n");

        const QByteArray report = read(seen("report"));
        EXPECT_LE(report.size(), 2047);
        EXPECT_EQ(report.count('\n'), report.count("\r\n")) << "every line break is CR LF";

        // %4 is a run of upper-case hex digits, twice the pointer size long, used for the address
        // and every register; Qt's version string is escaped because it contains dots.
        const QString text = QString::fromUtf8(report);
        // The main thread's id is the process id.
        const QRegularExpression shape(
            QStringLiteral("^Pinwell\r\n\r\n"
                           "%1 at Address: (?<addr>%4) on Thread %2\r\n"
                           "Field: 17  Lastfield: 16  Event: 1281  Keycode: 65  Accepted: 15\r\n"
                           "\r\n"
                           "[^\r\n]+, Linux [^\r\n]+\r\n"
                           "Lib Version: Qt %3  Exe Version: unknown\r\n"
                           "\r\n"
                           "Registers:"
                           "\r\nEAX=%4   EBX=%4   ECX=%4   EDX=%4"
                           "\r\nESI=%4   EDI=%4   EBP=%4   ESP=(?<sp>%4)"
                           "\r\nEIP=(?<ip>%4)   FLG=%4$")
                .arg(QString::fromLatin1(c.name), QString::number(outcome.pid),
                     QRegularExpression::escape(QString::fromLatin1(qVersion())),
                     // Full register width: 16 digits on a 64-bit processor.
                     QStringLiteral("[0-9A-F]{%1}").arg(sizeof(void*) * 2)));
        const QRegularExpressionMatch match = shape.match(text);
        ASSERT_TRUE(match.hasMatch()) << report.toStdString();
        EXPECT_EQ(match.captured(QStringLiteral("addr")), match.captured(QStringLiteral("ip")))
            << "the address is the faulting instruction";
        EXPECT_NE(match.captured(QStringLiteral("sp")).toULongLong(nullptr, 16), 0u);

        EXPECT_FALSE(QDir(reports()).entryList(QDir::Files).size()) << "a shown report is removed";
        EXPECT_TRUE(read(seen("stderr")).contains(c.name)) << "the report also goes to stderr";
    }
}

TEST_F(CrashHandlerTest, StackOverflowOnAnArmedWorkerThreadNamesThatThread)
{
    const QString tidFile = seen("tid");
    const Outcome outcome = runChild(script(), [&tidFile] {
        // The worker arms its own crash stack before writing its id and overflowing; exit 97 means
        // arming failed.
        std::thread worker([&tidFile] {
            if (!armCrashStackForThisThread())
                _exit(97);
            QFile f(tidFile);
            if (f.open(QIODevice::WriteOnly))
                f.write(QByteArray::number(static_cast<long>(syscall(SYS_gettid))));
            f.close();
            crashWith("stack");
        });
        worker.join();
    });
    ASSERT_TRUE(outcome.finished);
    ASSERT_TRUE(WIFEXITED(outcome.status));
    EXPECT_EQ(WEXITSTATUS(outcome.status), 128 + SIGSEGV);
    const QByteArray tid = read(tidFile);
    ASSERT_FALSE(tid.isEmpty());
    // A worker's id differs from the process id, so this rules out a report naming the main
    // thread.
    EXPECT_NE(tid, QByteArray::number(outcome.pid));
    EXPECT_TRUE(read(seen("report")).contains("\r\nStack Overflow Exception at Address: "))
        << read(seen("report")).toStdString();
    EXPECT_TRUE(read(seen("report")).contains(" on Thread " + tid + "\r\n"));
}

TEST_F(CrashHandlerTest, ReportIsKeptAndNamedWhenTheWindowCannotBeShown)
{
    const struct
    {
        const char* what;
        bool missingProgram;
    } cases[] = {{"window process failed", false}, {"no such program", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases use a window that exits 1; in the missing-program case the script is never
        // run at all.
        writeWindowScript(1);
        const QString program =
            c.missingProgram ? dir.path() + QStringLiteral("/no-such-program") : script();
        const Outcome outcome = runChild(program, [] { crashWith("segv"); });
        ASSERT_TRUE(outcome.finished);
        ASSERT_TRUE(WIFEXITED(outcome.status));
        EXPECT_EQ(WEXITSTATUS(outcome.status), 128 + SIGSEGV);

        const QString kept = reports() + QStringLiteral("/pinwell-crash-") +
                             QString::number(outcome.pid) + QStringLiteral(".txt");
        EXPECT_TRUE(read(kept).startsWith("Pinwell\r\n\r\nAccess Violation at Address: "));
        EXPECT_TRUE(read(seen("stderr")).contains("the report is in " + QFile::encodeName(kept)))
            << read(seen("stderr")).toStdString();
        QFile::remove(kept);
    }
}

TEST_F(CrashHandlerTest, ReportsStayInTheReportFolderAndTheWindowIsToldWhere)
{
    const struct
    {
        const char* what;
        const char* folder; // below the test's directory
        bool kept;
    } cases[] = {
        {"folder made at the crash", "data/crash", true},
        {"folder there already", "data/crash", true},
        {"folder cannot be made (no data directory)", "gone/crash", false},
    };
    // Only data/ is made: the handler creates data/crash in the first case and finds it in the
    // second, while gone/ never exists, so that folder cannot be made.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("data")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"args", "report", "stderr"})
            QFile::remove(seen(name));
        const QString folder = dir.path() + QLatin1Char('/') + QLatin1String(c.folder);
        // One second of slack, since the file name holds only whole seconds.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const Outcome outcome = runChild(script(), [&folder] {
            umask(0); // the report's mode must not depend on the umask
            setCrashReportFolder(folder);
            crashContext().setWindowText("NoteWindow > textBox");
            crashWith("segv");
        });
        ASSERT_TRUE(outcome.finished);
        ASSERT_TRUE(WIFEXITED(outcome.status));
        EXPECT_EQ(WEXITSTATUS(outcome.status), 128 + SIGSEGV);

        // The script's final newline leaves an empty last element, hence the trailing "" in both
        // expected lists.
        const QList<QByteArray> args = read(seen("args")).split('\n');
        ASSERT_GE(args.size(), 3);
        const QString path = QFile::decodeName(args.at(1));
        // This child never sets the crash context counters, so each reads 0, and the window text
        // is appended to the same line.
        EXPECT_TRUE(read(seen("report"))
                        .contains("Field: 0  Lastfield: 0  Event: 0  Keycode: 0  Accepted: 0  "
                                  "Window: NoteWindow > "
                                  "textBox\r\n"));
        // When the folder cannot be made, the report lands in the reports folder, the window gets
        // no --kept, and the file is removed after the window.
        if (!c.kept) {
            EXPECT_EQ(args, (QList<QByteArray>{"--crash-report", QFile::encodeName(path), ""}));
            EXPECT_TRUE(path.startsWith(reports()));
            EXPECT_FALSE(QFile::exists(path))
                << "a report outside the folder is removed once shown";
            continue;
        }
        EXPECT_EQ(args,
                  (QList<QByteArray>{"--crash-report", QFile::encodeName(path), "--kept", ""}));
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
        ASSERT_TRUE(QFile::exists(path)) << "a kept report stays after the window";
        EXPECT_EQ(read(path), read(seen("report")));
        // Both modes hold even though the child set umask 0.
        EXPECT_EQ(modeOf(folder), 0700);
        EXPECT_EQ(modeOf(path), 0600);
        // pinwell-crash-YYYYMMDD-HHMMSS-PID.txt, the time of the crash in UTC.
        const QString name = QFileInfo(path).fileName();
        const QString suffix = QStringLiteral("-%1.txt").arg(outcome.pid);
        ASSERT_TRUE(name.startsWith(QLatin1String("pinwell-crash-")) && name.endsWith(suffix))
            << name;
        // The prefix pinwell-crash- is 14 characters and the stamp yyyyMMdd-HHmmss is 15.
        QDateTime at = QDateTime::fromString(name.mid(14, 15), QStringLiteral("yyyyMMdd-HHmmss"));
        at.setTimeSpec(Qt::UTC);
        ASSERT_TRUE(at.isValid()) << name;
        EXPECT_GE(at, before);
        EXPECT_LE(at, QDateTime::currentDateTimeUtc().addSecs(1));
        EXPECT_TRUE(
            read(seen("stderr")).contains("the report is kept in " + QFile::encodeName(path)));
    }
    EXPECT_EQ(keptCrashReports(dir.path() + QStringLiteral("/data/crash")).size(), 2);
}

TEST_F(CrashHandlerTest, TerminationRequestsAndAbsentTestHooksAreLeftAlone)
{
    // SIGTERM is the shutdown route: no report, no window, the default action.
    Outcome outcome = runChild(script(), [] { raise(SIGTERM); });
    ASSERT_TRUE(outcome.finished);
    ASSERT_TRUE(WIFSIGNALED(outcome.status));
    // The child died by SIGTERM itself, not by the 128-plus exit used for faults.
    EXPECT_EQ(WTERMSIG(outcome.status), SIGTERM);
    EXPECT_FALSE(QFile::exists(seen("args")));

    // Without PINWELL_TEST_HOOKS=1, or with an unknown kind, the switch does nothing.
    outcome = runChild(script(), [] {
        // With the variable at 0 the segv request is ignored, and an unknown kind is ignored even
        // with it at 1.
        setenv("PINWELL_TEST_HOOKS", "0", 1);
        crashWith("segv");
        setenv("PINWELL_TEST_HOOKS", "1", 1);
        crashWith("nothing");
    });
    ASSERT_TRUE(outcome.finished);
    ASSERT_TRUE(WIFEXITED(outcome.status));
    // 99 is runChild's exit for a body that returned, so neither request crashed.
    EXPECT_EQ(WEXITSTATUS(outcome.status), 99);
    EXPECT_FALSE(QFile::exists(seen("args")));
}

} // namespace
