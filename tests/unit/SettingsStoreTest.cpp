/*
 * Checks SettingsStore: value and subkey names that ignore case, number conversion, text that
 * survives the file unchanged, changes made by other writers, damaged and unreadable files,
 * symlinks, a file location taken from the environment, and many writers at once. SetUp points
 * XDG_CONFIG_HOME at a temporary folder so default-constructed stores use it, and TearDown
 * restores the old value. For the cross-process test, startWriter runs this same executable again
 * with the writer variable set. The static WriterHook then runs runWriter and exits before any
 * test starts, and the parent waits for the children and checks every value.
 */
#include "platform/settings/SettingsStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using pinwell::platform::SettingsStore;

namespace {

// ---------------------------------------------------------------------------
// Writer mode. The cross-process test starts this same executable again with
// PINWELL_SETTINGS_WRITER set; the child then only writes values and exits
// before the test framework starts.

constexpr const char* kWriterVar = "PINWELL_SETTINGS_WRITER";
// Each loop pass writes one own value and the shared counter, so a writer makes 300 writes.
constexpr int kWritesPerProcess = 150;

// Gives a name unique to each writer and index: writer 1, index 42 gives "P1_42".
QString ownName(int writer, int i)
{
    return QStringLiteral("P%1_%2").arg(writer).arg(i);
}
QString ownSubkey(int i)
{
    // Spread the values over the main key and two subkeys.
    static const QString subkeys[] = {QString(), QStringLiteral("Email"),
                                      QStringLiteral("WindowSettings/GeneralError")};
    // i = 0, 1, 2 go to the main key, Email and WindowSettings/GeneralError, then the cycle
    // repeats.
    return subkeys[i % 3];
}

// The return value becomes the child's exit code: 2 for a malformed job, 3 when the go file does
// not appear within 20 seconds, 1 when any write failed, and 0 otherwise.
int runWriter(const QByteArray& job)
{
    // job: "<settings file>|<writer number>|<file whose appearance starts the run>"
    const QList<QByteArray> parts = job.split('|');
    if (parts.size() != 3)
        return 2;
    SettingsStore store(QString::fromUtf8(parts[0]));
    const int writer = parts[1].toInt();
    const QString go = QString::fromUtf8(parts[2]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!QFileInfo::exists(go)) {
        if (std::chrono::steady_clock::now() > deadline)
            return 3;
        // Polling every 100 microseconds lets all the children start writing within a fraction of
        // a millisecond of each other, so their writes overlap as much as possible.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    bool ok = true;
    for (int i = 0; i < kWritesPerProcess; ++i) {
        // The call comes before `&& ok`, so every write still runs after a failure, which `ok &&
        // ...` would skip.
        ok = store.write(ownSubkey(i), ownName(writer, i), QStringLiteral("v%1").arg(i)) && ok;
        // Every writer also changes one shared value, each with its own spelling.
        const QString spelling =
            writer % 2 ? QStringLiteral("SHAREDcounter") : QStringLiteral("sharedCounter");
        ok = store.writeNumber(QString(), spelling, writer * 1000 + i) && ok;
    }
    return ok ? 0 : 1;
}

struct WriterHook
{
    // As a namespace-scope static, this constructor runs before main and so before gtest starts.
    // std::_Exit then ends the child without running static destructors or atexit handlers.
    WriterHook()
    {
        const QByteArray job = qgetenv(kWriterVar);
        if (!job.isEmpty())
            std::_Exit(runWriter(job));
    }
} writerHook;

pid_t startWriter(const QString& file, int writer, const QString& goFile)
{
    // Everything the child needs is prepared before fork(): after it, only
    // exec.
    const QByteArray var = QByteArray(kWriterVar) + '=' + file.toUtf8() + '|' +
                           QByteArray::number(writer) + '|' + goFile.toUtf8();
    // All of the parent's environment is copied, with the job variable added. envp takes pointers
    // into envStore only after envStore is complete, so no later push_back can move them.
    std::vector<QByteArray> envStore;
    for (char** e = environ; *e; ++e)
        envStore.emplace_back(*e);
    envStore.push_back(var);
    std::vector<char*> envp;
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // On Linux, /proc/self/exe names the executable that is running, so the child is this test
    // binary.
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    // After fork the child only calls execve and _exit. If exec fails, it exits with 127 and never
    // returns into the test. The parent gets the child's pid, or -1 when fork fails.
    const pid_t pid = fork();
    if (pid == 0) {
        execve(self, argv, envp.data());
        _exit(127);
    }
    return pid;
}

// ---------------------------------------------------------------------------

class SettingsStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        // Whether the variable was set is kept apart from its value, so TearDown can tell an unset
        // variable from an empty one.
        hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    }
    void TearDown() override
    {
        if (hadConfigHome)
            qputenv("XDG_CONFIG_HOME", savedConfigHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    // The file a default-constructed store is expected to use while XDG_CONFIG_HOME points at
    // `dir`.
    QString confPath() const { return dir.path() + QStringLiteral("/Hollin/Pinwell.conf"); }
    QByteArray fileText() const
    {
        QFile f(confPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes raw bytes straight to the settings file, bypassing the store, after creating its
    // folder and truncating any old content.
    void putFile(const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(confPath()).path());
        QFile f(confPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QTemporaryDir dir;
    QByteArray savedConfigHome;
    bool hadConfigHome = false;
};

TEST_F(SettingsStoreTest, ValueNamesCompareWithoutCaseAndStayOneValue)
{
    SettingsStore store;
    ASSERT_TRUE(store.write({}, QStringLiteral("sortNotes"), QStringLiteral("1")));
    EXPECT_EQ(store.read({}, QStringLiteral("SortNotes")), QStringLiteral("1"));

    ASSERT_TRUE(store.write({}, QStringLiteral("SORTNOTES"), QStringLiteral("0")));
    EXPECT_EQ(store.read({}, QStringLiteral("sortnotes")), QStringLiteral("0"));

    // One value on disk, under the spelling it was first written with.
    const QByteArray text = fileText();
    // Counting in lower case catches every spelling, so exactly one line may hold the value.
    EXPECT_EQ(text.toLower().count("sortnotes="), 1) << text.constData();
    // The line keeps the spelling of the first write but holds the newest value.
    EXPECT_TRUE(text.contains("sortNotes=0")) << text.constData();

    // A store with nothing cached reads the same from the file.
    SettingsStore other(confPath());
    EXPECT_EQ(other.readInt({}, QStringLiteral("SortNotes")), 0);
    EXPECT_EQ(other.read({}, QStringLiteral("SORTNOTES")), QStringLiteral("0"));
}

TEST_F(SettingsStoreTest, AbsentValuesReadEmptyAndReadingCreatesNothing)
{
    SettingsStore store;
    EXPECT_EQ(store.read({}, QStringLiteral("UserID")), QString());
    EXPECT_EQ(store.readInt({}, QStringLiteral("NetworkPort")), 0);
    EXPECT_EQ(store.read(QStringLiteral("Email"), QStringLiteral("01")), QString());
    // Neither the file nor its folder exists after reads alone.
    EXPECT_FALSE(QFileInfo::exists(confPath()));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/Hollin")));
}

TEST_F(SettingsStoreTest, ReadIntConvertsTheStoredText)
{
    struct Case
    {
        const char* stored;
        int expected;
    };
    // Surrounding spaces are ignored. Empty text, trailing garbage, decimals and values beyond int
    // give 0. 2147483647, the largest int, still converts.
    const Case cases[] = {
        {"", 0},    {"42", 42},   {" 7 ", 7}, {"-3", -3},         {"0", 0},
        {"abc", 0}, {"12abc", 0}, {"1.5", 0}, {"99999999999", 0}, {"2147483647", 2147483647},
    };
    SettingsStore store;
    for (const Case& c : cases) {
        store.write({}, QStringLiteral("N"), QString::fromUtf8(c.stored));
        EXPECT_EQ(store.readInt({}, QStringLiteral("N")), c.expected) << "stored: " << c.stored;
    }
    // writeNumber takes a 64-bit value and stores it as decimal text that read returns unchanged.
    store.writeNumber({}, QStringLiteral("Big"), -1234567890123LL);
    EXPECT_EQ(store.read({}, QStringLiteral("big")), QStringLiteral("-1234567890123"));
}

TEST_F(SettingsStoreTest, SubkeysKeepTheirOwnValues)
{
    SettingsStore store;
    const QString name = QStringLiteral("01");
    store.write({}, name, QStringLiteral("main"));
    store.write(QStringLiteral("Email"), name, QStringLiteral("a@example.org"));
    store.write(QStringLiteral("WindowSettings/GeneralError"), name, QStringLiteral("window"));

    EXPECT_EQ(store.read({}, name), QStringLiteral("main"));
    EXPECT_EQ(store.read(QStringLiteral("email"), name), QStringLiteral("a@example.org"));
    // Subkey names ignore case too, and either separator names the same path.
    EXPECT_EQ(store.read(QStringLiteral("windowsettings\\generalerror"), name),
              QStringLiteral("window"));
    // A parent subkey does not see the values of its child, nor does a sibling path.
    EXPECT_EQ(store.read(QStringLiteral("WindowSettings"), name), QString());
    EXPECT_EQ(store.read(QStringLiteral("WindowSettings/Other"), name), QString());

    // The file sits where the current user's settings belong and, since it
    // holds passwords as typed, only its owner may read it.
    EXPECT_EQ(store.filePath(), confPath());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(confPath()).constData(), &st), 0);
    // No group or other permission bits may be set.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(SettingsStoreTest, DeleteRemovesOnlyThatValue)
{
    SettingsStore store;
    for (int i = 1; i <= 3; ++i)
        store.write({}, QStringLiteral("FindNote%1").arg(i), QStringLiteral("text %1").arg(i));
    store.write(QStringLiteral("Email"), QStringLiteral("FindNote2"), QStringLiteral("kept"));

    // Removal ignores case and touches only the main key's value. The Email subkey's value of the
    // same name stays.
    EXPECT_TRUE(store.remove({}, QStringLiteral("findnote2")));
    EXPECT_EQ(store.read({}, QStringLiteral("FindNote2")), QString());
    EXPECT_EQ(store.read({}, QStringLiteral("FindNote1")), QStringLiteral("text 1"));
    EXPECT_EQ(store.read({}, QStringLiteral("FindNote3")), QStringLiteral("text 3"));
    EXPECT_EQ(store.read(QStringLiteral("Email"), QStringLiteral("FindNote2")),
              QStringLiteral("kept"));
    // Deleting what is not there is fine and leaves the rest alone.
    EXPECT_TRUE(store.remove({}, QStringLiteral("FindNote2")));
    // Removing a value or subkey that does not exist still reports success.
    EXPECT_TRUE(store.remove(QStringLiteral("NoSuchKey"), QStringLiteral("X")));

    SettingsStore fresh(confPath());
    EXPECT_EQ(fresh.read({}, QStringLiteral("FindNote2")), QString());
    EXPECT_EQ(fresh.read({}, QStringLiteral("FindNote3")), QStringLiteral("text 3"));
}

TEST_F(SettingsStoreTest, AnyTextRoundTripsThroughTheFile)
{
    struct Case
    {
        QString subkey;
        QString name;
        QString value;
    };
    // Values with line breaks, section syntax, control characters and backslashes are used, along
    // with names containing '=', '[', '#' and spaces. Each one must read back unchanged through a
    // separate store.
    const Case cases[] = {
        {{}, QStringLiteral("Unicode"), QStringLiteral("Grüße • 日本語 — \U0001F600")},
        {{}, QStringLiteral("Lines"), QStringLiteral("one\ntwo\r\nthree\rfour")},
        {{}, QStringLiteral("Blanks"), QStringLiteral("  padded\tvalue  ")},
        {{}, QStringLiteral("OnlyBlank"), QStringLiteral(" ")},
        {{}, QStringLiteral("Backslashes"), QStringLiteral("C:\\dir\\n\\x41\\")},
        {{}, QStringLiteral("Syntax"), QStringLiteral("[Email]\n01=injected\n# not a comment")},
        {{}, QStringLiteral("Controls"), QString::fromUtf16(u"a\0b\1c\x7F", 6)},
        {{}, QStringLiteral("ClipboardFilter1"), QStringLiteral("url|www.|http:|//")},
        {{}, QStringLiteral("a=b"), QStringLiteral("=")},
        {{}, QStringLiteral("[NotASection]"), QStringLiteral("x")},
        {{}, QStringLiteral("#hash"), QStringLiteral("y")},
        {{}, QStringLiteral(" spaced name "), QStringLiteral("z")},
        {{}, QStringLiteral("Größe"), QStringLiteral("ü")},
        {QStringLiteral("Odd]Sub[key"), QStringLiteral("v"), QStringLiteral("w")},
        {QStringLiteral("WindowSettings/Ünïcode"), QStringLiteral("Width"), QStringLiteral("5")},
    };
    {
        // The writer goes out of scope before the reader opens the file.
        SettingsStore writer;
        for (const Case& c : cases)
            ASSERT_TRUE(writer.write(c.subkey, c.name, c.value));
    }
    SettingsStore reader(confPath());
    for (const Case& c : cases)
        EXPECT_EQ(reader.read(c.subkey, c.name), c.value) << c.name.toStdString();
    // The injected line stayed inside its value.
    EXPECT_EQ(reader.read(QStringLiteral("Email"), QStringLiteral("01")), QString());
}

TEST_F(SettingsStoreTest, SeesChangesMadeByAnotherWriter)
{
    // The reader caches the parsed file; quick same-sized writes from another
    // store must still be seen, one after another.
    // What makes that safe: every version gets a later modification time
    // than the one before, even within one tick of the file system's clock
    // (an inode number may be reused by the very next version).
    SettingsStore reader;
    SettingsStore writer(confPath());
    struct timespec last = {0, 0};
    for (int i = 0; i < 300; ++i) {
        // i % 10 is always a single digit, so every version of the file has the same size and size
        // alone cannot show that it changed.
        const QString v = QString::number(i % 10);
        ASSERT_TRUE(writer.write({}, QStringLiteral("Tick"), v));
        ASSERT_EQ(reader.read({}, QStringLiteral("tick")), v) << "write " << i;
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(confPath()).constData(), &st), 0);
        // The modification time must rise strictly with each write, down to the nanosecond.
        ASSERT_TRUE(st.st_mtim.tv_sec > last.tv_sec ||
                    (st.st_mtim.tv_sec == last.tv_sec && st.st_mtim.tv_nsec > last.tv_nsec))
            << "write " << i;
        last = st.st_mtim;
    }
    // Also when the clock is behind the file's time (a clock set back, a
    // file copied from elsewhere).
    const struct timespec future[2] = {{0, UTIME_OMIT}, {last.tv_sec + 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(confPath()).constData(), future, 0), 0);
    ASSERT_TRUE(writer.write({}, QStringLiteral("Tick"), QStringLiteral("x")));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(confPath()).constData(), &st), 0);
    // Even with the clock behind the file's time, a write must still give a strictly later
    // modification time.
    EXPECT_TRUE(st.st_mtim.tv_sec > future[1].tv_sec ||
                (st.st_mtim.tv_sec == future[1].tv_sec && st.st_mtim.tv_nsec > 0));
    // Replaced behind the store's back by hand.
    putFile("Tick=edited\n");
    EXPECT_EQ(reader.read({}, QStringLiteral("Tick")), QStringLiteral("edited"));
    ASSERT_TRUE(QFile::remove(confPath()));
    // Once the file is gone, reads give empty text again instead of the cached value.
    EXPECT_EQ(reader.read({}, QStringLiteral("Tick")), QString());
}

