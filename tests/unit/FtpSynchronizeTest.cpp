// Synchronisation runs against a real FTP server: two data directories kept
// in step, the choices of the sync-method dialog, and faults on either side
// that must leave a good notes file behind.
#include "sync/FtpSynchronize.h"

#include "converter/ConverterLauncher.h"
#include "converter/OldSticky.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "platform/Clock.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ScriptedDialogs.h"
#include "support/FtpServer.h"
#include "support/QtPrint.h"
#include "support/ScopedEnv.h"
#include "sync/ExitStep.h"
#include "sync/WebPages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <csignal>
#include <deque>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>

using namespace pinwell;
using pinwell::testing::FtpServer;
using platform::testing::ScriptedDialogs;
using sync::SyncServices;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Adds notes to the notes file in dir; `more` fills in what else a test needs.
void writeNotes(const QString& dir, const QStringList& titles,
                const std::function<void(Sticky&)>& more = {})
{
    // The directory is created if needed, so a fresh computer directory can take notes.
    QDir().mkpath(dir);
    StickyTable t(dir);
    ASSERT_EQ(t.open(), 0);
    int i = 0;
    for (const QString& title : titles) {
        // clear resets the record so that nothing from the previous note carries over.
        t.clear();
        t.rec.ENTRYPER = QStringLiteral("ABC");
        t.rec.ENTRYDATE = 80000;
        // Every note gets the same ENTRYDATE, so only ENTRYTIME tells them apart. It adds the
        // note's index to ten times the clock's milliseconds modulo 100000. For example, the third
        // title at a reading ending in 04217 gets 3 + 42170 = 42173.
        t.rec.ENTRYTIME = ++i + int(QDateTime::currentMSecsSinceEpoch() % 100000) * 10;
        t.rec.TITLEBAR = title;
        t.rec.NOTETEXT = QByteArray(2000, 'x');
        // The callback runs after the defaults are set, so it can override any of them before the
        // add.
        if (more)
            more(t.rec);
        ASSERT_EQ(t.add(), 0);
    }
    t.close();
}

// The titles in the notes file at path (copied aside, so that no
// connection stays on the file itself).
// A note changed today and marked for its web page.
void published(Sticky& note)
{
    note.CHANGEDATE = platform::Clock::today();
    // The string is 153 characters long, with 'Y' as the only non-blank and last character.
    note.FILENAME = QString(152, QLatin1Char(' ')) + QLatin1Char('Y');
}

QStringList titlesIn(const QString& path)
{
    QTemporaryDir aside;
    QFile::copy(path, aside.filePath(QStringLiteral("JOTBOX.TPS")));
    StickyTable t(aside.path());
    QStringList out;
    // If the copy is not a readable notes file, the result is a one-entry sentinel list, so
    // comparisons with expected titles fail with a visible message.
    if (t.open() != 0)
        return {QStringLiteral("<not a notes file>")};
    if (t.setPhysical() == 0)
        while (t.next() == 0)
            out << t.rec.TITLEBAR;
    t.close();
    // Sorted so that comparisons do not depend on physical record order.
    out.sort();
    return out;
}

// The int parameter is written into the FTPPassive setting as it stands; the instantiation names
// 0, 1 and 2 Active, Passive and Secure, and 2 also turns on TLS in the server.
class FtpSynchronizeTest : public ::testing::TestWithParam<int>
{
protected:
    static void SetUpTestSuite()
    {
        // argc and argv are static because QCoreApplication keeps references to them for its whole
        // life; the application is created only once for all tests.
        static int argc = 1;
        static char name[] = "FtpSynchronizeTest";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        // The default action of SIGXFSZ ends the process; ignoring it lets the file-size-limit
        // test see a failed write instead.
        std::signal(SIGXFSZ, SIG_IGN);
    }

    pinwell::testing::TestHome home;
    QString computerA = home.path() + QStringLiteral("/a");
    QString computerB = home.path() + QStringLiteral("/b");
    // The settings store and ProgramState are single instances shared by every test and by both
    // computer directories, so SetUp resets state and rewrites each setting it relies on.
    platform::SettingsStore& settings = platform::SettingsStore::user();
    ProgramState& state = ProgramState::instance();
    ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<FtpServer> server;
    // Queued answers for the sync-method question, taken from the front one per question;
    // formsAsked records which form each question used.
    std::deque<int> choices;
    std::vector<int> formsAsked;
    QStringList statuses;
    int progressOpened = 0;
    SyncServices services;

    void SetUp() override
    {
        // reset comes first so flags left by an earlier test cannot steer this one.
        state.reset();
        dialogs = ScriptedDialogs::install();
        server = std::make_unique<FtpServer>(FtpServer::Options{.tls = GetParam() == 2});
        ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
        QDir(server->root()).mkpath(QStringLiteral("notes"));
        QDir().mkpath(computerA);
        QDir().mkpath(computerB);
        useComputer(computerA);
        settings::writeText(settings, Setting::FTPSite, QStringLiteral("127.0.0.1"));
        settings::writeNumber(settings, Setting::FTPPort, server->port());
        settings::writeText(settings, Setting::FTPUser, QStringLiteral("user"));
        settings::writeText(settings, Setting::FTPPassword, QStringLiteral("secret"));
        // FTPDirectory and FTPSync are equal, so the directory counts as set up. Tests that need a
        // first set-up clear FTPSync, and a different FTPDirectory makes every run do nothing.
        settings::writeText(settings, Setting::FTPDirectory, QStringLiteral("notes"));
        settings::writeText(settings, Setting::FTPSync, QStringLiteral("notes"));
        settings::writeNumber(settings, Setting::FTPPassive, GetParam());
        settings::writeText(settings, Setting::FTPCertificate, server->certificateFile());
        settings::writeFlag(settings, Setting::FTPShutdownSync, true);

        services.getSyncType = [this](int form) {
            formsAsked.push_back(form);
            // When no answer is queued, Cancel ends the run, so an unexpected question shows up as
            // a cancelled run rather than a hang.
            if (choices.empty())
                return int(sync::Cancel);
            const int c = choices.front();
            choices.pop_front();
            return c;
        };
        services.openProgress = [this] { ++progressOpened; };
        services.showStatus = [this](const QString& s) { statuses << s; };
        services.closeProgress = [] {};
        services.runConverter = [](const QString& dir, QString& report) {
            // The converter is launched from the build directory, with the report filled in on
            // failure.
            return launchConverter(QStringLiteral(PINWELL_BUILD_DIR), dir, &report);
        };
        // Short bounds keep the stall and server-loss cases within a few seconds.
        services.connectTimeout = 5;
        services.replyTimeout = 5;
        services.stallTimeout = 3;
    }

