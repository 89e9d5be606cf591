// The owner password of the notes files is public, so their file mode is what
// keeps other local users out: every place that writes a file beside the
// notes makes it 0600 (and the data folder 0700) whatever the umask, and a
// start takes away what others could read before.
#include "platform/PrivateFiles.h"

#include "core/ProgramState.h"
#include "core/StartSequence.h"
#include "core/Tables.h"
#include "notes/NoteTextExport.h"
#include "notes/RescueFile.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Database.h"
#include "support/QtPrint.h"
#include "support/ScopedEnv.h"
#include "sync/ExitStep.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace pinwell;

namespace {

// lstat gives the mode of a link itself, not of its target. Only the mode bits are kept, and a
// missing file gives 0, so it fails every mode check.
mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The chmod after writing sets the exact mode, whatever the umask made of the new file.
void makeFile(const QString& path, mode_t mode)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// The usual desktop umask, so that a file only ends up private when the code
// that wrote it made it so.
class UsualUmask
{
public:
    // umask returns the previous mask, which the destructor puts back.
    UsualUmask() : m_old(::umask(022)) {}
    ~UsualUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

class PrivateFilesTest : public ::testing::Test
{
protected:
    pinwell::testing::TestHome home;
    // This is built before SetUp runs, so the notes folder and every file the tests write are made
    // under umask 022.
    UsualUmask umask;
    QString dir = QDir(home.path()).filePath(QStringLiteral("notes"));
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(dir)); }
    QString file(const char* name) const { return QDir(dir).filePath(QString::fromLatin1(name)); }
};

} // namespace

