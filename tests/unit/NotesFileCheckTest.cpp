// Damage inside the notes file: a file that opens but has a page zeroed is
// found by the check, never copied into the roll-back ring, and the message
// names the newest roll-back copy that still passes.
#include "sync/NotesFileCheck.h"

#include "core/Tables.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Database.h"
#include "support/QtPrint.h"
#include "support/ScopedEnv.h"
#include "sync/ExitStep.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <utime.h>

using namespace pinwell;

namespace {

// Builds a real notes file with StickyTable and zeroes one page in the middle of it or of its
// roll-back copies. The tests then check that sync::checkNotesFile reports damage with rc 36, that
// damageMessage names the newest copy that passes, and that writeRollBackCopy will not rotate a
// damaged file into the JOTBOX.0* ring. The page size comes from the sqlcipher shell, so the
// damage covers exactly one page. Copies get their times set with utime, so their age rather than
// their number decides which is newest. Each case removes and rebuilds the data directory.
// NotesInFile notes of 150 bytes each make well over the twenty pages the damage helper needs.
constexpr int NotesInFile = 600;

class NotesFileCheckTest : public ::testing::Test
{
protected:
    pinwell::testing::TestHome home;
    // The data directory, which holds JOTBOX.TPS and its roll-back copies.
    QString dir = QDir(home.dataDir()).filePath(QStringLiteral("Pinwell"));
    platform::SettingsStore settings{
        QDir(home.configDir()).filePath(QStringLiteral("Hollin/Pinwell.conf"))};

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(dir)); }

    QString file(const char* name) const { return QDir(dir).filePath(QString::fromLatin1(name)); }

    // A real notes file, about two hundred pages long. The notes are short,
    // so every page is a page of the tables' trees: the check follows those
    // pages, not the contents of overflow pages that long notes spill into.
    void writeNotes(const QString& path)
    {
        StickyTable t(QFileInfo(path).absolutePath());
        ASSERT_EQ(t.open(), 0);
        ASSERT_EQ(t.beginBatch(), 0); // one commit, not hundreds
        for (int i = 1; i <= NotesInFile; ++i) {
            t.clear();
            t.rec.ENTRYPER = QStringLiteral("ABC");
            t.rec.ENTRYDATE = 80000;
            t.rec.ENTRYTIME = i;
            t.rec.TITLEBAR = QStringLiteral("note %1").arg(i);
            // The letter cycles a to z with the note number, so neighbouring notes differ.
            t.rec.NOTETEXT = QByteArray(150, char('a' + i % 26));
            ASSERT_EQ(t.add(), 0);
        }
        ASSERT_EQ(t.flush(), 0);
    }

    static int pageSize(const QString& path)
    {
        QProcess shell;
        shell.start(QStringLiteral("sqlcipher"), {path});
        // The shell is given the file's key before page_size is asked for.
        shell.write("PRAGMA key='806pe47(';\nPRAGMA page_size;\n");
        shell.closeWriteChannel();
        shell.waitForFinished();
        // Takes the last line of output; a non-number reads as 0, which the caller's ASSERT_GT
        // catches.
        return shell.readAllStandardOutput().trimmed().split('\n').last().toInt();
    }

    // Zeroes one page half way into the file: the file still opens, and only
    // reading that page shows the damage.
    static void zeroInteriorPage(const QString& path)
    {
        const int page = pageSize(path);
        ASSERT_GT(page, 0);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // For example, an 819200-byte file with 4096-byte pages has 200 pages, and page 100 is
        // overwritten starting at offset 409600.
        const qint64 pages = f.size() / page;
        ASSERT_GT(pages, 20);
        // The offset is a whole number of pages, so one page is replaced exactly.
        ASSERT_TRUE(f.seek((pages / 2) * page));
        ASSERT_EQ(f.write(QByteArray(page, '\0')), page);
    }

    // A roll-back copy of the given state, written `minutesAgo` minutes ago.
    void makeCopy(const char* name, bool damaged, int minutesAgo)
    {
        // Copies the current JOTBOX.TPS, so copies are made before the main file is damaged.
        ASSERT_TRUE(QFile::copy(file("JOTBOX.TPS"), file(name)));
        if (damaged)
            zeroInteriorPage(file(name));
        // Sets both access and modification time to now minus `minutesAgo` minutes.
        const qint64 t = QDateTime::currentSecsSinceEpoch() - 60 * minutesAgo;
        struct utimbuf times
        {
            time_t(t), time_t(t)
        };
        ASSERT_EQ(::utime(QFile::encodeName(file(name)).constData(), &times), 0);
    }

    QByteArray hashOf(const QString& path) const
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return "<missing>";
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
    std::map<QString, QByteArray> ring() const
    {
        std::map<QString, QByteArray> out;
        // Only the JOTBOX.0* copies are listed, not JOTBOX.TPS itself.
        for (const QString& name : QDir(dir).entryList({QStringLiteral("JOTBOX.0*")}, QDir::Files))
            out[name] = hashOf(QDir(dir).filePath(name));
        return out;
    }
};

} // namespace