    // Uninstalling the scripted dialogs keeps them from answering in later tests.
    void TearDown() override { platform::Dialogs::install(nullptr); }

    // Switching computers changes only the data directory; settings and server stay shared, as two
    // installs of one user would share the server.
    void useComputer(const QString& dir) { state.DataDirectory = dir; }
    QString local(const QString& dir) const { return dir + QStringLiteral("/JOTBOX.TPS"); }
    QString remote(const char* name = "JOTBOX.TPS") const
    {
        return server->root() + QStringLiteral("/notes/") + QLatin1String(name);
    }
    // SyncSilent is set only for this run and always cleared afterwards, so a later foreground run
    // is not silent by accident.
    void run(int mode, bool silent = false)
    {
        state.SyncSilent = silent ? 1 : 0;
        sync::FtpSynchronize(mode, services);
        state.SyncSilent = 0;
    }
    // "1" marks a sync left in doubt, "0" a settled one; an empty value means no run has recorded
    // either.
    QString failed() const { return settings::readText(settings, Setting::FailedSyncUpdate); }
    QString errors() const
    {
        QString all;
        // Messages are joined with '|', so an empty result means no error dialog was shown.
        for (const auto& c : dialogs->calls(ScriptedDialogs::Kind::GeneralError))
            all += c.text + u'|';
        return all;
    }
    // The server holds computer A's notes.
    void serverHasA()
    {
        writeNotes(computerA, {QStringLiteral("from A")});
        choices = {sync::KeepLocal};
        // Initialize with KeepLocal uploads A's file to the empty server directory.
        run(sync::Initialize);
        ASSERT_EQ(titlesIn(remote()), QStringList{QStringLiteral("from A")})
            << errors().toStdString();
        // The records are cleared so that later expectations count only the calling test's own
        // runs.
        dialogs->clear();
        statuses.clear();
        formsAsked.clear();
    }
};

TEST_P(FtpSynchronizeTest, TwoComputersStayInStep)
{
    // A sets up the empty directory with its notes.
    writeNotes(computerA, {QStringLiteral("from A")});
    choices = {sync::KeepLocal};
    run(sync::Initialize);
    // An Initialize run asks once, with form 0.
    EXPECT_EQ(formsAsked, std::vector<int>{0});
    EXPECT_EQ(errors(), QString());
    EXPECT_EQ(readAll(remote()), readAll(local(computerA)));
    // Neither the upload's temporary name nor the write-access probe file may be left on the
    // server.
    EXPECT_FALSE(QFile::exists(remote("JOTBOX.TPS.part")));
    EXPECT_FALSE(QFile::exists(remote("DUMMY.TST")));
    EXPECT_EQ(settings::readText(settings, Setting::FTPSync), QStringLiteral("notes"));
    EXPECT_EQ(failed(), QStringLiteral("0"));
    EXPECT_EQ(state.StartupSyncDone, 1);
    EXPECT_EQ(state.NotesChanged, 0);
    EXPECT_TRUE(statuses.contains(QStringLiteral("Uploading Notes ...")));
    // FTPLastUpdate holds a comma after an upload and none after the later download.
    EXPECT_TRUE(settings::readText(settings, Setting::FTPLastUpdate).contains(u','));

    // B keeps the server's copy; its own notes go into the roll-back ring.
    useComputer(computerB);
    state.reset();
    // useComputer is repeated after reset so the data directory is B whatever reset did to it.
    useComputer(computerB);
    writeNotes(computerB, {QStringLiteral("old B")});
    const QByteArray oldB = readAll(local(computerB));
    // With no stored counter, B's replaced file goes to JOTBOX.001 and the counter reads 1
    // afterwards.
    settings::remove(settings, Setting::FTPRollBack);
    choices = {sync::KeepRemote};
    run(sync::Initialize);
    EXPECT_EQ(errors(), QString());
    EXPECT_EQ(titlesIn(local(computerB)), QStringList{QStringLiteral("from A")});
    EXPECT_EQ(readAll(computerB + QStringLiteral("/JOTBOX.001")), oldB);
    EXPECT_FALSE(QFile::exists(computerB + QStringLiteral("/JOTBOXS.TPS")));
    EXPECT_EQ(settings::readInt(settings, Setting::FTPRollBack), 1);
    EXPECT_EQ(state.DownloadPending, 0);
    EXPECT_EQ(state.StartupSyncDone, 1);

    // B writes a note and uploads (the hourly run); A downloads at its start.
    writeNotes(computerB, {QStringLiteral("new in B")});
    // An upload only sends when NotesChanged is set, and clears it once the upload succeeds.
    state.NotesChanged = 1;
    run(sync::Upload, true);
    EXPECT_EQ(state.NotesChanged, 0);
    useComputer(computerA);
    // DownloadPending asks for the download and is cleared when it succeeds.
    state.DownloadPending = 1;
    run(sync::Download, true);
    EXPECT_EQ(errors(), QString());
    EXPECT_EQ(titlesIn(local(computerA)),
              (QStringList{QStringLiteral("from A"), QStringLiteral("new in B")}));
    EXPECT_EQ(state.DownloadPending, 0);
    EXPECT_FALSE(settings::readText(settings, Setting::FTPLastUpdate).contains(u','));
}

