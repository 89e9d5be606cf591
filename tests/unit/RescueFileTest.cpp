// Rescue files: the folder that takes them when the data directory is full,
// read-only or gone, whole files with mode 0600 that never replace an
// earlier one, and the one message at the next start.
#include "notes/RescueFile.h"

#include "platform/Dialogs.h"
#include "platform/settings/SettingsStore.h"
#include "support/QtPrint.h"
#include "support/ScopedEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <iostream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace pinwell;
using pinwell::testing::ScopedEnv;

namespace {

// Full and read-only folders need mounts: done in a mount namespace of this
// test process's own, so nothing shows outside it and all of it goes when the
// process ends. Empty when mounts can be had, else why not.
QString mountsUnavailable()
{
    // The lambda runs only once, as a function-local static, so unshare and the private remount
    // happen at most once per run and every later call returns the same cached reason. Once it
    // succeeds, this process stays in its new mount namespace for the rest of the run.
    static const QString reason = [] {
        // Without root both mount calls below would fail, so the reason is given before unshare is
        // ever tried.
        if (::geteuid() != 0)
            return QStringLiteral("mounting a full or read-only folder needs root");
        if (::unshare(CLONE_NEWNS) != 0)
            return QStringLiteral("no mount namespace of its own: ") +
                   QString::fromLocal8Bit(std::strerror(errno));
        // Marking every mount under "/" private stops the tmpfs and bind mounts made later from
        // spreading back into the namespace this process came from.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return QStringLiteral("mounts cannot be made private: ") +
                   QString::fromLocal8Bit(std::strerror(errno));
        return QString();
    }();
    return reason;
}

// Mounts a tmpfs over `dir` that holds at most `kilobytes` KiB, with mode 0700, and hides whatever
// the folder held. For 512 the options read "size=512k,mode=0700". Returns false when mount fails.
bool mountTmpfs(const QString& dir, int kilobytes)
{
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
    return ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options.constData()) ==
           0;
}

// Fills the folder's file system until no byte more fits, but `leave` bytes.
void fill(const QString& dir, qint64 leave = 0)
{
    QFile f(QDir(dir).filePath(QStringLiteral("filler")));
    // ASSERT_TRUE in a void helper only returns from the helper, and the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    for (;;) {
        // When `leave` is set, the free space is checked before each 4096-byte block. It is
        // counted as f_bavail times f_frsize. With leave = 16384 the loop stops once 20480 bytes
        // or fewer are free, so roughly 16 to 20 KiB stay free.
        if (leave > 0) {
            // The statvfs result is not checked. The zero-initialised struct then reads as 0 bytes
            // free, and the loop ends at once.
            struct ::statvfs s
            {
            };
            ::statvfs(QFile::encodeName(dir).constData(), &s);
            if (qint64(s.f_bavail) * qint64(s.f_frsize) <= leave + 4096)
                break;
        }
        // QFile buffers writes, so only a failed flush shows that the file system took no more.
        // With leave = 0 this short write or failed flush is the only way out of the loop.
        if (f.write(block) != block.size() || !f.flush())
            break;
    }
    // The filler file is left in place so its space stays taken for the rest of the case.
    f.close();
}

// A plain folder is not a mount point, so it is first bind-mounted onto itself. Only that bind
// mount can then be remounted read-only. The && skips the second call when the first fails.
bool remountReadOnly(const QString& dir)
{
    const QByteArray name = QFile::encodeName(dir);
    return ::mount(name.constData(), name.constData(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, name.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) ==
               0;
}

// A failed open gives a marker instead of an empty array, so an unreadable file never compares
// equal to empty expected text.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Returns the permission bits, including setuid, setgid and sticky, of the file that `path`
// resolves to. It returns 0 when stat fails, which no expected mode equals.
mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Lists only entries in `dir` whose names match the rescue-file pattern. The tests use it to show
// that a failed folder kept no partial file.
QStringList rescueNames(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("Unsaved note *")}, QDir::Files);
}