TEST_F(NotesFileCheckTest, TheCheckFindsAZeroedPageAndNamesTheNewestGoodCopy)
{
    struct Copy
    {
        const char* name;
        bool damaged;
        int minutesAgo;
    };
    struct Case
    {
        const char* what;
        bool damaged;
        std::vector<Copy> copies;
        int rc;
        const char* goodCopy;     // blank: none
        const char* messageHolds; // a phrase the message must hold
    };
    // rc 36 marks damage. The good copy is the newest undamaged one by time: in the third case
    // JOTBOX.003 (30 minutes old) wins over the damaged JOTBOX.004 (2 minutes old) and the older
    // JOTBOX.002 (60 minutes old).
    const Case cases[] = {
        {"healthy file", false, {{"JOTBOX.001", false, 5}}, 0, "", ""},
        {"damaged, no roll-back copies", true, {}, 36, "", "There is no roll-back copy"},
        {"damaged, the newest copy damaged too, an older one good",
         true,
         {{"JOTBOX.003", false, 30}, {"JOTBOX.004", true, 2}, {"JOTBOX.002", false, 60}},
         36,
         "JOTBOX.003",
         "The newest roll-back copy that passes the check is "},
        {"damaged, ring wrapped: 010 older than 001",
         true,
         {{"JOTBOX.010", false, 90}, {"JOTBOX.001", false, 10}},
         36,
         "JOTBOX.001",
         "JOTBOX.001 (written "},
        {"damaged, every copy damaged",
         true,
         {{"JOTBOX.001", true, 5}, {"JOTBOX.002", true, 6}},
         36,
         "",
         "None of the 2 roll-back copies"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty directory, so no copies carry over from the case before.
        QDir(dir).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir));
        writeNotes(file("JOTBOX.TPS"));
        for (const Copy& copy : c.copies)
            makeCopy(copy.name, copy.damaged, copy.minutesAgo);
        if (c.damaged)
            zeroInteriorPage(file("JOTBOX.TPS"));
        // The damage is inside: the file opens as ever, so only the check finds it.
        {
            StickyTable t(dir);
            EXPECT_EQ(t.open(), 0);
        }

        const sync::NotesFileHealth health = sync::checkNotesFile(dir);
        EXPECT_EQ(health.rc, c.rc);
        EXPECT_EQ(health.file, file("JOTBOX.TPS"));
        // An empty goodCopy in the case means no copy path is expected.
        EXPECT_EQ(health.goodCopy, *c.goodCopy ? file(c.goodCopy) : QString());
        if (c.rc == 0) {
            EXPECT_TRUE(health.problems.isEmpty());
            continue;
        }
        EXPECT_FALSE(health.problems.isEmpty());
        const sync::DamageMessage m = sync::damageMessage(health);
        EXPECT_EQ(m.title, QStringLiteral("Damaged Notes File"));
        EXPECT_TRUE(m.mainText.contains(file("JOTBOX.TPS"))) << m.mainText;
        EXPECT_TRUE(m.mainText.contains(QLatin1String("writes no more roll-back copies")));
        EXPECT_TRUE(m.mainText.contains(QLatin1String(c.messageHolds))) << m.mainText;
        if (*c.goodCopy) {
            EXPECT_TRUE(m.mainText.contains(file(c.goodCopy))) << m.mainText;
        }
        // The check's findings, without SQLite's heading.
        EXPECT_FALSE(m.secondLine.isEmpty());
        EXPECT_FALSE(m.secondLine.contains(QLatin1String("***"))) << m.secondLine;
    }
}