TEST_P(FtpSynchronizeTest, FirstSetUpOfAnEmptyDirectoryKeepingTheServersCopy)
{
    writeNotes(computerA, {QStringLiteral("mine")});
    const QByteArray before = readAll(local(computerA));
    // An empty FTPSync means no directory was ever set up.
    settings::writeText(settings, Setting::FTPSync, QString());
    choices = {sync::KeepRemote};
    run(sync::Initialize);
    // Nothing to download: the directory counts as set up, and the local
    // notes count as changed so that the next upload sends them.
    EXPECT_EQ(errors(), QString());
    // With nothing on the server to keep, the run still probes write access, leaves the local file
    // as it was and records the directory.
    EXPECT_TRUE(statuses.contains(QStringLiteral("Testing Write Access ...")));
    EXPECT_FALSE(QFile::exists(remote("DUMMY.TST")));
    EXPECT_EQ(readAll(local(computerA)), before);
    EXPECT_EQ(settings::readText(settings, Setting::FTPSync), QStringLiteral("notes"));
    EXPECT_EQ(state.NotesChanged, 1);
    EXPECT_EQ(state.StartupSyncDone, 1);
}

TEST_P(FtpSynchronizeTest, OnlyTheDirectoryThatWasSetUpIsUsed)
{
    writeNotes(computerA, {QStringLiteral("mine")});
    settings::writeText(settings, Setting::FTPDirectory, QStringLiteral("elsewhere"));
    state.NotesChanged = 1;
    // FTPDirectory no longer matches the recorded FTPSync, so each of modes 1, 2 and 4 returns
    // before any status, progress window, dialog or transfer.
    for (int mode : {1, 2, 4})
        run(mode);
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(progressOpened, 0);
    EXPECT_TRUE(dialogs->calls().empty());
    EXPECT_TRUE(QDir(server->root() + QStringLiteral("/notes")).isEmpty());
}

TEST_P(FtpSynchronizeTest, ADoubtfulStateAsksFirst)
{
    serverHasA();
    const QByteArray serverCopy = readAll(remote());
    // "1" puts the state in doubt, so the next run must ask before it moves either copy.
    settings::writeText(settings, Setting::FailedSyncUpdate, QStringLiteral("1"));
    writeNotes(computerA, {QStringLiteral("changed")});
    const QByteArray localCopy = readAll(local(computerA));
    state.NotesChanged = 1;

    run(sync::WebOnly, true); // does nothing, asks nothing
    EXPECT_TRUE(formsAsked.empty());

    choices = {sync::WorkOffline};
    run(sync::Upload, true);
    // The upload asks with form 1; WorkOffline sets SyncFailed and leaves the server's copy alone.
    EXPECT_EQ(formsAsked, std::vector<int>{1});
    EXPECT_EQ(state.SyncFailed, 1);
    EXPECT_EQ(readAll(remote()), serverCopy);

    // "Keep the server's copy" from an hourly run while a note is open: no
    // upload over it, no download under the note; the question stays.
    state.SyncFailed = 0;
    // An open note blocks the download; the upload is also withheld, and FailedSyncUpdate stays
    // "1" so the question comes again.
    state.OpenNotes.push_back({QStringLiteral("x"), 7});
    choices = {sync::KeepRemote};
    run(sync::Upload, true);
    EXPECT_EQ(readAll(remote()), serverCopy);
    EXPECT_EQ(readAll(local(computerA)), localCopy);
    EXPECT_EQ(failed(), QStringLiteral("1"));

    // With no note open it downloads.
    state.OpenNotes.clear();
    choices = {sync::KeepRemote};
    run(sync::Upload, true);
    EXPECT_EQ(readAll(remote()), serverCopy);
    EXPECT_EQ(titlesIn(local(computerA)), QStringList{QStringLiteral("from A")});
    EXPECT_EQ(failed(), QStringLiteral("0"));

    // Keeping the local copy uploads and settles the doubt.
    settings::writeText(settings, Setting::FailedSyncUpdate, QStringLiteral("1"));
    writeNotes(computerA, {QStringLiteral("local wins")});
    state.DownloadPending = 1;
    choices = {sync::KeepLocal};
    run(sync::Download, true);
    EXPECT_EQ(readAll(remote()), readAll(local(computerA)));
    EXPECT_EQ(failed(), QStringLiteral("0"));
    EXPECT_EQ(state.DownloadPending, 0);
    EXPECT_EQ(state.NotesChanged, 0);
}

TEST_P(FtpSynchronizeTest, WebPagesGoUpAndLeaveTheDataDirectory)
{
    writeNotes(computerA, {QStringLiteral("mine")});
    const QStringList pages{QStringLiteral("pwl1.htm"), QStringLiteral("pwl2.htm")};
    // The stub writes two pages into the data directory and queues them; the run must upload each
    // one and then remove it locally.
    services.buildWebPages = [&](const QString& dir, const QString&, int) {
        for (const QString& p : pages) {
            QFile f(dir + u'/' + p);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("<html>" + p.toUtf8() + "</html>");
        }
        sync::WebPagesResult result;
        result.queue = pages;
        return result;
    };
    run(sync::WebOnly);
    EXPECT_EQ(errors(), QString());
    for (const QString& p : pages) {
        EXPECT_EQ(readAll(server->root() + QStringLiteral("/notes/") + p),
                  "<html>" + p.toUtf8() + "</html>");
        EXPECT_FALSE(QFile::exists(computerA + u'/' + p));
    }
    // The status counts pages as "n of total".
    EXPECT_TRUE(statuses.contains(QStringLiteral("Updating Webpages 2 of 2 ...")));
    EXPECT_FALSE(QFile::exists(remote())); // the notes stay where they are
    // While the state is in doubt, no web-only run.
    settings::writeText(settings, Setting::FailedSyncUpdate, QStringLiteral("1"));
    statuses.clear();
    run(sync::WebOnly);
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_TRUE(formsAsked.empty());
}