TEST_F(SettingsStoreTest, DamagedFileYieldsWhatItCanAndKeepsItOnWrite)
{
    // The file starts with bytes that are not text and a NUL. It also has a line without '=',
    // spaces around a value, a name that is not UTF-8, and a section header with no closing
    // bracket.
    QByteArray damaged("\xFF\xFE");
    damaged += '\0';
    damaged += "garbage line without equals\n"
               "UserID = ABC \n"
               "\x80\x81=\x82\n"
               "[Email\n"
               "01=under a broken header\n"
               "[WindowSettings/GeneralError]\n"
               "Width=420\n"
               "trailing bytes \x01\x02 cut off here";
    putFile(damaged);
    SettingsStore store;
    EXPECT_EQ(store.read({}, QStringLiteral("UserID")), QStringLiteral("ABC"));
    EXPECT_EQ(store.readInt(QStringLiteral("WindowSettings/GeneralError"), QStringLiteral("Width")),
              420);
    // Lines after the broken header are not put under Email.
    EXPECT_EQ(store.read(QStringLiteral("Email"), QStringLiteral("01")), QString());

    // Writing into the damaged file keeps every value that could be read from it.
    ASSERT_TRUE(store.write({}, QStringLiteral("UserName"), QStringLiteral("Ann")));
    SettingsStore fresh(confPath());
    EXPECT_EQ(fresh.read({}, QStringLiteral("UserID")), QStringLiteral("ABC"));
    EXPECT_EQ(fresh.read({}, QStringLiteral("UserName")), QStringLiteral("Ann"));
    EXPECT_EQ(fresh.readInt(QStringLiteral("WindowSettings/GeneralError"), QStringLiteral("Width")),
              420);

    // Pure binary noise reads as nothing and can be written over.
    QByteArray noise;
    // 4096 bytes of noise are generated. Replacing every '=' means no line can be read as
    // name=value.
    for (int i = 0; i < 4096; ++i)
        noise.append(char((i * 7919 + 13) % 251));
    noise.replace('=', '-');
    putFile(noise);
    // fresh had already read the file, yet it sees the replaced content.
    EXPECT_EQ(fresh.read({}, QStringLiteral("UserID")), QString());
    ASSERT_TRUE(fresh.write({}, QStringLiteral("UserID"), QStringLiteral("XYZ")));
    EXPECT_EQ(SettingsStore(confPath()).read({}, QStringLiteral("UserID")), QStringLiteral("XYZ"));
}