// Each test gets a fresh temporary root with data, home and runtime folders. HOME, XDG_STATE_HOME
// and XDG_RUNTIME_DIR point into that root. The state folder itself is not made here.
class RescueFileTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    QString path(const char* sub) const
    {
        return QDir(root.path()).filePath(QString::fromLatin1(sub));
    }
    QString data() const { return path("data"); }
    QString home() const { return path("home"); }
    QString state() const { return path("state"); }
    QString runtime() const { return path("runtime"); }
    // The ScopedEnv objects are held in optionals so they can be built in SetUp and kept alive
    // until the fixture is destroyed.
    std::optional<ScopedEnv> homeEnv, stateEnv, runtimeEnv;
    // A fixed time is passed to every writeRescueFile call, so the expected file names can be
    // spelled out exactly.
    const QDateTime when{QDate(2026, 12, 12), QTime(21, 30, 5)};

    void SetUp() override
    {
        for (const QString& d : {data(), home(), runtime()})
            QDir().mkpath(d);
        homeEnv.emplace("HOME", QFile::encodeName(home()));
        stateEnv.emplace("XDG_STATE_HOME", QFile::encodeName(state()));
        runtimeEnv.emplace("XDG_RUNTIME_DIR", QFile::encodeName(runtime()));
    }
};

} // namespace

// The expected order is: data folder, then the program's folder under XDG_STATE_HOME, then
// XDG_RUNTIME_DIR, then HOME.
TEST_F(RescueFileTest, TheFolderOrderIsDataStateRuntimeHome)
{
    EXPECT_EQ(notes::rescueDirectories(data()),
              (QStringList{data(), QDir(state()).filePath(QStringLiteral("Pinwell")), runtime(),
                           home()}));
    // Unset or relative places are left out; the state folder defaults under home.
    ScopedEnv noState("XDG_STATE_HOME", "relative/state");
    // An empty runtime folder is dropped. A relative state folder falls back to .local/state under
    // HOME, so three folders remain.
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", "");
    EXPECT_EQ(notes::rescueDirectories(data()),
              (QStringList{data(), QDir(home()).filePath(QStringLiteral(".local/state/Pinwell")),
                           home()}));
}