TEST_P(FtpSynchronizeTest, PublishedPagesOfTheNotesGoUpAndLeaveTheDataDirectory)
{
    writeNotes(computerA, {QStringLiteral("Published <b>note</b>")});
    // BuildWebPages builds real pages; a style starting with '1' selects the mobile layout.
    services.buildWebPages = [](const QString& dir, const QString& style, int mode) {
        sync::WebRun web;
        web.mode = mode;
        web.dataDirectory = dir;
        web.user = QStringLiteral("ABC");
        web.baseName = QStringLiteral("mynotes");
        web.mobile = style.startsWith(QLatin1Char('1'));
        web.today = platform::Clock::today();
        web.assetDirectory = QStringLiteral(PINWELL_SOURCE_DIR "/assets/web");
        return sync::BuildWebPages(web);
    };
    choices = {sync::KeepLocal};
    run(sync::Initialize);
    EXPECT_EQ(errors(), QString());
    const QDir onServer(server->root() + QStringLiteral("/notes"));
    const QStringList pages = onServer.entryList({QStringLiteral("pwl*.htm")}, QDir::Files);
    ASSERT_EQ(pages.size(), 1);
    // The title's markup must come out escaped in the page.
    EXPECT_TRUE(readAll(onServer.filePath(pages[0])).contains("Published &lt;b&gt;note&lt;/b&gt;"));
    for (const char* name : {"mynotes.htm", "index.htm", "pinwell.css", "iphonenav.js"})
        EXPECT_TRUE(onServer.exists(QString::fromLatin1(name))) << name;
    // Sent pages leave the data directory; the style sheets stay for the next run.
    EXPECT_TRUE(QDir(computerA).entryList({QStringLiteral("*.htm")}, QDir::Files).isEmpty());
    EXPECT_TRUE(QFile::exists(computerA + QStringLiteral("/pinwell.css")));

    // A note locked since: its page is taken off the server by the next
    // run, found in the server's listing (the data directory has no copy
    // left). So are a gone note's page and subject pages past the count;
    // another user's note page, another base's pages and files that are
    // not pages stay.
    {
        // The first note gets a stored id, and a note of user XYZ is added, so the next run sees
        // one own page to withdraw and one other user's page to keep.
        StickyTable t(computerA);
        ASSERT_EQ(t.open(), 0);
        ASSERT_EQ(t.setPhysical(), 0);
        ASSERT_EQ(t.next(), 0);
        t.rec.STOREDID = QStringLiteral("secret");
        ASSERT_EQ(t.put(), 0);
        t.clear();
        t.rec.ENTRYPER = QStringLiteral("XYZ");
        t.rec.ENTRYDATE = 80001;
        t.rec.ENTRYTIME = 4242;
        ASSERT_EQ(t.add(), 0);
    }
    const QString othersPage = sync::notePageName(80001, 4242);
    const QStringList withdrawn = {QStringLiteral("pwl00800000000001.htm"),
                                   QStringLiteral("mynotes001.htm"),
                                   QStringLiteral("mynotes012.htm")};
    const QStringList kept = {othersPage,
                              QStringLiteral("mynotes2001.htm"),
                              QStringLiteral("mynotes01.htm"),
                              QStringLiteral("pwl1234.htm"),
                              QStringLiteral("readme.htm"),
                              QStringLiteral("notes.txt")};
    // Empty files under each name are enough, since only whether the name is deleted is checked.
    for (const QString& name : withdrawn + kept) {
        QFile f(onServer.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The page's local copy is already gone, so only the server's listing can lead the run to
    // withdraw it.
    ASSERT_FALSE(QFile::exists(computerA + u'/' + pages[0]));
    run(sync::Upload, true);
    EXPECT_EQ(errors(), QString());
    EXPECT_FALSE(onServer.exists(pages[0]));
    for (const QString& name : withdrawn)
        EXPECT_FALSE(onServer.exists(name)) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(onServer.exists(name)) << name.toStdString();
    EXPECT_TRUE(onServer.exists(QStringLiteral("mynotes.htm")));
    EXPECT_TRUE(QFile::exists(remote()));
}

TEST_P(FtpSynchronizeTest, SettingUpWithAnUnusableServerCopyRecordsNothing)
{
    writeNotes(computerA, {QStringLiteral("mine")});
    const QByteArray mine = readAll(local(computerA));
    QFile f(remote());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 50000 bytes of 'q' are not a notes file, so KeepRemote finds something that cannot be
    // downloaded, not an empty directory.
    f.write(QByteArray(50000, 'q'));
    f.close();
    settings::writeText(settings, Setting::FTPSync, QString());
    state.NotesChanged = 1;
    choices = {sync::KeepRemote};
    run(sync::Initialize);
    // Not "the server is empty": the next upload must not take the
    // directory as set up and overwrite what is there.
    EXPECT_TRUE(errors().startsWith(
        QStringLiteral("Unable to download the notes file from the FTP server.")));
    EXPECT_EQ(settings::readText(settings, Setting::FTPSync), QString());
    EXPECT_EQ(readAll(local(computerA)), mine);
    EXPECT_EQ(readAll(remote()), QByteArray(50000, 'q'));
    EXPECT_EQ(state.StartupSyncDone, 0);
}

TEST_P(FtpSynchronizeTest, ACancelledFirstSetUpRecordsAndChangesNothing)
{
    writeNotes(computerA, {QStringLiteral("mine")});
    const QByteArray before = readAll(local(computerA));
    const QStringList files = QDir(computerA).entryList(QDir::Files, QDir::Name);
    settings::writeText(settings, Setting::FTPSync, QString());
    state.NotesChanged = 1;
    choices = {sync::Cancel};
    // A cancelled first set-up must not even connect: connections stays 0, no setting is written,
    // no local file is added and the flags keep their values.
    run(sync::Initialize);
    EXPECT_EQ(formsAsked, std::vector<int>{0});
    EXPECT_TRUE(dialogs->calls().empty());
    EXPECT_EQ(progressOpened, 0);
    EXPECT_EQ(server->connections(), 0);
    EXPECT_EQ(settings::readText(settings, Setting::FTPSync), QString());
    EXPECT_EQ(failed(), QString());
    EXPECT_EQ(settings::readText(settings, Setting::FTPLastUpdate), QString());
    EXPECT_EQ(state.StartupSyncDone, 0);
    EXPECT_EQ(state.NotesChanged, 1);
    EXPECT_EQ(state.SyncFailed, 0);
    EXPECT_EQ(readAll(local(computerA)), before);
    EXPECT_EQ(QDir(computerA).entryList(QDir::Files, QDir::Name), files);
    EXPECT_TRUE(QDir(server->root() + QStringLiteral("/notes")).isEmpty());
    // Still not set up: the hourly upload goes nowhere.
    run(sync::Upload, true);
    EXPECT_EQ(server->connections(), 0);
    EXPECT_FALSE(QFile::exists(remote()));
}

TEST_P(FtpSynchronizeTest, SettingUpByKeepingTheServersCopyRecordsTheDirectory)
{
    serverHasA();
    useComputer(computerB);
    // Never set up, or set up with another directory.
    for (const QString& before : {QString(), QStringLiteral("elsewhere")}) {
        SCOPED_TRACE(before.toStdString());
        writeNotes(computerB, {QStringLiteral("old B")});
        settings::writeText(settings, Setting::FTPSync, before);
        state.StartupSyncDone = 0;
        choices = {sync::KeepRemote};
        run(sync::Initialize);
        EXPECT_EQ(errors(), QString());
        EXPECT_EQ(titlesIn(local(computerB)), QStringList{QStringLiteral("from A")});
        EXPECT_EQ(settings::readText(settings, Setting::FTPSync), QStringLiteral("notes"));
        EXPECT_EQ(state.StartupSyncDone, 1);
        EXPECT_EQ(failed(), QStringLiteral("0"));
    }
    // Set up, so B's next upload reaches the server.
    writeNotes(computerB, {QStringLiteral("new in B")});
    state.NotesChanged = 1;
    run(sync::Upload, true);
    EXPECT_EQ(errors(), QString());
    EXPECT_EQ(readAll(remote()), readAll(local(computerB)));
}

TEST_P(FtpSynchronizeTest, EachRunLogsInOnce)
{
    // Runs with many commands: web pages to send and withdraw, assets, the
    // notes file both ways.
    state.EntryPer = QStringLiteral("ABC");
    settings::writeText(settings, Setting::FTPAsWebpage, QStringLiteral("1"));
    services.buildWebPages =
        sync::settingsWebPages(QStringLiteral(PINWELL_SOURCE_DIR "/assets/web"));
    writeNotes(computerA, {QStringLiteral("one"), QStringLiteral("two")}, published);
    const struct
    {
        const char* what;
        int mode;
        int choice;
    } runs[] = {
        {"set up, keep local", sync::Initialize, sync::KeepLocal},
        {"upload", sync::Upload, sync::Cancel},
        {"web only", sync::WebOnly, sync::Cancel},
        {"download", sync::Download, sync::Cancel},
        {"set up, keep remote", sync::Initialize, sync::KeepRemote},
    };
    int expected = 0;
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        // Each run first adds a published note, so it always has a page to send as well as the
        // notes file.
        writeNotes(computerA, {QStringLiteral("more")}, published);
        state.NotesChanged = 1;
        choices = {r.choice};
        run(r.mode, true);
        ++expected;
        EXPECT_EQ(errors(), QString());
        // The server's counters add up over the loop, so each run must add exactly one connection
        // and one login however many commands it sends.
        EXPECT_EQ(server->connections(), expected);
        EXPECT_EQ(server->logins(), expected);
    }
    EXPECT_FALSE(QDir(server->root() + QStringLiteral("/notes"))
                     .entryList({QStringLiteral("pwl*.htm")}, QDir::Files)
                     .isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Transfers, FtpSynchronizeTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(param.param == 0   ? "Active"
                                                : param.param == 1 ? "Passive"
                                                                   : "Secure");
                         });

// Faults, on passive transfers: the local file is byte for byte what it was
// (or a good download), the server's copy whole.
class FtpSyncFaultTest : public FtpSynchronizeTest
{
};

TEST_P(FtpSyncFaultTest, RefusedLoginAndMissingDirectory)
{
    writeNotes(computerA, {QStringLiteral("mine")});
    settings::writeText(settings, Setting::FTPPassword, QStringLiteral("Wr0ng-Passw0rd"));
    // CSTrace 1 writes cstrace.log into the data directory, checked below for the masked password.
    settings::writeNumber(settings, Setting::CSTrace, 1);
    // In the background nothing is said and nothing changes.
    run(sync::Upload, true);
    EXPECT_TRUE(dialogs->calls().empty());
    EXPECT_EQ(state.SyncFailed, 0);
    EXPECT_EQ(failed(), QString());
    // In the foreground the user hears of it, and the next run will ask.
    run(sync::Upload);
    // A foreground failure shows one error dialog, sets SyncFailed and records FailedSyncUpdate as
    // "1".
    ASSERT_EQ(dialogs->calls(ScriptedDialogs::Kind::GeneralError).size(), 1u);
    const auto call = dialogs->calls(ScriptedDialogs::Kind::GeneralError).front();
    EXPECT_TRUE(call.text.startsWith(QStringLiteral("Unable to connect to the FTP server.\r\r")));
    EXPECT_EQ(call.detail, QStringLiteral("FTP Synchronization Failed"));
    EXPECT_EQ(call.title, QStringLiteral("Synchronization Error"));
    EXPECT_EQ(state.SyncFailed, 1);
    EXPECT_EQ(failed(), QStringLiteral("1"));
    const QByteArray trace = readAll(computerA + QStringLiteral("/cstrace.log"));
    EXPECT_TRUE(trace.contains("PASS ****"));
    EXPECT_FALSE(trace.contains("Wr0ng"));
    EXPECT_FALSE(errors().contains(QStringLiteral("Wr0ng")));

    dialogs->clear();
    settings::writeText(settings, Setting::FTPPassword, QStringLiteral("secret"));
    settings::writeText(settings, Setting::FailedSyncUpdate, QStringLiteral("0"));
    // Both settings name a directory the server lacks, so the failure comes from changing
    // directory, not from a mismatch of settings.
    settings::writeText(settings, Setting::FTPDirectory, QStringLiteral("gone"));
    settings::writeText(settings, Setting::FTPSync, QStringLiteral("gone"));
    run(sync::Upload, true);
    EXPECT_TRUE(errors().startsWith(
        QStringLiteral("Unable to open the directory on the FTP server:\r\rgone\r\rError: ")))
        << errors().toStdString();
}

TEST_P(FtpSyncFaultTest, FailedUploadsLeaveTheServersCopy)
{
    serverHasA();
    const QByteArray serverCopy = readAll(remote());
    // Forty notes make the local file larger than the server's copy.
    writeNotes(computerA, QStringList(40, QStringLiteral("more")));
    const QByteArray localCopy = readAll(local(computerA));
    struct Case
    {
        const char* name;
        QJsonObject faults;
    };
    const Case cases[] = {
        {"cut", QJsonObject{{QStringLiteral("cut_stor"), 20000}}},
        {"full", QJsonObject{{QStringLiteral("full"), true}}},
    };
    for (const Case& c : cases) {
        dialogs->clear();
        // cut_stor and full make the upload fail in different ways; in each case the server keeps
        // its old copy, the local file is untouched and NotesChanged stays 1, so a later run
        // retries.
        server->setFaults(c.faults);
        state.NotesChanged = 1;
        run(sync::Upload, true);
        EXPECT_TRUE(errors().startsWith(
            QStringLiteral("Unable to upload the notes file:\r\rJOTBOX.TPS\r\rError: ")))
            << c.name << errors().toStdString();
        EXPECT_EQ(readAll(remote()), serverCopy) << c.name;
        EXPECT_EQ(readAll(local(computerA)), localCopy) << c.name;
        EXPECT_EQ(state.NotesChanged, 1) << c.name;
    }
    // A server that will not rename over a file still gets the new copy.
    dialogs->clear();
    // When the server will not rename onto an existing file, the run still has to end with the new
    // copy in place.
    server->setFaults(QJsonObject{{QStringLiteral("no_rename_over"), true}});
    run(sync::Upload, true);
    EXPECT_EQ(errors(), QString());
    EXPECT_EQ(readAll(remote()), localCopy);
}

TEST_P(FtpSyncFaultTest, BadDownloadsLeaveTheLocalFile)
{
    serverHasA();
    const QByteArray good = readAll(remote());
    writeNotes(computerA, {QStringLiteral("local only")});
    const QByteArray localCopy = readAll(local(computerA));
    struct Case
    {
        const char* name;
        QByteArray serverFile;
        QJsonObject faults;
        const char* why;
    };
    // Each case replaces the server's file before the run: a good file with a cut transfer, 40000
    // bytes that are not a notes file, and the first half of a good file. An empty why is
    // contained in any message.
    const Case cases[] = {
        {"cut transfer", good, QJsonObject{{QStringLiteral("cut_retr"), 5000}}, ""},
        {"not a notes file", QByteArray(40000, 'z'), {}, "not a notes file of this program"},
        {"cut notes file", good.left(good.size() / 2), {}, ""},
    };
    for (const Case& c : cases) {
        dialogs->clear();
        QFile f(remote());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.serverFile);
        f.close();
        server->setFaults(c.faults);
        state.DownloadPending = 1;
        run(sync::Download, true);
        EXPECT_TRUE(errors().startsWith(
            QStringLiteral("Unable to download the notes file from the FTP server.\r\rError: ")))
            << c.name << errors().toStdString();
        EXPECT_TRUE(errors().contains(QLatin1String(c.why))) << c.name;
        EXPECT_EQ(readAll(local(computerA)), localCopy) << c.name;
        // A failed download must leave neither the downloaded copy nor a roll-back copy, and
        // DownloadPending stays 1 so the next run tries again.
        EXPECT_FALSE(QFile::exists(computerA + QStringLiteral("/JOTBOXS.TPS"))) << c.name;
        EXPECT_FALSE(QFile::exists(computerA + QStringLiteral("/JOTBOX.001"))) << c.name;
        EXPECT_EQ(state.DownloadPending, 1) << c.name;
    }
}