TEST_F(SettingsStoreTest, UnreadableFileIsNeverReplaced)
{
    // Something that exists but cannot be read as a file (a folder works even
    // for root, who can read any file).
    ASSERT_TRUE(QDir().mkpath(confPath() + QStringLiteral("/inside")));
    SettingsStore store;
    EXPECT_EQ(store.read({}, QStringLiteral("UserID")), QString());
    EXPECT_FALSE(store.write({}, QStringLiteral("UserID"), QStringLiteral("ABC")));
    EXPECT_TRUE(QFileInfo(confPath() + QStringLiteral("/inside")).isDir());
}

TEST_F(SettingsStoreTest, WritesLeaveNoTemporaryFilesAndKeepASymlink)
{
    const QString real = dir.path() + QStringLiteral("/dotfiles/pinwell.conf");
    QDir().mkpath(QFileInfo(real).path());
    QDir().mkpath(QFileInfo(confPath()).path());
    // The settings path becomes a link to a file, not yet made, in another folder.
    ASSERT_TRUE(QFile::link(real, confPath()));

    SettingsStore store;
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(store.writeNumber({}, QStringLiteral("V%1").arg(i), i));
    // The writes land in the link's target, and the link itself is kept.
    EXPECT_TRUE(QFileInfo(confPath()).isSymLink());
    EXPECT_EQ(SettingsStore(real).readInt({}, QStringLiteral("V19")), 19);

    const QStringList left =
        QDir(QFileInfo(real).path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Only the target and its ".lock" file remain beside it, with no temporary files left over.
    // QDir lists them sorted by name.
    EXPECT_EQ(left,
              (QStringList{QStringLiteral("pinwell.conf"), QStringLiteral("pinwell.conf.lock")}));
}

TEST_F(SettingsStoreTest, FilePlaceFollowsTheEnvironment)
{
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", (dir.path() + QStringLiteral("/home")).toUtf8());
    const QString underHome = dir.path() + QStringLiteral("/home/.config/Hollin/Pinwell.conf");

    EXPECT_EQ(SettingsStore::userFilePath(), confPath());
    // A relative XDG_CONFIG_HOME is ignored, and the path falls back to .config under HOME.
    // Unsetting it gives the same result.
    qputenv("XDG_CONFIG_HOME", "relative/is/ignored");
    EXPECT_EQ(SettingsStore::userFilePath(), underHome);
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsStore::userFilePath(), underHome);

    // A store of the current user follows a change of the environment.
    SettingsStore store;
    store.write({}, QStringLiteral("Where"), QStringLiteral("home"));
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    EXPECT_EQ(store.read({}, QStringLiteral("Where")), QString());
    EXPECT_TRUE(QFileInfo::exists(underHome));

    // HOME is put back here, and TearDown restores XDG_CONFIG_HOME.
    qputenv("HOME", savedHome);
}