TEST_F(RescueFileTest, TheTextGoesWholeToTheFirstFolderThatTakesIt)
{
    // Data picks how the data folder is broken. Below picks which of the later folders cannot be
    // made.
    enum class Data { Writable, Full, NearlyFull, ReadOnly, Missing };
    enum class Below { Usable, StateBlocked, StateAndRuntimeBlocked };
    struct Case
    {
        const char* name;
        Data data;
        Below below;
        // Compared through QStringList::value, which gives an empty string for an index out of
        // range rather than failing.
        int expected; // index into rescueDirectories()
    };
    const Case cases[] = {
        {"data folder usable", Data::Writable, Below::Usable, 0},
        {"data folder full", Data::Full, Below::Usable, 1},
        {"data folder too full for the whole text", Data::NearlyFull, Below::Usable, 1},
        {"data folder read-only", Data::ReadOnly, Below::Usable, 1},
        {"data folder gone", Data::Missing, Below::Usable, 1},
        {"data full, state folder cannot be made", Data::Full, Below::StateBlocked, 2},
        {"data read-only, only home left", Data::ReadOnly, Below::StateAndRuntimeBlocked, 3},
    };
    // Bigger than the room left in the nearly full case: the write must fail
    // part way and not leave a cut file behind.
    QString body;
    // Each line is about 39 UTF-8 bytes, so the body comes to over 100 KB. That fits in an empty
    // 512 KiB tmpfs but not in the 16 KiB left in the nearly full case.
    for (int i = 0; i < 3000; ++i)
        body += QStringLiteral("line %1 of the note, with ✓ and ü\n").arg(i);
    const std::vector<notes::NoteTab> tabs{{1, QStringLiteral("Main"), {}, body},
                                           {2, QStringLiteral("Zwei"), {}, QStringLiteral("b")}};
    const QByteArray text = notes::rescueText(QStringLiteral("Title"), tabs);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The Writable and Missing cases need no mount and run anywhere. The others are reported
        // as skipped, in gtest's own output style, and the loop moves on.
        if (c.data != Data::Writable && c.data != Data::Missing && !mountsUnavailable().isEmpty()) {
            std::cout << "[ SKIPPED  ] " << c.name << ": " << qPrintable(mountsUnavailable())
                      << "\n";
            continue;
        }
        // Each case has its own folders under the fixture root. They are removed when caseRoot
        // goes out of scope at the end of the iteration.
        QTemporaryDir caseRoot(QDir(root.path()).filePath(QStringLiteral("case-XXXXXX")));
        const QString dataDir = QDir(caseRoot.path()).filePath(QStringLiteral("data"));
        const QString stateDir = QDir(caseRoot.path()).filePath(QStringLiteral("state"));
        const QString runtimeDir = QDir(caseRoot.path()).filePath(QStringLiteral("runtime"));
        const QString homeDir = QDir(caseRoot.path()).filePath(QStringLiteral("home"));
        for (const QString& d : {dataDir, runtimeDir, homeDir})
            QDir().mkpath(d);
        // A folder that cannot be made: its parent is a file.
        const QString blocker = QDir(caseRoot.path()).filePath(QStringLiteral("a-file"));
        // Paths below an ordinary file can never be made as folders, which gives a folder that
        // cannot be made.
        QFile(blocker).open(QIODevice::WriteOnly);
        const QString blocked = QDir(blocker).filePath(QStringLiteral("below"));
        ScopedEnv h("HOME", QFile::encodeName(homeDir));
        // With StateBlocked, only XDG_STATE_HOME points below the file. With
        // StateAndRuntimeBlocked, both do, which leaves only home.
        ScopedEnv s("XDG_STATE_HOME",
                    QFile::encodeName(c.below == Below::Usable ? stateDir : blocked));
        ScopedEnv r(
            "XDG_RUNTIME_DIR",
            QFile::encodeName(c.below == Below::StateAndRuntimeBlocked ? blocked : runtimeDir));
        switch (c.data) {
        case Data::Writable:
            break;
        case Data::Full:
            ASSERT_TRUE(mountTmpfs(dataDir, 512));
            fill(dataDir);
            break;
        case Data::NearlyFull:
            ASSERT_TRUE(mountTmpfs(dataDir, 512));
            // 16 KiB stays free. That is less than the text, so the write begins and must fail
            // part way through.
            fill(dataDir, 16 * 1024);
            break;
        case Data::ReadOnly:
            ASSERT_TRUE(remountReadOnly(dataDir));
            break;
        case Data::Missing:
            // The data folder is deleted and not made again here. Case 1 then expects the state
            // folder to be used.
            QDir(dataDir).removeRecursively();
            break;
        }
        // Read after the ScopedEnv values are set, because the folder list depends on them.
        const QStringList dirs = notes::rescueDirectories(dataDir);

        const notes::RescueResult result =
            notes::writeRescueFile(dataDir, QStringLiteral("00790000000001TST"), text, when);
        ASSERT_TRUE(result.written) << result.errorText;
        EXPECT_EQ(QFileInfo(result.path).absolutePath(), dirs.value(c.expected));
        EXPECT_EQ(QFileInfo(result.path).fileName(),
                  QStringLiteral("Unsaved note 00790000000001TST 20261212-213005.txt"));
        EXPECT_EQ(readAll(result.path), text);
        EXPECT_EQ(modeOf(result.path), mode_t(0600));
        // Nothing half-written is left in the folders that failed.
        for (int i = 0; i < c.expected; ++i)
            EXPECT_TRUE(rescueNames(dirs.value(i)).isEmpty()) << dirs.value(i);
        // Only when the state folder is the one used is it known to have been made by
        // writeRescueFile. It must be readable by its owner alone.
        if (c.expected == 1) {
            EXPECT_EQ(modeOf(dirs.value(1)), mode_t(0700)); // made for the owner alone
        }
        // A lazy detach lifts the tmpfs or bind mount before caseRoot is removed. Otherwise the
        // removal would act on the mounted file system and the mount would stay in this process's
        // namespace.
        if (c.data == Data::Full || c.data == Data::NearlyFull || c.data == Data::ReadOnly)
            ::umount2(QFile::encodeName(dataDir).constData(), MNT_DETACH);
    }
}

// The same key and time are used three times, so each write must find a free name instead of
// overwriting.
TEST_F(RescueFileTest, AnEarlierRescueFileIsNeverReplaced)
{
    const QString key = QStringLiteral("00790000000001TST");
    const auto first = notes::writeRescueFile(data(), key, "first", when);
    const auto second = notes::writeRescueFile(data(), key, "second", when);
    // A file of that name that is not ours (or a link planted there) stays too.
    const QString third = QDir(data()).filePath(
        QStringLiteral("Unsaved note 00790000000001TST 20261212-213005 (3).txt"));
    // A dangling symlink takes the " (3)" name. Its target "elsewhere" does not exist.
    ASSERT_TRUE(QFile::link(QDir(root.path()).filePath(QStringLiteral("elsewhere")), third));
    const auto fourth = notes::writeRescueFile(data(), key, "fourth", when);
    ASSERT_TRUE(first.written && second.written && fourth.written);
    EXPECT_NE(first.path, second.path);
    EXPECT_EQ(readAll(first.path), QByteArray("first"));
    EXPECT_EQ(readAll(second.path), QByteArray("second"));
    // " (3)" is taken by the link, so the fourth write skips over it to " (4)".
    EXPECT_TRUE(fourth.path.endsWith(QLatin1String(" (4).txt"))) << fourth.path;
    EXPECT_EQ(readAll(fourth.path), QByteArray("fourth"));
    // The target of the link is still missing, so the write neither followed the link nor replaced
    // it.
    EXPECT_FALSE(QFile::exists(QDir(root.path()).filePath(QStringLiteral("elsewhere"))));
}