TEST_P(FtpSyncFaultTest, FullLocalDiskLeavesTheLocalFile)
{
    serverHasA();
    writeNotes(computerA, QStringList(100, QStringLiteral("local")));
    useComputer(computerB);
    writeNotes(computerB, {QStringLiteral("b")});
    const QByteArray localCopy = readAll(local(computerB));
    // Put A's larger file on the server.
    ASSERT_TRUE(QFile::remove(remote()));
    ASSERT_TRUE(QFile::copy(local(computerA), remote()));
    const qint64 serverSize = QFileInfo(remote()).size();
    // The limit set below is half the server's size, more than 1.5 times B's file. For example, a
    // 30000-byte local file means a server file above 90000 and a limit above 45000. B's own file
    // stays writable while the download hits the limit.
    ASSERT_GT(serverSize, 3 * localCopy.size());
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = rlim_t(serverSize / 2);
    // Only the soft limit is lowered; it is restored straight after the run so later file writes
    // in the process are not cut.
    setrlimit(RLIMIT_FSIZE, &small);
    state.DownloadPending = 1;
    run(sync::Download, true);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(errors().startsWith(
        QStringLiteral("Unable to download the notes file from the FTP server.")))
        << errors().toStdString();
    EXPECT_EQ(readAll(local(computerB)), localCopy);
    EXPECT_FALSE(QFile::exists(computerB + QStringLiteral("/JOTBOXS.TPS")));
}

