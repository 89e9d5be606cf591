// The real jotbox with a real FTP server: the notes come down at the start,
// and the last changes go up once when the program ends, by the tray's Exit
// or by SIGTERM, also when SIGTERM comes while a run is under way.
#include "DesktopHelpers.h"
#include "core/Tables.h"
#include "support/FtpServer.h"
#include "support/QtPrint.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace pinwell;
using namespace pinwell::desktop;

namespace {

const QString NewNoteTitle = QStringLiteral("New Note");

// The note texts in a notes file, read from a copy.
QByteArray allTexts(const QString& path)
{
    QByteArray out;
    std::thread([&] {
        QTemporaryDir aside;
        QFile::copy(path, aside.filePath(QStringLiteral("JOTBOX.TPS")));
        StickyTable t(aside.path());
        if (t.open() != 0)
            return;
        if (t.setPhysical() == 0)
            while (t.next() == 0)
                out += t.rec.NOTETEXT + '\n';
        t.close();
    }).join();
    return out;
}

int count(const QString& text, const QString& what)
{
    return int(text.count(what));
}

class SyncDesktopTest : public ::testing::Test
{
protected:
    pinwell::testing::FtpServer server;
    JotboxRun jotbox;

    QString serverFile() const { return server.root() + QStringLiteral("/notes/JOTBOX.TPS"); }

    // Synchronisation set up with the server holding the same notes as the
    // data directory; started, with the start-up download over.
    void startSynchronised()
    {
        ASSERT_TRUE(server.isRunning()) << server.error();
        QDir(server.root()).mkpath(QStringLiteral("notes"));
        jotbox.addNote(QStringLiteral("already there"), "already there");
        ASSERT_TRUE(
            QFile::copy(jotbox.dataDirectory() + QStringLiteral("/JOTBOX.TPS"), serverFile()));
        const std::pair<const char*, QString> settings[] = {
            {"FTPShutdownSync", QStringLiteral("1")},    {"FTPSite", QStringLiteral("127.0.0.1")},
            {"FTPPort", QString::number(server.port())}, {"FTPUser", QStringLiteral("user")},
            {"FTPPassword", QStringLiteral("secret")},   {"FTPDirectory", QStringLiteral("notes")},
            {"FTPSync", QStringLiteral("notes")},        {"FTPPassive", QStringLiteral("1")},
        };
        for (const auto& [name, value] : settings)
            jotbox.setSetting(QString::fromLatin1(name), value);
        ASSERT_TRUE(jotbox.start());
        ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: sync downloaded"), 30000))
            << jotbox.output();
        ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: sync mode 2 ended")));
    }

    // A new note with the text, closed again.
    void writeNote(const QString& text)
    {
        const int before = int(visibleWindows(NewNoteTitle).size());
        pressKeys(QStringLiteral("ctrl+alt+n"));
        ASSERT_TRUE(waitUntil([&] {
            return int(visibleWindows(NewNoteTitle).size()) == before + 1;
        })) << jotbox.output();
        const QString note = visibleWindows(NewNoteTitle).value(0);
        run(QStringLiteral("xdotool"),
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), note});
        run(QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
        QThread::msleep(300);
        pressKeys(QStringLiteral("alt+F4"));
        ASSERT_TRUE(waitUntil([&] { return visibleWindows(NewNoteTitle).isEmpty(); }));
    }
};

TEST_F(SyncDesktopTest, SigtermUploadsTheLastChangesOnce)
{
    startSynchronised();
    // The first note closed after the start goes up at once (the first
    // hourly check); the one after it waits for the next hour.
    writeNote(QStringLiteral("first change"));
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: sync uploaded"))) << jotbox.output();
    writeNote(QStringLiteral("second change"));
    QThread::msleep(1500);
    EXPECT_FALSE(allTexts(serverFile()).contains("second change"));
    const int uploadsBefore = count(jotbox.output(), QStringLiteral("sync uploaded"));

    ASSERT_TRUE(jotbox.terminate());
    EXPECT_EQ(count(jotbox.output(), QStringLiteral("sync uploaded")), uploadsBefore + 1)
        << jotbox.output();
    EXPECT_TRUE(allTexts(serverFile()).contains("second change"));
}

TEST_F(SyncDesktopTest, TheTrayExitUploadsTheLastChangesOnce)
{
    startSynchronised();
    writeNote(QStringLiteral("first change"));
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: sync uploaded"))) << jotbox.output();
    writeNote(QStringLiteral("made before exit"));
    const int uploadsBefore = count(jotbox.output(), QStringLiteral("sync uploaded"));

    ASSERT_TRUE(waitUntil([] { return trayIconGeometry().has_value(); }));
    click(trayIconGeometry()->center(), 3);
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: tray menu shown"))) << jotbox.output();
    QThread::msleep(300);
    pressKeys(QStringLiteral("Up")); // the last item: Exit
    pressKeys(QStringLiteral("Return"));
    ASSERT_TRUE(jotbox.waitForCleanExit()) << jotbox.output();
    EXPECT_EQ(count(jotbox.output(), QStringLiteral("sync uploaded")), uploadsBefore + 1)
        << jotbox.output();
    EXPECT_TRUE(allTexts(serverFile()).contains("made before exit"));
}

TEST_F(SyncDesktopTest, SigtermDuringARunWaitsForIt)
{
    startSynchronised();
    // A slow server: the upload after the first note takes seconds.
    server.setFaults(QJsonObject{{QStringLiteral("throttle"), 4000}});
    writeNote(QStringLiteral("slow change"));
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: sync mode 1 started")))
        << jotbox.output();
    ASSERT_TRUE(jotbox.terminate());
    const QString out = jotbox.output();
    // One run, ended before the program: no second run beside it, and the
    // server holds the whole new file.
    EXPECT_EQ(count(out, QStringLiteral("sync mode 1 started")), 1) << out;
    EXPECT_EQ(count(out, QStringLiteral("sync uploaded")), 1) << out;
    EXPECT_TRUE(allTexts(serverFile()).contains("slow change"));
    EXPECT_FALSE(QFile::exists(server.root() + QStringLiteral("/notes/JOTBOX.TPS.part")));
}

} // namespace