TEST_F(RescueFileTest, TheTextHoldsTheTitleAndEveryTabWithCrLf)
{
    const std::vector<notes::NoteTab> tabs{{1, QStringLiteral("One"), {}, QStringLiteral("a\nb")},
                                           {2, QStringLiteral("Two"), {}, QString()}};
    // The title comes first as UTF-8, then a blank line, then each tab as "[name]" with its lines.
    // Every line ends in CRLF and each tab is followed by a blank line. An empty tab gives only
    // its header and the blank line.
    EXPECT_EQ(notes::rescueText(QStringLiteral("Título"), tabs),
              QByteArray("T\xC3\xADtulo\r\n\r\n[One]\r\na\r\nb\r\n\r\n[Two]\r\n\r\n"));
}

namespace {
// Keeps each generalError call as "title | second line | main text" in `said`, so tests can count
// the messages and search their text. Every other call goes to LoggingDialogs.
class RecordingDialogs : public platform::LoggingDialogs
{
public:
    QStringList said;
    void generalError(const QString& mainText, const QString& secondLine,
                      const QString& title) override
    {
        said << title + QStringLiteral(" | ") + secondLine + QStringLiteral(" | ") + mainText;
    }
};
} // namespace

TEST_F(RescueFileTest, TheNextStartNamesTheNewRescueFilesOnceInOneMessage)
{
    // A settings file under the temporary root is used, kept apart from the user's own settings.
    platform::SettingsStore settings(path("config/Pinwell.conf"));
    RecordingDialogs dialogs;
    notes::reportRescueFiles(data(), settings, dialogs);
    EXPECT_TRUE(dialogs.said.isEmpty()); // nothing to tell

    const auto a = notes::writeRescueFile(data(), QStringLiteral("A"), "a", when);
    QDir().mkpath(QDir(state()).filePath(QStringLiteral("Pinwell")));
    // A file that only matches the name pattern, with no content, still counts as a rescue file.
    // Its ".not-ours" copy does not match and is left out.
    const QString b = QDir(state()).filePath(QStringLiteral("Pinwell/Unsaved note B 1.txt"));
    QFile(b).open(QIODevice::WriteOnly);
    QFile::copy(a.path, b + QStringLiteral(".not-ours"));
    // The files come back in folder order: the data folder's first, then the state folder's.
    EXPECT_EQ(notes::findRescueFiles(data()), (QStringList{a.path, b}));

    notes::reportRescueFiles(data(), settings, dialogs);
    ASSERT_EQ(dialogs.said.size(), 1);
    EXPECT_TRUE(dialogs.said[0].startsWith(QLatin1String("Pinwell | Unsaved Notes Kept in Files | "
                                                         "2 notes could not be saved")))
        << dialogs.said[0];
    EXPECT_TRUE(dialogs.said[0].contains(a.path) && dialogs.said[0].contains(b)) << dialogs.said[0];

    // A second start with no new files shows nothing, so what was told is remembered between
    // calls.
    notes::reportRescueFiles(data(), settings, dialogs);
    EXPECT_EQ(dialogs.said.size(), 1); // told once

    // A file written later is told about, alone.
    const QString c = QDir(runtime()).filePath(QStringLiteral("Unsaved note C 2.txt"));
    // The file is created empty, then opened again because setFileTime only works on an open file.
    QFile cf(c);
    cf.open(QIODevice::WriteOnly);
    cf.close();
    cf.open(QIODevice::ReadWrite);
    // The modification time is set 5 seconds ahead, so c is plainly later than the files already
    // told about. The next message must name c alone, in the singular wording.
    cf.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    cf.close();
    notes::reportRescueFiles(data(), settings, dialogs);
    ASSERT_EQ(dialogs.said.size(), 2);
    EXPECT_TRUE(dialogs.said[1].contains(QLatin1String("A note could not be saved")) &&
                dialogs.said[1].contains(c) && !dialogs.said[1].contains(b))
        << dialogs.said[1];
}