TEST_F(NotesFileCheckTest, FilesThatCannotBeCheckedAreNotCalledDamaged)
{
    // rc 2 when there is no notes file: a file that cannot be read is not given the damage code.
    EXPECT_EQ(sync::checkNotesFile(dir).rc, 2); // no notes file yet
    writeNotes(file("JOTBOX.TPS"));
    // With cancel already set, the check stops and must not report 36.
    std::atomic<bool> cancel{true};
    const sync::NotesFileHealth stopped = sync::checkNotesFile(dir, &cancel);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_NE(stopped.rc, 36);
}

TEST_F(NotesFileCheckTest, ADamagedFileIsNeverRotatedIntoTheRing)
{
    struct Case
    {
        const char* what;
        bool damaged;
        bool markerBefore;
    };
    const Case cases[] = {
        {"healthy file: the ring turns as before, a stale marker goes", false, true},
        {"damaged file: ten exits leave the ring as it was", true, false},
        {"damaged file, user already told: the marker stays", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir));
        writeNotes(file("JOTBOX.TPS"));
        // The ring counter starts at 0, and the three writes below fill JOTBOX.001 to .003,
        // leaving it at 3.
        settings.writeNumber(QString(), QStringLiteral("FTPRollBack"), 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(writeRollBackCopy(settings, dir), 0);
        if (c.damaged)
            zeroInteriorPage(file("JOTBOX.TPS"));
        if (c.markerBefore) {
            // The marker is written from a real check result, before the exits run.
            ASSERT_TRUE(sync::writeDamageMarker(dir, sync::checkNotesFile(dir),
                                                QDateTime::currentDateTime()));
        }
        const auto before = ring();
        ASSERT_EQ(before.size(), 3u);

        for (int exit = 1; exit <= 10; ++exit) {
            QString name, problems;
            const int rc = writeRollBackCopy(settings, dir, &name, &problems);
            if (c.damaged) {
                EXPECT_EQ(rc, 36);
                EXPECT_FALSE(problems.isEmpty());
            } else {
                EXPECT_EQ(rc, 0);
                // Names carry on from the three copies and wrap after 010: exit 1 writes
                // JOTBOX.004, exit 7 JOTBOX.010, exit 8 JOTBOX.001 and exit 10 JOTBOX.003, which
                // leaves the counter at 3.
                EXPECT_EQ(name, QStringLiteral("JOTBOX.%1")
                                    .arg((3 + exit - 1) % 10 + 1, 3, 10, QLatin1Char('0')));
            }
        }
        if (c.damaged) {
            // Every copy's hash is unchanged, and no partial .part file is left behind.
            EXPECT_EQ(ring(), before);
            EXPECT_EQ(settings.readInt(QString(), QStringLiteral("FTPRollBack")), 3);
            EXPECT_TRUE(QDir(dir).entryList({QStringLiteral("*.part")}).isEmpty());
            // A damaged file keeps a marker that was already there but does not add one.
            EXPECT_EQ(QFile::exists(sync::damageMarkerPath(dir)), c.markerBefore);
        } else {
            EXPECT_EQ(ring().size(), 10u);
            EXPECT_EQ(settings.readInt(QString(), QStringLiteral("FTPRollBack")), 3);
            // Every copy in the full ring passes the quick check.
            for (const auto& [name, hash] : ring())
                EXPECT_EQ(store::Database::quickCheck(QDir(dir).filePath(name)), 0)
                    << qPrintable(name);
            // A healthy rotation removes any stale marker.
            EXPECT_FALSE(QFile::exists(sync::damageMarkerPath(dir)));
        }
    }
}
