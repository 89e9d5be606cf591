// The tray icon component without a tray (offscreen): adding fails with its
// error and nothing else breaks; pictures by resource name, the "/USELOADICON"
// switch, and the tray log for a picture that does not exist.
#include "platform/widgets/TrayIcon.h"

#include "platform/settings/IniFile.h"
#include "platform/widgets/Pictures.h"
#include "support/QtPrint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pinwell;
using platform::TrayIcon;

namespace {

class TrayIconTest : public ::testing::Test
{
protected:
    QTemporaryDir dir; // the current directory, where the tray log goes
    QString oldCurrent = QDir::currentPath();
    void SetUp() override { QDir::setCurrent(dir.path()); }
    void TearDown() override { QDir::setCurrent(oldCurrent); }
    QString logFile() const { return QDir(dir.path()).filePath(TrayIcon::logFileName()); }
};

} // namespace

TEST_F(TrayIconTest, WithoutATrayTheIconIsNotAddedAndSaysWhy)
{
    TrayIcon tray;
    EXPECT_FALSE(
        tray.AddTrayIcon(142, true, QStringLiteral("jotbox_ico"), QStringLiteral("Pinwell")));
    EXPECT_FALSE(tray.isAdded());
    EXPECT_TRUE(tray.lastError().startsWith(QLatin1String("NotifyIcon(Add) failed, API error ")));
    EXPECT_EQ(tray.systemTrayIcon(), nullptr);
    // Everything else still works.
    EXPECT_EQ(tray.pictureName(), QStringLiteral("JOTBOX_ICO"));
    EXPECT_EQ(tray.SetTrayPicture(QStringLiteral("notes2.ico")), 0);
    EXPECT_EQ(tray.pictureName(), QStringLiteral("NOTES2_ICO"));
    tray.SetTrayTip(QString(200, QLatin1Char('x')));
    EXPECT_EQ(tray.tip().size(), 128);
    tray.RemoveTrayIcon();
    EXPECT_FALSE(QFile::exists(logFile()));
}

TEST_F(TrayIconTest, PicturesAreLookedUpByResourceNameAndLoadedOnce)
{
    TrayIcon tray;
    tray.AddTrayIcon(142, true, QStringLiteral("jotbox_ico"), QStringLiteral("Pinwell"));
    EXPECT_EQ(tray.currentIcon().cacheKey(),
              platform::picture(QStringLiteral("jotbox.ico")).cacheKey());
    // The same resource under its file-like name: nothing to do.
    EXPECT_EQ(tray.SetTrayPicture(QStringLiteral("jotbox.ico  ")), 1);
    EXPECT_EQ(tray.SetTrayPicture(QStringLiteral("jotboxD.ico")), 0);
    EXPECT_EQ(tray.currentIcon().cacheKey(),
              platform::picture(QStringLiteral("JOTBOXD_ICO")).cacheKey());
}

TEST_F(TrayIconTest, AMissingPictureIsLoggedAndTheIconKeepsItsPicture)
{
    TrayIcon tray;
    tray.AddTrayIcon(142, true, QStringLiteral("jotbox_ico"), QStringLiteral("Pinwell"));
    const qint64 before = tray.currentIcon().cacheKey();
    EXPECT_EQ(tray.SetTrayPicture(QStringLiteral("nosuch.ico")), 0);
    EXPECT_EQ(tray.pictureName(), QStringLiteral("NOSUCH_ICO"));
    EXPECT_EQ(tray.currentIcon().cacheKey(), before);
    EXPECT_EQ(tray.lastError(), QStringLiteral("LoadImage failed, API error 2"));
    EXPECT_EQ(platform::IniFile::readEntry(QStringLiteral("Tray"), QStringLiteral("Error"),
                                           QString(), logFile()),
              QStringLiteral("2"));
    // Once the data directory is known the log goes there, wherever the
    // program was started from.
    QTemporaryDir data;
    tray.setLogDirectory(data.path());
    QFile::remove(logFile());
    EXPECT_EQ(tray.SetTrayPicture(QStringLiteral("other.ico")), 0);
    EXPECT_FALSE(QFile::exists(logFile()));
    EXPECT_EQ(platform::IniFile::readEntry(QStringLiteral("Tray"), QStringLiteral("Error"),
                                           QString(),
                                           QDir(data.path()).filePath(TrayIcon::logFileName())),
              QStringLiteral("2"));
    tray.setLogDirectory({});

    // A file of that name in the current directory is taken instead.
    QFile::copy(QStringLiteral(PINWELL_SOURCE_DIR "/assets/icons/notes3_32.png"),
                QDir(dir.path()).filePath(QStringLiteral("mine.png")));
    EXPECT_EQ(tray.SetTrayPicture(QStringLiteral("mine.png")), 0);
    EXPECT_NE(tray.currentIcon().cacheKey(), before);
    EXPECT_FALSE(tray.currentIcon().availableSizes().isEmpty());
}

TEST_F(TrayIconTest, UseLoadIconShowsTheProgramIconWhateverTheName)
{
    TrayIcon tray;
    tray.setUseLoadIcon(true);
    tray.AddTrayIcon(142, true, QStringLiteral("jotbox_ico"), QStringLiteral("Pinwell"));
    const qint64 main = platform::picture(QStringLiteral("jotbox.ico")).cacheKey();
    for (const char* name : {"notes2.ico", "jotboxC.ico", "nosuch.ico"}) {
        tray.SetTrayPicture(QString::fromLatin1(name));
        EXPECT_EQ(tray.currentIcon().cacheKey(), main) << name;
    }
    EXPECT_FALSE(QFile::exists(logFile()));
}