TEST_P(FtpSyncFaultTest, ServerGoneMidTransfer)
{
    serverHasA();
    writeNotes(computerA, QStringList(200, QStringLiteral("big")));
    ASSERT_TRUE(QFile::remove(remote()));
    ASSERT_TRUE(QFile::copy(local(computerA), remote()));
    useComputer(computerB);
    writeNotes(computerB, {QStringLiteral("b")});
    const QByteArray localCopy = readAll(local(computerB));
    // Throttling keeps the download running long enough for the thread to kill the server during
    // it.
    server->setFaults(QJsonObject{{QStringLiteral("throttle"), 20000}});
    std::thread killer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        server->kill();
    });
    state.DownloadPending = 1;
    run(sync::Download, true);
    // The thread is joined before any check so it cannot outlive the fixture's server.
    killer.join();
    EXPECT_TRUE(errors().startsWith(
        QStringLiteral("Unable to download the notes file from the FTP server.")))
        << errors().toStdString();
    EXPECT_EQ(readAll(local(computerB)), localCopy);
    EXPECT_FALSE(QFile::exists(computerB + QStringLiteral("/JOTBOXS.TPS")));
}

TEST_P(FtpSyncFaultTest, TheRollBackRingWraps)
{
    serverHasA();
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "JOTBOX.001"}, {"0", "JOTBOX.001"}, {"9", "JOTBOX.010"}, {"10", "JOTBOX.001"}};
    for (const auto& [stored, copy] : cases) {
        // The expected copy is removed first, so the check sees only the copy this run made of the
        // file as it was before the download.
        QDir(computerA).remove(QLatin1String(copy));
        if (stored)
            settings::writeText(settings, Setting::FTPRollBack, QLatin1String(stored));
        else
            settings::remove(settings, Setting::FTPRollBack);
        const QByteArray before = readAll(local(computerA));
        run(sync::Download, true);
        EXPECT_EQ(errors(), QString());
        EXPECT_EQ(readAll(computerA + u'/' + QLatin1String(copy)), before)
            << (stored ? stored : "absent");
    }
}

