// A note whose disk fails under it: full (a tmpfs filled to the brim) or
// read-only (a bind mount made read-only), in the program proper and in a
// process that shows just that note, then closed by its close box or ended by
// SIGTERM or SIGHUP. Whatever was typed is in a readable rescue file after,
// and the process has ended.
//
// The mounts live in a mount namespace of the program's own (unshare), so
// they vanish with it; they need root, and the cases are skipped without.
#include "DesktopHelpers.h"
#include "support/QtPrint.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pinwell;
using namespace pinwell::desktop;

namespace {

enum class Process { Main, NoteOnly };
enum class Disk { Full, ReadOnly };
enum class Ending { CloseBox, Term, Hup };

struct Case
{
    Process process;
    Disk disk;
    Ending ending;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    const Case& c = info.param;
    std::string name = c.process == Process::Main ? "MainProcess" : "NoteOnlyProcess";
    name += c.disk == Disk::Full ? "FullDisk" : "ReadOnlyDisk";
    name += c.ending == Ending::CloseBox ? "CloseBox"
            : c.ending == Ending::Term   ? "Sigterm"
                                         : "Sighup";
    return name;
}

// Empty when the program can be run in a mount namespace of its own.
QString mountsUnavailable()
{
    if (::geteuid() != 0)
        return QStringLiteral("full and read-only data folders are mounts, which need root");
    int rc = -1;
    run(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("true")}, &rc);
    return rc == 0 ? QString() : QStringLiteral("unshare --mount is not allowed here");
}