TEST_F(SettingsStoreTest, TwoStoresOfOneProcessWritingAtOnceBothLand)
{
    SettingsStore a(confPath());
    SettingsStore b(confPath());
    auto writeMany = [](SettingsStore& s, QChar tag) {
        for (int i = 0; i < 100; ++i)
            s.writeNumber(QStringLiteral("Sub"), QStringLiteral("%1%2").arg(tag).arg(i), i);
    };
    // std::ref is needed because std::thread copies its arguments.
    std::thread ta(writeMany, std::ref(a), QChar(u'A'));
    std::thread tb(writeMany, std::ref(b), QChar(u'B'));
    ta.join();
    tb.join();
    SettingsStore check(confPath());
    for (int i = 0; i < 100; ++i) {
        // All 200 values must be present, so neither store overwrote the other's writes.
        EXPECT_EQ(check.readInt(QStringLiteral("Sub"), QStringLiteral("A%1").arg(i)), i);
        EXPECT_EQ(check.readInt(QStringLiteral("Sub"), QStringLiteral("B%1").arg(i)), i);
    }
}

TEST_F(SettingsStoreTest, ProcessesWritingAtTheSameMomentAllLand)
{
    constexpr int kWriters = 3;
    const QString go = dir.path() + QStringLiteral("/go");
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = startWriter(confPath(), w, go);
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    // Let them all start, then release them together.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QFile(go).open(QIODevice::WriteOnly);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        // A nonzero exit here is one of runWriter's codes.
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    SettingsStore store(confPath());
    int missing = 0;
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kWritesPerProcess; ++i) {
            // Missing values are counted, so a failure shows up as one message instead of 450.
            if (store.read(ownSubkey(i), ownName(w, i)) != QStringLiteral("v%1").arg(i))
                ++missing;
        }
    }
    EXPECT_EQ(missing, 0) << "of " << kWriters * kWritesPerProcess << " values";
    // Two spellings of one name, written by different processes: one value,
    // holding the last value written by one of them.
    const QByteArray text = fileText();
    // Two spellings written by different processes must leave one line.
    EXPECT_EQ(text.toLower().count("sharedcounter="), 1);
    // Every writer's last write ends in 149, so the remainder is 149 whichever writer wrote last.
    EXPECT_EQ(store.readInt({}, QStringLiteral("SharedCounter")) % 1000, kWritesPerProcess - 1);
}

} // namespace