TEST_P(FtpSyncFaultTest, AnOlderLayoutOnTheServerIsConverted)
{
    QTemporaryDir old;
    {
        // OldStickyTable writes a file in the older layout, which only the converter can turn into
        // the current one.
        OldStickyTable t(old.path());
        ASSERT_EQ(t.open(), 0);
        t.clear();
        t.rec.ENTRYPER = QStringLiteral("ABC");
        t.rec.ENTRYDATE = 80000;
        t.rec.ENTRYTIME = 5;
        t.rec.TITLEBAR = QStringLiteral("from an old version");
        ASSERT_EQ(t.add(), 0);
        t.close();
    }
    ASSERT_TRUE(QFile::copy(old.filePath(QStringLiteral("JOTBOX.TPS")), remote()));
    writeNotes(computerA, {QStringLiteral("mine")});
    const QByteArray mine = readAll(local(computerA));
    // A converter that fails keeps the local file.
    {
        // With no usable Qt platform, the converter run fails and the local file must stay as it
        // was; the setting holds only inside this block.
        pinwell::testing::ScopedEnv noDisplay("QT_QPA_PLATFORM", "none");
        run(sync::Download, true);
    }
    EXPECT_TRUE(errors().contains(QStringLiteral("layout this program cannot read")));
    EXPECT_EQ(readAll(local(computerA)), mine);
    dialogs->clear();
    pinwell::testing::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
    run(sync::Download, true);
    EXPECT_EQ(errors(), QString());
    EXPECT_EQ(titlesIn(local(computerA)), QStringList{QStringLiteral("from an old version")});
}