QString shellQuoted(const QString& s)
{
    QString q = s;
    q.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class RescueDesktopTest : public ::testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(RescueDesktopTest, TheTypedTextIsInAReadableFileAfterwards)
{
    const Case c = GetParam();
    if (const QString why = mountsUnavailable(); !why.isEmpty())
        GTEST_SKIP() << qPrintable(why);

    JotboxRun jotbox;
    const QString title = QStringLiteral("Rescue me");
    // Opened at the start of the program proper, or by its key alone.
    const QString key =
        jotbox.addNote(title, "kept before \xC3\xBC", c.process == Process::Main ? 2 : 0);
    ASSERT_FALSE(key.isEmpty());
    const QString data = jotbox.dataDirectory();
    const QString state = QDir(jotbox.homeDirectory()).filePath(QStringLiteral("state"));
    jotbox.setEnvironment(QStringLiteral("XDG_STATE_HOME"), state);

    // The data folder becomes a mount point inside the program's namespace:
    // a small tmpfs holding a copy of the notes, or the folder bound onto
    // itself read-only.
    const QString tmpfs = QDir(jotbox.homeDirectory()).filePath(QStringLiteral("tmpfs"));
    ASSERT_TRUE(QDir().mkpath(tmpfs));
    const QString script =
        c.disk == Disk::Full
            ? QStringLiteral("mount -t tmpfs -o size=4m,mode=0700 tmpfs %1 && cp -a %2/. %1/ && "
                             "mount --bind %1 %2 && exec \"$@\"")
                  .arg(shellQuoted(tmpfs), shellQuoted(data))
            : QStringLiteral("mount --bind %1 %1 && mount -o remount,ro,bind %1 && exec \"$@\"")
                  .arg(shellQuoted(data));
    jotbox.setLauncher({QStringLiteral("unshare"), QStringLiteral("--mount"),
                        QStringLiteral("--propagation"), QStringLiteral("private"),
                        QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh")});
    ASSERT_TRUE(jotbox.start(c.process == Process::Main ? QStringList{} : QStringList{key}));
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: note shown ") + key, 30000))
        << jotbox.output();

    QString window;
    ASSERT_TRUE(waitUntil([&] {
        window = visibleWindows(title).value(0);
        return !window.isEmpty();
    }));
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    const QString typed = QStringLiteral("typed as the disk failed");
    run(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), typed});
    QThread::msleep(300);

    // A full disk fails under the open note, seen from inside its namespace.
    // (A mount cannot be made read-only while a file on it is open for
    // writing, so that one is read-only from the start: the note reads, and
    // no save can be written.)
    if (c.disk == Disk::Full) {
        int rc = -1;
        const QString said =
            run(QStringLiteral("nsenter"),
                {QStringLiteral("--target"), QString::number(jotbox.processId()),
                 QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                 // Only ever the small tmpfs: never the disk the test runs on.
                 QStringLiteral("test \"$(stat -f -c %T %1)\" = tmpfs || exit 3; "
                                "dd if=/dev/zero of=%1/filler bs=4k 2>/dev/null; test -s %1/filler")
                     .arg(shellQuoted(data))},
                &rc);
        ASSERT_EQ(rc, 0) << "could not fill the disk: " << qPrintable(said);
    }

    const QString rescueDir = QDir(state).filePath(QStringLiteral("Pinwell"));
    auto rescued = [&] {
        return QDir(rescueDir).entryInfoList(
            {QStringLiteral("Unsaved note ") + key + QLatin1Char('*')}, QDir::Files);
    };
    switch (c.ending) {
    case Ending::CloseBox: {
        XClient x;
        x.closeWindow(window.toUInt());
        ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("so it stays open"))) << jotbox.output();
        // It stays open, and its text is safe already.
        EXPECT_TRUE(jotbox.isRunning());
        EXPECT_FALSE(visibleWindows(title).isEmpty());
        EXPECT_EQ(rescued().size(), 1);
        EXPECT_TRUE(jotbox.output().contains(rescueDir)) << jotbox.output();
        ::kill(pid_t(jotbox.processId()), SIGTERM); // then the session ends
        break;
    }
    case Ending::Term:
        if (c.process == Process::Main) {
            // A new note cannot even be made now: the user is told why.
            pressKeys(QStringLiteral("ctrl+alt+n"));
            EXPECT_TRUE(jotbox.waitForOutput(QStringLiteral("No new note could be made")))
                << jotbox.output();
        }
        ::kill(pid_t(jotbox.processId()), SIGTERM);
        break;
    case Ending::Hup:
        ::kill(pid_t(jotbox.processId()), SIGHUP);
        break;
    }
    EXPECT_TRUE(jotbox.waitForCleanExit(30000)) << jotbox.output();
    EXPECT_FALSE(jotbox.isRunning());

    const QFileInfoList files = rescued();
    ASSERT_EQ(files.size(), 1) << jotbox.output();
    QFile file(files[0].absoluteFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("kept before ü") + typed)) << text;
    EXPECT_TRUE(text.startsWith(title)) << text;
    EXPECT_EQ(modeOf(files[0].absoluteFilePath()), mode_t(0600));

    // The next start names the file, once.
    jotbox.setLauncher({});
    ASSERT_TRUE(jotbox.start());
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: running"))) << jotbox.output();
    const QString said = jotbox.output();
    EXPECT_EQ(said.count(QLatin1String("Unsaved Notes Kept in Files")), 1) << said;
    EXPECT_TRUE(said.contains(files[0].absoluteFilePath())) << said;
    EXPECT_TRUE(jotbox.terminate());
}

INSTANTIATE_TEST_SUITE_P(AllWays, RescueDesktopTest,
                         ::testing::Values(Case{Process::Main, Disk::Full, Ending::CloseBox},
                                           Case{Process::Main, Disk::Full, Ending::Term},
                                           Case{Process::Main, Disk::Full, Ending::Hup},
                                           Case{Process::Main, Disk::ReadOnly, Ending::CloseBox},
                                           Case{Process::Main, Disk::ReadOnly, Ending::Term},
                                           Case{Process::Main, Disk::ReadOnly, Ending::Hup},
                                           Case{Process::NoteOnly, Disk::Full, Ending::CloseBox},
                                           Case{Process::NoteOnly, Disk::Full, Ending::Term},
                                           Case{Process::NoteOnly, Disk::Full, Ending::Hup},
                                           Case{Process::NoteOnly, Disk::ReadOnly,
                                                Ending::CloseBox},
                                           Case{Process::NoteOnly, Disk::ReadOnly, Ending::Term},
                                           Case{Process::NoteOnly, Disk::ReadOnly, Ending::Hup}),
                         caseName);