TEST_F(PrivateFilesTest, EveryPlaceThatWritesBesideTheNotesMakesItsFilePrivate)
{
    // Each case writes one kind of file, then lists the files that must be 0600 afterwards.
    struct Case
    {
        const char* name;
        std::function<void()> write;
        QStringList files; // what must then be 0600
    };
    platform::SettingsStore settings(QDir(home.configDir()).filePath(QStringLiteral("p.conf")));
    const std::vector<Case> cases = {
        {"new notes file",
         [&] {
             // The table is opened and written in a separate thread, which is joined before the
             // modes are checked.
             std::thread([&] {
                 StickyTable t(dir);
                 ASSERT_EQ(t.open(), 0);
                 t.rec.ENTRYPER = QStringLiteral("TST");
                 t.rec.ENTRYDATE = 80000;
                 ASSERT_EQ(t.add(), 0);
             }).join();
         },
         {file("JOTBOX.TPS")}},
        {"new clipboard log",
         [&] {
             std::thread([&] {
                 Sticky5Table t(dir);
                 ASSERT_EQ(t.open(), 0);
             }).join();
         },
         {file("JOTBOX2.TPS")}},
        {"journal of a write in progress",
         [&] {
             // A write held open, so its journal is on disk.
             std::thread([&] {
                 auto db = store::Database::forThread(file("JOTBOX.TPS"));
                 ASSERT_EQ(db->ensureOpen(false), 0);
                 // The transaction is left open, so the journal exists while its mode is checked.
                 // That check is made inside the thread, and the case lists no files for after the
                 // rollback.
                 ASSERT_EQ(db->exec("BEGIN; CREATE TABLE t(x); INSERT INTO t VALUES(1);"), 0);
                 EXPECT_EQ(modeOf(file("JOTBOX.TPS-journal")), mode_t(0600));
                 db->exec("ROLLBACK;");
             }).join();
         },
         {}},
        {"roll-back copy, also over an older copy others could read",
         [&] {
             // The older JOTBOX.002 is readable by others, and the setting stands at 1. The new
             // copy is written as JOTBOX.002 over it, and it must still end at 0600.
             makeFile(file("JOTBOX.002"), 0644);
             settings.writeNumber(QString(), QStringLiteral("FTPRollBack"), 1);
             ASSERT_EQ(writeRollBackCopy(settings, dir), 0);
         },
         {file("JOTBOX.002")}},
        {"Save as Text, new file",
         [&] {
             ASSERT_EQ(notes::writeTextLines(file("export.txt"), {QStringLiteral("a")}, nullptr),
                       0);
         },
         {file("export.txt")}},
        {"Save as Text over a file others could read",
         [&] {
             makeFile(file("older.txt"), 0644);
             ASSERT_EQ(notes::writeTextLines(file("older.txt"), {QStringLiteral("a")}, nullptr), 0);
         },
         {file("older.txt")}},
        {"rescue file",
         [&] {
             // With an empty time, the rescue file comes out under exactly the name checked next.
             const auto r = notes::writeRescueFile(dir, QStringLiteral("K"), "text", QDateTime());
             ASSERT_TRUE(r.written);
             ASSERT_EQ(r.path, file("Unsaved note K .txt"));
         },
         {file("Unsaved note K .txt")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        for (const QString& f : c.files)
            EXPECT_EQ(modeOf(f), mode_t(0600)) << f;
    }
}

TEST_F(PrivateFilesTest, ADataFolderIsMadeForTheOwnerAlone)
{
    const QString deep = QDir(home.path()).filePath(QStringLiteral("a/b/Pinwell"));
    // Every missing level, not only the last one, is made 0700.
    ASSERT_TRUE(platform::makePrivateDirectory(deep));
    for (const char* d : {"a", "a/b", "a/b/Pinwell"})
        EXPECT_EQ(modeOf(QDir(home.path()).filePath(QString::fromLatin1(d))), mode_t(0700)) << d;
    EXPECT_TRUE(platform::makePrivateDirectory(deep)); // there already
    const QString underFile = QDir(file("JOTBOX.TPS")).filePath(QStringLiteral("x"));
    makeFile(file("JOTBOX.TPS"), 0600);
    // The parent of this path is a regular file, so the folder cannot be made and the call reports
    // failure.
    EXPECT_FALSE(platform::makePrivateDirectory(underFile));
}

TEST_F(PrivateFilesTest, AStartTakesAwayWhatOthersCouldReadOfTheProgramsFiles)
{
    struct Case
    {
        const char* name;
        mode_t before, after;
    };
    // The program's files lose what others could read. A file already at 0400 is left as it is,
    // and files such as pinwell.ini and holiday.jpg are not touched.
    const Case cases[] = {
        {"JOTBOX.TPS", 0644, 0600},
        {"JOTBOX2.TPS-journal", 0644, 0600},
        {"JOTBOX2.TPS", 0664, 0600},
        {"JOTBOX.007", 0644, 0600},
        {"JOTBOX-damaged-20261212-101010.TPS", 0644, 0600},
        {"Unsaved note 00790000000001TST 20261212-101010.txt", 0640, 0600},
        {"JOTBOX.001", 0400, 0400}, // already private: left as it is
        {"JOTBOX.003", 0600, 0600},
        {"pinwell.ini", 0644, 0644}, // not the program's to change
        {"holiday.jpg", 0644, 0644},
    };
    // The data folder is the program's own (the default), so it becomes 0700.
    const QString data = QDir(home.dataDir()).filePath(QStringLiteral("Pinwell"));
    ASSERT_TRUE(QDir().mkpath(data));
    // The folder starts open to others, so the start must bring it to 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0755), 0);
    for (const Case& c : cases)
        makeFile(QDir(data).filePath(QString::fromLatin1(c.name)), c.before);
    // The notes file is a real one, so the start has no cause to set it aside.
    QFile::remove(QDir(data).filePath(QStringLiteral("JOTBOX.TPS")));
    // The file is made by opening the table in its own thread, and then set to 0644 so the start
    // has a mode to change.
    std::thread([&] { ASSERT_EQ(StickyTable(data).open(), 0); }).join();
    ASSERT_EQ(
        ::chmod(QFile::encodeName(QDir(data).filePath(QStringLiteral("JOTBOX.TPS"))).constData(),
                0644),
        0);
    // A link to someone else's file is not followed.
    makeFile(file("outside"), 0644);
    // The link carries a program-style name and points outside the folder. Its target must stay
    // 0644 afterwards.
    ASSERT_TRUE(QFile::link(file("outside"), QDir(data).filePath(QStringLiteral("JOTBOX.LNK"))));

    // A start interface that does nothing, so the start runs with no windows, and its converter
    // reports 0.
    struct NoUi : StartUi
    {
        void generalError(const QString&, const QString&, const QString&) override {}
        void messageBox(const QString&, const QString&, Icon) override {}
        void runFirstRun() override {}
        void runNoteWindow(const QString&) override {}
        int runConverter(const QString&, const QString&, QString&) override { return 0; }
    } ui;
    platform::SettingsStore settings(QDir(home.configDir()).filePath(QStringLiteral("p.conf")));
    settings.write(QString(), QStringLiteral("UserID"), QStringLiteral("TST"));
    ProgramState& state = ProgramState::instance();
    state.reset();
    // The current folder is saved here and put back after the run, so later tests resolve relative
    // paths the same way.
    const QString current = QDir::currentPath();
    StartSequence(ui, settings, state, {QString(), dir, {QStringLiteral("00790000000001TST")}, {}})
        .run();
    QDir::setCurrent(current);
    state.reset();

    EXPECT_EQ(modeOf(data), mode_t(0700));
    for (const Case& c : cases)
        EXPECT_EQ(modeOf(QDir(data).filePath(QString::fromLatin1(c.name))), c.after) << c.name;
    EXPECT_EQ(modeOf(file("outside")), mode_t(0644));

    // A folder the user chose keeps its own mode; the program's files in it do not.
    const QString chosen = QDir(home.path()).filePath(QStringLiteral("chosen"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    ASSERT_EQ(::chmod(QFile::encodeName(chosen).constData(), 0755), 0);
    makeFile(QDir(chosen).filePath(QStringLiteral("JOTBOX.TPS")), 0644);
    makeFile(QDir(chosen).filePath(QStringLiteral("notes.odt")), 0644);
    // With the second argument false the chosen folder keeps 0755. The call reports 1, and only
    // JOTBOX.TPS changes mode.
    EXPECT_EQ(platform::makeDataFilesPrivate(chosen, false), 1);
    EXPECT_EQ(modeOf(chosen), mode_t(0755));
    EXPECT_EQ(modeOf(QDir(chosen).filePath(QStringLiteral("JOTBOX.TPS"))), mode_t(0600));
    EXPECT_EQ(modeOf(QDir(chosen).filePath(QStringLiteral("notes.odt"))), mode_t(0644));
}

TEST_F(PrivateFilesTest, ProgramsStartedForTheUserGetTheUsersUmaskBack)
{
    platform::usePrivateUmask();
    // Reading the umask means setting it. Here 077 is set, and the value returned, 077, is the one
    // usePrivateUmask put in place.
    const mode_t inside = ::umask(077);
    EXPECT_EQ(inside, mode_t(077));
    {
        platform::UserUmaskScope user;
        // Within the scope the user's 022 is back. It is read by setting 022 and then restored at
        // once.
        const mode_t now = ::umask(022);
        ::umask(now);
        EXPECT_EQ(now, mode_t(022)); // what the test's umask was before
    }
    const mode_t after = ::umask(022);
    // When the scope ends, the private 077 is in force again. The fixture's UsualUmask then
    // restores the test's own mask.
    EXPECT_EQ(after, mode_t(077));
}