TEST_P(FtpSyncFaultTest, ExitUploadWhenTheSetUpDirectoryIsTheLoginDirectory)
{
    writeNotes(computerA, {QStringLiteral("mine")});
    // Both settings are empty, so the recorded directory is the login directory and the upload
    // lands in the server's root.
    settings::writeText(settings, Setting::FTPDirectory, QString());
    settings::writeText(settings, Setting::FTPSync, QString());
    state.NotesChanged = 1;
    // The exit step is reset first, so this test's call counts as its first.
    resetExitStepForTests();
    int runs = 0;
    // The callback must run in the foreground, since SyncSilent is 0 inside it, and exactly once.
    ApplicationExitStep(1, 0, [&](int mode) {
        ++runs;
        EXPECT_EQ(state.SyncSilent, 0);
        sync::FtpSynchronize(mode, services);
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(readAll(server->root() + QStringLiteral("/JOTBOX.TPS")), readAll(local(computerA)));
    // Offline, or nothing changed: no upload.
    state.NotesChanged = 1;
    // SyncFailed set, and then nothing changed: in neither case may the exit step call the
    // callback again.
    state.SyncFailed = 1;
    ApplicationExitStep(1, 0, [&](int) { ++runs; });
    state.SyncFailed = 0;
    state.NotesChanged = 0;
    ApplicationExitStep(1, 0, [&](int) { ++runs; });
    EXPECT_EQ(runs, 1);
}

INSTANTIATE_TEST_SUITE_P(Passive, FtpSyncFaultTest, ::testing::Values(1));

// Web pages from the notes, as the program builds them from its settings,
// on passive transfers.
class FtpSyncWebTest : public FtpSynchronizeTest
{
protected:
    void SetUp() override
    {
        FtpSynchronizeTest::SetUp();
        // The notes are written under ABC, so they count as this user's and get pages.
        state.EntryPer = QStringLiteral("ABC");
        settings::writeText(settings, Setting::FTPWebpageName, QStringLiteral("mynotes"));
        services.buildWebPages =
            sync::settingsWebPages(QStringLiteral(PINWELL_SOURCE_DIR "/assets/web"));
    }
    QStringList onServer(const QString& pattern) const
    {
        // Sorted by name so lists compare in a fixed order.
        return QDir(server->root() + QStringLiteral("/notes"))
            .entryList({pattern}, QDir::Files, QDir::Name);
    }
    QStringList inDataDirectory(const QString& pattern) const
    {
        return QDir(computerA).entryList({pattern}, QDir::Files, QDir::Name);
    }
};

TEST_P(FtpSyncWebTest, PublishingOffSendsAndWritesNoPage)
{
    writeNotes(computerA, {QStringLiteral("mine")}, published);
    // A null value leaves the setting unset; "0" is then written explicitly. Both must publish
    // nothing.
    for (const char* value : {static_cast<const char*>(nullptr), "0"}) {
        SCOPED_TRACE(value ? value : "unset");
        if (value)
            settings::writeText(settings, Setting::FTPAsWebpage, QLatin1String(value));
        for (const int mode : {int(sync::Upload), int(sync::WebOnly)}) {
            state.NotesChanged = 1;
            run(mode, true);
            EXPECT_EQ(errors(), QString());
        }
        // Only the notes file reaches the server, and no page or style sheet is written locally.
        EXPECT_EQ(onServer(QStringLiteral("*")), QStringList{QStringLiteral("JOTBOX.TPS")});
        EXPECT_EQ(inDataDirectory(QStringLiteral("*.htm")), QStringList());
        EXPECT_EQ(inDataDirectory(QStringLiteral("*.css")), QStringList());
    }
    // On, the same run publishes.
    settings::writeText(settings, Setting::FTPAsWebpage, QStringLiteral("1"));
    run(sync::WebOnly, true);
    EXPECT_EQ(errors(), QString());
    EXPECT_EQ(onServer(QStringLiteral("mynotes.htm")), QStringList{QStringLiteral("mynotes.htm")});
    EXPECT_EQ(onServer(QStringLiteral("pwl*.htm")).size(), 1);
}

TEST_P(FtpSyncWebTest, APageThatDidNotGoUpIsSentByTheNextRun)
{
    settings::writeText(settings, Setting::FTPAsWebpage, QStringLiteral("1"));
    writeNotes(computerA, {QStringLiteral("Sent later")}, published);
    // With the server full, the page is built and left in the data directory; the next run sends
    // it and removes it locally.
    server->setFaults(QJsonObject{{QStringLiteral("full"), true}});
    run(sync::WebOnly, true);
    EXPECT_TRUE(onServer(QStringLiteral("*.htm")).isEmpty());
    // Written, its mark cleared, waiting in the data directory.
    const QStringList waiting = inDataDirectory(QStringLiteral("pwl*.htm"));
    ASSERT_EQ(waiting.size(), 1);
    const QByteArray page = readAll(computerA + u'/' + waiting[0]);
    EXPECT_TRUE(page.contains("Sent later"));
    server->setFaults({});
    run(sync::WebOnly, true);
    EXPECT_EQ(errors(), QString());
    EXPECT_EQ(readAll(server->root() + QStringLiteral("/notes/") + waiting[0]), page);
    EXPECT_TRUE(inDataDirectory(QStringLiteral("*.htm")).isEmpty());
}

TEST_P(FtpSyncWebTest, TheUsersOwnStyleSheetIsWhatTheServerGets)
{
    settings::writeText(settings, Setting::FTPAsWebpage, QStringLiteral("1"));
    writeNotes(computerA, {QStringLiteral("mine")}, published);
    const QByteArray own = "body { background: khaki; }\n";
    {
        QFile css(computerA + QStringLiteral("/pinwell.css"));
        ASSERT_TRUE(css.open(QIODevice::WriteOnly));
        css.write(own);
    }
    choices = {sync::KeepLocal};
    settings::writeText(settings, Setting::FTPSync, QString());
    run(sync::Initialize);
    EXPECT_EQ(errors(), QString());
    // A style sheet the user put in the data directory is neither overwritten locally nor replaced
    // on the server, while the script comes from the asset directory.
    EXPECT_EQ(readAll(computerA + QStringLiteral("/pinwell.css")), own);
    EXPECT_EQ(readAll(remote("pinwell.css")), own);
    EXPECT_EQ(readAll(remote("iphonenav.js")),
              readAll(QStringLiteral(PINWELL_SOURCE_DIR "/assets/web/iphonenav.js")));
}

INSTANTIATE_TEST_SUITE_P(Passive, FtpSyncWebTest, ::testing::Values(1));

} // namespace
