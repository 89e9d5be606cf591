// When the control window synchronises, with the program's own runs against
// a real FTP server on a fixed clock: the start-up download and its retries,
// the hourly upload that waits for the notes to close, and the web-only run
// that a note closed just before midnight does not get.
#include "ControlWindowFixture.h"
#include "support/FtpServer.h"

#include <QFile>
#include <QTest>

using namespace pinwell;
using namespace pinwell::testing;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SyncScheduleTest : public ControlWindowFixture
{
protected:
    FtpServer server;
    std::vector<int> runs;

    QString serverFile() const { return server.root() + QStringLiteral("/notes/JOTBOX.TPS"); }
    QString localFile() const { return dataDir + QStringLiteral("/JOTBOX.TPS"); }

    // Synchronisation set up with the server holding the local notes; the
    // program's run, recorded by mode.
    void setUpSync(int port)
    {
        ASSERT_TRUE(server.isRunning()) << server.error();
        QDir(server.root()).mkpath(QStringLiteral("notes"));
        QFile::remove(serverFile());
        ASSERT_TRUE(QFile::copy(localFile(), serverFile()));
        settings.writeNumber(QString(), QStringLiteral("FTPShutdownSync"), 1);
        settings.write(QString(), QStringLiteral("FTPSite"), QStringLiteral("127.0.0.1"));
        settings.writeNumber(QString(), QStringLiteral("FTPPort"), port);
        settings.write(QString(), QStringLiteral("FTPUser"), QStringLiteral("user"));
        settings.write(QString(), QStringLiteral("FTPPassword"), QStringLiteral("secret"));
        settings.write(QString(), QStringLiteral("FTPDirectory"), QStringLiteral("notes"));
        settings.write(QString(), QStringLiteral("FTPSync"), QStringLiteral("notes"));
        settings.writeNumber(QString(), QStringLiteral("FTPPassive"), 1);
        auto program = services.ftpSynchronize;
        ASSERT_TRUE(program);
        services.ftpSynchronize = [this, program](int mode) {
            runs.push_back(mode);
            program(mode);
        };
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            window->tick();
        deliver();
    }
    void closeNote(const QString& key)
    {
        ASSERT_NE(noteWindow(key), nullptr);
        noteWindow(key)->close();
        deliver();
        ASSERT_TRUE(QTest::qWaitFor([] { return ProgramState::instance().OpenNotes.empty(); }));
    }
};

TEST_F(SyncScheduleTest, AFailedStartupDownloadIsRetriedEachMinuteUntilTheServerAnswers)
{
    const QString key = addNote({.skipOnOpen = 2});
    int deadPort = 0;
    {
        FtpServer gone;
        deadPort = gone.port();
    }
    setUpSync(deadPort);
    start();
    ticks(100); // the start-up wait; no server answers, and nobody is told
    EXPECT_EQ(runs, std::vector<int>{2});
    EXPECT_EQ(state.StartupRetry, 1);
    EXPECT_TRUE(noteWindows().empty());
    ticks(1); // the next check tries again
    EXPECT_EQ(runs, (std::vector<int>{2, 2}));
    EXPECT_EQ(trayPicture(), QStringLiteral("NOTES3_ICO"));
    EXPECT_TRUE(noteWindows().empty());

    settings.writeNumber(QString(), QStringLiteral("FTPPort"), server.port());
    setClock(Today, hm(10, 1));
    ticks(1);
    EXPECT_EQ(runs, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(state.StartupRetry, 0);
    EXPECT_EQ(state.DownloadPending, 0);
    EXPECT_EQ(openKeys(), QStringList{key});
    EXPECT_EQ(trayPicture(), QStringLiteral("JOTBOX_ICO"));
    EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(SyncScheduleTest, NoHourlyUploadWhileANoteIsOpen)
{
    const QString key = addNote({.skipOnOpen = 2});
    setUpSync(server.port());
    start();
    ticks(101); // the wait, then the first check (a new day for the timer)
    ASSERT_EQ(openKeys(), QStringList{key});
    ASSERT_EQ(state.DownloadPending, 0);
    const QByteArray before = readAll(serverFile());

    state.NotesChanged = 1;
    setClock(Today, hm(11, 0));
    ticks(1);
    EXPECT_EQ(runs, std::vector<int>{2});
    EXPECT_EQ(readAll(serverFile()), before);

    closeNote(key);
    ticks(1); // within the same hour: nothing yet
    EXPECT_EQ(runs, std::vector<int>{2});
    setClock(Today, hm(12, 0));
    ticks(1);
    EXPECT_EQ(runs, (std::vector<int>{2, 1}));
    EXPECT_EQ(readAll(serverFile()), readAll(localFile()));
    EXPECT_EQ(state.NotesChanged, 0);
    EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(SyncScheduleTest, ANoteClosedAtTwoMinutesToMidnightGetsNoWebOnlyRun)
{
    const QString key = addNote({.skipOnOpen = 2});
    setUpSync(server.port());
    setClock(Today, hm(23, 57, 30));
    start();
    ticks(100);
    ASSERT_EQ(openKeys(), QStringList{key});
    closeNote(key);
    EXPECT_GT(state.SyncAfterTime, StdTime::Last);
    setClock(Today + 1, hm(0, 1));
    ticks(2);
    setClock(Today + 1, hm(0, 5));
    ticks(2);
    EXPECT_EQ(std::count(runs.begin(), runs.end(), 4), 0);

    // Earlier in the day the same close gives one three minutes later.
    window->commands().OpenNote(key);
    deliver();
    closeNote(key);
    EXPECT_EQ(state.SyncAfterTime, hm(0, 8));
    setClock(Today + 1, hm(0, 8, 1));
    ticks(2);
    EXPECT_EQ(std::count(runs.begin(), runs.end(), 4), 1);
}

} // namespace
