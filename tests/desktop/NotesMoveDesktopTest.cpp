// Moving the notes into a newly chosen data folder with real jotbox
// processes: a second jotbox started while the first runs is refused before
// it touches either file; the next one that runs alone moves the notes.
#include "DesktopHelpers.h"
#include "platform/settings/SettingsStore.h"
#include "support/QtPrint.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <thread>

using namespace pinwell;
using namespace pinwell::desktop;

namespace {

QStringList titlesIn(const QString& dir)
{
    QStringList out;
    std::thread([&] {
        StickyTable t(dir);
        if (t.open() != 0 || t.setPhysical() != 0) {
            out << QStringLiteral("<cannot open>");
            return;
        }
        while (t.next() == 0)
            out << t.rec.TITLEBAR;
    }).join();
    return out;
}

void addNoteIn(const QString& dir, const QString& title)
{
    std::thread([&] {
        StickyTable t(dir);
        ASSERT_EQ(t.open(), 0);
        t.rec.ENTRYPER = QStringLiteral("TST");
        t.rec.ENTRYDATE = 80000;
        t.rec.ENTRYTIME = 7;
        t.rec.TITLEBAR = title;
        t.rec.SKIPONOPEN = 1;
        ASSERT_EQ(t.add(), 0);
    }).join();
}

QByteArray hashOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
               : QByteArray("<missing>");
}

} // namespace

TEST(NotesMoveDesktopTest, ASecondJotboxMovesNothingAndTheOneRunningAloneMovesTheNotes)
{
    JotboxRun first;
    const QString oldPlace = first.dataDirectory();
    const QString newPlace = QDir(first.homeDirectory()).filePath(QStringLiteral("newplace"));
    ASSERT_TRUE(QDir().mkpath(newPlace));
    addNoteIn(oldPlace, QStringLiteral("moved along"));
    addNoteIn(newPlace, QStringLiteral("already there"));
    const QString newFile = QDir(newPlace).filePath(QStringLiteral("JOTBOX.TPS"));
    platform::SettingsStore settings(
        QDir(first.homeDirectory()).filePath(QStringLiteral("config/Hollin/Pinwell.conf")));

    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.waitForOutput(QStringLiteral("jotbox: running"), 30000)) << first.output();
    // The user chose the new folder, with the notes to follow, while it runs.
    settings.write(QString(), QStringLiteral("DefaultDirectory"), newPlace);
    settings.write(QString(), QStringLiteral("DefaultDirectoryCopy"), oldPlace);
    const QByteArray newBefore = hashOf(newFile);

    JotboxRun second(first);
    ASSERT_TRUE(second.start());
    EXPECT_TRUE(second.waitForCleanExit(30000)) << second.output();
    EXPECT_TRUE(second.output().contains(QLatin1String("Pinwell Already Running")))
        << second.output();
    EXPECT_EQ(hashOf(newFile), newBefore);
    EXPECT_EQ(settings.read(QString(), QStringLiteral("DefaultDirectoryCopy")), oldPlace);

    // The first one ends; the next start is alone and moves the notes.
    EXPECT_TRUE(first.terminate());
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.waitForOutput(QStringLiteral("jotbox: running"), 30000)) << second.output();
    EXPECT_TRUE(second.terminate());
    EXPECT_EQ(titlesIn(newPlace), QStringList{QStringLiteral("moved along")});
    EXPECT_EQ(titlesIn(oldPlace), QStringList{QStringLiteral("moved along")});
    EXPECT_EQ(settings.read(QString(), QStringLiteral("DefaultDirectoryCopy")), QString());
}
