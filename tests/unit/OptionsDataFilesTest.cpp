// Backup, restore, putting back a roll-back copy, the rebuild of the notes
// file and the About box's lines, on real data files.
#include "core/FormatPictures.h"
#include "core/LanguageTable.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "options/AboutText.h"
#include "options/DataFiles.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Database.h"
#include "platform/testing/ScriptedDialogs.h"
#include "support/QtPrint.h"
#include "support/ScopedEnv.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace pinwell;

namespace {

// Each test gets its own home. data is the program's folder inside it, elsewhere is a separate
// backup folder, and settings lives in the config folder.
class OptionsDataFilesTest : public ::testing::Test
{
protected:
    pinwell::testing::TestHome home;
    // This is declared after home, so the home folders exist when these paths are built from them.
    QString data = QDir(home.dataDir()).filePath(QStringLiteral("Pinwell"));
    QString elsewhere = QDir(home.path()).filePath(QStringLiteral("backup"));
    platform::SettingsStore settings{
        QDir(home.configDir()).filePath(QStringLiteral("Hollin/Pinwell.conf"))};

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        // The shared program state is reset and then pointed at this test's folder. Code that
        // reads the data folder from global state then uses it, and nothing is left over from an
        // earlier test.
        ProgramState::instance().reset();
        ProgramState::instance().DataDirectory = data;
    }

    // Writes count notes for user in one batch, with times from first to first+count-1, and flush
    // commits them. Each note is 200 bytes of one letter, chosen by i mod 26. With first 50 and
    // count 3 the times are 50 to 52, apart from those of an earlier call with first 1.
    static void addNotes(const QString& dir, const QString& user, int count, int first = 1)
    {
        StickyTable t(dir);
        ASSERT_EQ(t.open(), 0);
        ASSERT_EQ(t.beginBatch(), 0);
        for (int i = first; i < first + count; ++i) {
            t.clear();
            t.rec.ENTRYPER = user;
            t.rec.ENTRYDATE = 80000;
            t.rec.ENTRYTIME = i;
            t.rec.TITLEBAR = QStringLiteral("note %1").arg(i);
            t.rec.NOTETEXT = QByteArray(200, char('a' + i % 26));
            ASSERT_EQ(t.add(), 0);
        }
        ASSERT_EQ(t.flush(), 0);
    }

    static void addLogEntry(const QString& dir, const char* text = "copied")
    {
        store::Table<Sticky5> log(dir);
        ASSERT_EQ(log.open(), 0);
        log.clear();
        // This counter is static, so it keeps rising across calls and tests, and every log entry
        // in one run gets its own time.
        static qint32 time = 0;
        log.rec.LOGDATE = 80000;
        log.rec.LOGTIME = ++time;
        log.rec.LOGUSER = QStringLiteral("ABC");
        log.rec.SORTFIELD = QString::fromLatin1(text);
        log.rec.CONTENTS = text;
        ASSERT_EQ(log.add(), 0);
    }

    static qint64 notesIn(const QString& dir)
    {
        // The count starts at -1, so a failed count shows as -1 rather than as a believable
        // number.
        qint64 n = -1;
        EXPECT_EQ(options::countAllNotes(dir, n), 0) << dir;
        return n;
    }

    static QByteArray hashOf(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened hashes as empty, and so it differs from the hash of any
        // real file.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

    QString at(const QString& dir, const char* name) const
    {
        return QDir(dir).filePath(QString::fromLatin1(name));
    }

    // A file made by the sqlcipher shell: another key, or the right key and
    // the wrong tables.
    static void sqlcipherFile(const QString& path, const QByteArray& script)
    {
        // The database path goes on the shell's command line and the script goes to its input.
        // Closing the write channel ends that input so the shell exits.
        QProcess shell;
        shell.start(QStringLiteral("sqlcipher"), {path});
        ASSERT_TRUE(shell.waitForStarted());
        shell.write(script);
        shell.closeWriteChannel();
        ASSERT_TRUE(shell.waitForFinished());
        ASSERT_TRUE(QFileInfo::exists(path));
    }
};

TEST_F(OptionsDataFilesTest, BackupWhileNotesAreWrittenGivesCopiesThatPassTheCheck)
{
    addNotes(data, QStringLiteral("ABC"), 300);
    addLogEntry(data);
    std::atomic<bool> stop{false};
    // A second thread keeps adding notes every 2 ms under another user until stop is set. Each
    // backup is therefore taken while writes are going on.
    std::thread writer([&] {
        StickyTable t(data);
        if (t.open() != 0)
            return;
        // Times start at 1000, so they cannot clash with the 300 notes made before, which use
        // times 1 to 300.
        for (int i = 1000; !stop.load(); ++i) {
            t.clear();
            t.rec.ENTRYPER = QStringLiteral("XYZ");
            t.rec.ENTRYTIME = i;
            t.rec.NOTETEXT = QByteArray(500, 'w');
            (void)t.add();
            // A save now and then, as notes are saved.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Every round writes over the previous copy in elsewhere. Each copy must pass both the quick
    // check and checkDataFile.
    for (int round = 0; round < 5; ++round) {
        const auto r = options::backupDataFiles(data, elsewhere);
        EXPECT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(store::Database::quickCheck(at(elsewhere, "JOTBOX.TPS")), 0);
        EXPECT_TRUE(options::checkDataFile(at(elsewhere, "JOTBOX.TPS")).ok());
    }
    // The writer is stopped and joined before the final counts are taken, so no write races with
    // them.
    stop = true;
    writer.join();
    // The copy holds at least the 300 notes made first, plus any writer notes that landed before
    // the last copy was taken.
    EXPECT_GE(notesIn(elsewhere), 300);
    // The log copy is checked with the second argument set, the same way JOTBOX2.OLD is checked
    // below.
    EXPECT_TRUE(options::checkDataFile(at(elsewhere, "JOTBOX2.TPS"), true).ok());
}

TEST_F(OptionsDataFilesTest, BackupRefusesBadTargetsAndSkipsAMissingLog)
{
    // No log entry is added here, so data has no JOTBOX2.TPS for the second half of the test.
    addNotes(data, QStringLiteral("ABC"), 3);
    const struct
    {
        const char* what;
        QString target;
    } bad[] = {
        {"the data directory", data},
        {"the data directory by another path", data + QStringLiteral("/../Pinwell")},
        {"a relative path", QStringLiteral("backup")},
        {"a missing folder", QDir(home.path()).filePath(QStringLiteral("nowhere"))},
        {"blank", QString()},
    };
    // Each target must fail with a message. The second target resolves to data itself, so it must
    // be refused too.
    for (const auto& c : bad) {
        const auto r = options::backupDataFiles(data, c.target);
        EXPECT_FALSE(r.ok()) << c.what;
        EXPECT_FALSE(r.error.isEmpty()) << c.what;
    }
    // A missing target folder is refused, not created.
    EXPECT_FALSE(QFileInfo::exists(QDir(home.path()).filePath(QStringLiteral("nowhere"))));
    // No clipboard log yet: the notes alone are backed up.
    const auto r = options::backupDataFiles(data, elsewhere);
    EXPECT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(QFileInfo::exists(at(elsewhere, "JOTBOX.TPS")));
    EXPECT_FALSE(QFileInfo::exists(at(elsewhere, "JOTBOX2.TPS")));
}

TEST_F(OptionsDataFilesTest, RestoreOfABadBackupChangesNothing)
{
    addNotes(data, QStringLiteral("ABC"), 5);
    // The live file is hashed before the bad restores, to prove below that not one byte of it
    // changes.
    const QByteArray before = hashOf(at(data, "JOTBOX.TPS"));
    const struct
    {
        const char* what;
        std::function<void(const QString& dir)> make;
    } bad[] = {
        {"no notes file", [](const QString&) {}},
        {"garbage",
         [&](const QString& dir) {
             QFile f(at(dir, "JOTBOX.TPS"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // 8 KB of one repeated byte, which is no database.
             f.write(QByteArray(8192, '\x5a'));
         }},
        {"another key",
         [&](const QString& dir) {
             sqlcipherFile(at(dir, "JOTBOX.TPS"),
                           "PRAGMA key='not ours';\nCREATE TABLE STICKY(RECNO INTEGER);\n");
         }},
        {"no notes table",
         [&](const QString& dir) {
             // A real database that holds only the Sticky2 table and has no notes table.
             auto db = store::Database::forThread(at(dir, "JOTBOX.TPS"));
             ASSERT_EQ(db->ensureOpen(true), 0);
             ASSERT_EQ(db->createTable(Sticky2::definition()), 0);
         }},
        {"another layout",
         [&](const QString& dir) {
             sqlcipherFile(at(dir, "JOTBOX.TPS"),
                           "PRAGMA key='806pe47(';\nCREATE TABLE STICKY(RECNO INTEGER PRIMARY KEY, "
                           "OLDFIELD TEXT);\n");
         }},
    };
    int n = 0;
    // Each bad backup goes in its own folder, bad1 to bad5. After each failed restore the live
    // file is unchanged, no roll-back copy exists and no RESTORE.TMP is left behind.
    for (const auto& c : bad) {
        const QString dir = QDir(home.path()).filePath(QStringLiteral("bad%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(dir));
        c.make(dir);
        const auto r = options::restoreDataFiles(data, dir, settings);
        EXPECT_FALSE(r.ok()) << c.what;
        EXPECT_FALSE(r.error.isEmpty()) << c.what;
        EXPECT_EQ(hashOf(at(data, "JOTBOX.TPS")), before) << c.what;
        EXPECT_TRUE(options::rollBackRows(data).empty()) << c.what;
        EXPECT_FALSE(QFileInfo::exists(at(data, "RESTORE.TMP"))) << c.what;
    }
    // After all five failed restores, the live file still holds its 5 notes.
    EXPECT_EQ(notesIn(data), 5);
}

TEST_F(OptionsDataFilesTest, RestoreKeepsTheReplacedFilesAndRefusesTheDataDirectory)
{
    addNotes(data, QStringLiteral("ABC"), 5);
    addLogEntry(data);
    addNotes(elsewhere, QStringLiteral("ABC"), 12);
    addLogEntry(elsewhere, "one");
    addLogEntry(elsewhere, "two");

    // A restore from the data folder itself is refused before anything is touched.
    EXPECT_FALSE(options::restoreDataFiles(data, data, settings).ok());

    const auto r = options::restoreDataFiles(data, elsewhere, settings);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(notesIn(data), 12);
    // The replaced notes file is the next roll-back copy, the log JOTBOX2.OLD.
    const auto rows = options::rollBackRows(data);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, QStringLiteral("JOTBOX.001"));
    // After the first copy, JOTBOX.001, the roll-back setting reads 1.
    EXPECT_EQ(settings::readInt(settings, Setting::FTPRollBack), 1);
    EXPECT_TRUE(options::checkDataFile(at(data, "JOTBOX2.OLD"), true).ok());
    EXPECT_FALSE(QFileInfo::exists(at(data, "RESTORE.TMP")));

    // Putting the copy back swaps the two: the restored file takes its name.
    const auto back = options::putBackRollBackCopy(data, QStringLiteral("JOTBOX.001"));
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(notesIn(data), 5);
    // JOTBOX.TMP, used during the swap, does not remain afterwards.
    EXPECT_FALSE(QFileInfo::exists(at(data, "JOTBOX.TMP")));
    const auto again = options::putBackRollBackCopy(data, QStringLiteral("JOTBOX.001"));
    ASSERT_TRUE(again.ok()) << again.error;
    EXPECT_EQ(notesIn(data), 12);
}

TEST_F(OptionsDataFilesTest, AnOlderLayoutIsConvertedInAStagedCopyOnly)
{
    addNotes(data, QStringLiteral("ABC"), 2);
    const QString good = QDir(home.path()).filePath(QStringLiteral("good"));
    ASSERT_TRUE(QDir().mkpath(good));
    // good holds 9 notes in the current layout, and elsewhere holds a STICKY table in another
    // layout.
    addNotes(good, QStringLiteral("ABC"), 9);
    sqlcipherFile(at(elsewhere, "JOTBOX.TPS"),
                  "PRAGMA key='806pe47(';\nCREATE TABLE STICKY(RECNO INTEGER PRIMARY KEY, "
                  "OLDFIELD TEXT);\n");
    const QByteArray source = hashOf(at(elsewhere, "JOTBOX.TPS"));
    const QByteArray live = hashOf(at(data, "JOTBOX.TPS"));

    QStringList convertedIn;
    // This converter records the folder it was given, fills the report and returns 5. The restore
    // must fail with that report in its message and leave the live file as it was.
    const auto failing = [&](const QString& dir, QString& report) {
        convertedIn << dir;
        report = QStringLiteral("cannot read it");
        return 5;
    };
    auto r = options::restoreDataFiles(data, elsewhere, settings, failing);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains(QStringLiteral("cannot read it"))) << r.error;
    EXPECT_EQ(hashOf(at(data, "JOTBOX.TPS")), live);

    // This converter succeeds by copying good's notes into the folder it was given, so the restore
    // then brings in 9 notes.
    const auto converting = [&](const QString& dir, QString&) {
        convertedIn << dir;
        return store::Database::copySnapshot(at(good, "JOTBOX.TPS"), at(dir, "JOTBOX.TPS"));
    };
    r = options::restoreDataFiles(data, elsewhere, settings, converting);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(notesIn(data), 9);
    // Never in the backup or over the live file.
    EXPECT_EQ(hashOf(at(elsewhere, "JOTBOX.TPS")), source);
    // One folder is recorded per restore call, and each is neither data nor elsewhere.
    ASSERT_EQ(convertedIn.size(), 2);
    for (const QString& dir : convertedIn) {
        EXPECT_FALSE(options::sameDirectory(dir, data)) << dir;
        EXPECT_FALSE(options::sameDirectory(dir, elsewhere)) << dir;
    }
    EXPECT_FALSE(QFileInfo::exists(at(data, "RESTORE.TMP")));
}

TEST_F(OptionsDataFilesTest, ADamagedOrUnknownCopyIsNotPutBack)
{
    addNotes(data, QStringLiteral("ABC"), 4);
    const QByteArray live = hashOf(at(data, "JOTBOX.TPS"));
    QFile garbage(at(data, "JOTBOX.002"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, '\x11'));
    garbage.close();
    const QByteArray copy = hashOf(at(data, "JOTBOX.002"));
    // The four names are a damaged copy, a copy that does not exist, a name that leaves the data
    // folder and the live file itself. Each must be refused, with the live file left unchanged.
    for (const char* name : {"JOTBOX.002", "JOTBOX.007", "../JOTBOX.002", "JOTBOX.TPS"}) {
        const auto r = options::putBackRollBackCopy(data, QString::fromLatin1(name));
        EXPECT_FALSE(r.ok()) << name;
        EXPECT_EQ(hashOf(at(data, "JOTBOX.TPS")), live) << name;
    }
    // The damaged copy is refused without being changed.
    EXPECT_EQ(hashOf(at(data, "JOTBOX.002")), copy);
    EXPECT_FALSE(QFileInfo::exists(at(data, "JOTBOX.TMP")));
}

// The control window's step after the options window chose a copy: the
// message it ends with, the upload it runs and the synchronisation state.
TEST_F(OptionsDataFilesTest, PutBackTellsTheUserAndLeavesTheStateForAnUpload)
{
    // The language table is loaded, so the window titles and texts compared below come from it.
    ASSERT_EQ(loadLanguageTable(QStringLiteral(PINWELL_SOURCE_DIR "/assets")), 0);
    ProgramState& state = ProgramState::instance();
    addNotes(data, QStringLiteral("ABC"), 4);
    // JOTBOX.001 is a snapshot holding 4 notes. Three more notes, times 50 to 52, then bring the
    // live file to 7, and JOTBOX.002 is damaged.
    ASSERT_EQ(store::Database::copySnapshot(at(data, "JOTBOX.TPS"), at(data, "JOTBOX.001")), 0);
    addNotes(data, QStringLiteral("ABC"), 3, 50);
    QFile garbage(at(data, "JOTBOX.002"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, '\x11'));
    garbage.close();
    // The dialogs are recorded rather than shown, so each window's kind, title, detail and text
    // can be compared.
    auto* dialogs = platform::testing::ScriptedDialogs::install();
    std::vector<int> uploads;
    // The upload checks the count while it runs. It finding 4 notes shows the upload runs after
    // the copy is in place.
    const auto upload = [&](int mode) {
        uploads.push_back(mode);
        // The run sees the copy in place.
        EXPECT_EQ(notesIn(data), 4);
    };
    // Sets a state that the put-back step must either change or keep.
    const auto setState = [&](const char* name) {
        state.RestoreFileName = QString::fromLatin1(name);
        state.DownloadPending = 1;
        state.NotesChanged = 0;
        state.StartupSyncDone = 1;
    };

    // A damaged copy: the error window, the live file and the state as they were.
    setState("JOTBOX.002  ");
    // The stored name carries trailing blanks, but the detail names plain "JOTBOX.002", so the
    // blanks are trimmed.
    options::runPutBack(upload);
    ASSERT_EQ(dialogs->calls().size(), 1u);
    auto call = dialogs->calls()[0];
    EXPECT_EQ(call.kind, platform::testing::ScriptedDialogs::Kind::GeneralError);
    EXPECT_EQ(call.title, QStringLiteral("Roll-back Error"));
    EXPECT_EQ(call.detail, QStringLiteral("Unable to open the roll-back copy: JOTBOX.002"));
    EXPECT_TRUE(call.text.startsWith(QStringLiteral("Error: "))) << call.text;
    EXPECT_TRUE(call.text.contains(QStringLiteral("JOTBOX.002"))) << call.text;
    EXPECT_TRUE(uploads.empty());
    EXPECT_EQ(notesIn(data), 7);
    // The file name is cleared even when the put back fails. The other three flags keep the values
    // setState gave them.
    EXPECT_TRUE(state.RestoreFileName.isEmpty());
    EXPECT_EQ(state.DownloadPending, 1);
    EXPECT_EQ(state.NotesChanged, 0);
    EXPECT_EQ(state.StartupSyncDone, 1);

    // A good copy: in place, one upload, the success window; the state keeps
    // timed runs off until the start-up download is tried again.
    dialogs->clear();
    setState("JOTBOX.001");
    options::runPutBack(upload);
    // Exactly one upload runs, and its mode is 1.
    EXPECT_EQ(uploads, std::vector<int>{1});
    EXPECT_EQ(notesIn(data), 4);
    ASSERT_EQ(dialogs->calls().size(), 1u);
    call = dialogs->calls()[0];
    // The success window uses the same dialog kind as the error window, with the Complete title.
    EXPECT_EQ(call.kind, platform::testing::ScriptedDialogs::Kind::GeneralError);
    EXPECT_EQ(call.title, QStringLiteral("Roll-back Complete"));
    EXPECT_EQ(call.detail, QStringLiteral("The roll-back copy is now your notes file."));
    EXPECT_EQ(call.text, QStringLiteral("File Name: JOTBOX.001"));
    EXPECT_TRUE(state.RestoreFileName.isEmpty());
    EXPECT_EQ(state.DownloadPending, 0);
    EXPECT_EQ(state.NotesChanged, 1);
    EXPECT_EQ(state.StartupSyncDone, 0);
    // The file it replaced took the copy's name.
    qint64 n = 0;
    EXPECT_TRUE(options::checkDataFile(at(data, "JOTBOX.001")).ok());
    EXPECT_FALSE(QFileInfo::exists(at(data, "JOTBOX.TMP")));
    {
        // The count takes a folder, so the old live file is copied under the name JOTBOX.TPS into
        // a temporary folder. It holds 7 notes.
        QTemporaryDir look;
        ASSERT_EQ(
            store::Database::copySnapshot(at(data, "JOTBOX.001"),
                                          QDir(look.path()).filePath(QStringLiteral("JOTBOX.TPS"))),
            0);
        EXPECT_EQ(options::countAllNotes(look.path(), n), 0);
        EXPECT_EQ(n, 7);
    }
    // The logging dialogs are installed again, so later tests do not see the scripted ones.
    platform::Dialogs::install(std::make_unique<platform::LoggingDialogs>());
}

TEST_F(OptionsDataFilesTest, RollBackListIsNewestFirstWithSizesInKilobytes)
{
    const QDateTime base(QDate(2026, 3, 1), QTime(10, 0));
    const struct
    {
        const char* name;
        int bytes;
        int minutesLater;
    } files[] = {{"JOTBOX.001", 1535, 0}, {"JOTBOX.002", 1536, 120}, {"JOTBOX.010", 0, 60},
                 {"JOTBOX.TMP", 10, 500}, {"JOTBOX.TPS", 10, 600},   {"JOTBOX2.OLD", 10, 700},
                 {"JOTBOX.1AB", 10, 800}};
    // Each file is written first, then reopened to set its modification time. The open file's time
    // is set after the write, so the write cannot change it afterwards.
    for (const auto& f : files) {
        QFile file(at(data, f.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(f.bytes, 'x'));
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(base.addSecs(f.minutesLater * 60), QFileDevice::FileModificationTime));
    }
    const auto rows = options::rollBackRows(data);
    QStringList names, sizes;
    for (const auto& r : rows) {
        names << r.name;
        sizes << r.sizeText();
    }
    // Only JOTBOX with a three-digit number is listed. The TMP, TPS, OLD and "1AB" files are left
    // out even though they are newer. The rows are newest first: .002, then .010, then .001.
    EXPECT_EQ(names, (QStringList{"JOTBOX.002", "JOTBOX.010", "JOTBOX.001"}));
    // Sizes are rounded to the nearest kilobyte with halves going up. 1535 bytes give 1 KB, 1536
    // give 2 KB and an empty file gives 0 KB.
    EXPECT_EQ(sizes, (QStringList{"2 KB", "0 KB", "1 KB"}));
}

TEST_F(OptionsDataFilesTest, RebuildKeepsRecordsAndRecordNumbersAndShrinksTheFile)
{
    addNotes(data, QStringLiteral("ABC"), 2000);
    {
        StickyTable t(data);
        ASSERT_EQ(t.open(), 0);
        ASSERT_EQ(t.beginBatch(), 0);
        ASSERT_EQ(t.setPhysical(), 0);
        int i = 0;
        while (t.next() == 0) {
            // Every second record in physical order is removed, so notes 1, 3, 5 and so on stay:
            // 1000 of them. The gaps leave room for the rebuild to shrink the file.
            if (++i % 2 == 0) {
                ASSERT_EQ(t.remove(), 0);
            }
        }
        ASSERT_EQ(t.flush(), 0);
    }
    const qint64 before = QFileInfo(at(data, "JOTBOX.TPS")).size();
    // Another window holds a record while the file is rebuilt.
    StickyTable held(data);
    ASSERT_EQ(held.open(), 0);
    ASSERT_EQ(held.setPhysical(), 0);
    // The held handle sits on the first record in physical order, note 1.
    ASSERT_EQ(held.next(), 0);
    const QString heldTitle = held.rec.TITLEBAR;

    QString message;
    ASSERT_EQ(store::Database::rebuild(at(data, "JOTBOX.TPS"), &message), 0) << message;
    EXPECT_LT(QFileInfo(at(data, "JOTBOX.TPS")).size(), before);
    EXPECT_EQ(notesIn(data), 1000);
    EXPECT_EQ(store::Database::quickCheck(at(data, "JOTBOX.TPS")), 0);
    // The window's handle reads on from where it was, and finds its record
    // by key again.
    ASSERT_EQ(held.next(), 0);
    // Note 2 was removed, so the next record after note 1 is note 3.
    EXPECT_EQ(held.rec.TITLEBAR, QStringLiteral("note 3"));
    held.clear();
    held.rec.ENTRYPER = QStringLiteral("ABC");
    held.rec.ENTRYDATE = 80000;
    held.rec.ENTRYTIME = 1;
    // The key of note 1 finds the same title the handle read before the rebuild.
    ASSERT_EQ(held.get(Sticky::ENTRY_KEY), 0);
    EXPECT_EQ(held.rec.TITLEBAR, heldTitle);

    // Rebuilding a file that does not exist gives FileNotFound, not a new file.
    EXPECT_EQ(store::Database::rebuild(at(data, "MISSING.TPS")), store::FileNotFound);
}

TEST(AboutTextTest, SyncLineAndNoteCount)
{
    pinwell::testing::TestHome home;
    platform::SettingsStore s(QDir(home.configDir()).filePath(QStringLiteral("a.conf")));
    // Sets the three settings that aboutSyncLine reads: the last-update text and the next sync
    // date and time.
    const auto set = [&](const char* last, const char* date, const char* time) {
        s.write(QString(), QStringLiteral("FTPLastUpdate"), QString::fromLatin1(last));
        s.write(QString(), QStringLiteral("FTPNextSyncDate"), QString::fromLatin1(date));
        s.write(QString(), QStringLiteral("FTPNextSyncTime"), QString::fromLatin1(time));
    };
    const QString long90 = QString(90, QLatin1Char('x'));
    const struct
    {
        const char* last;
        const char* date;
        const char* time;
        int failed;
        QString expected;
    } cases[] = {
        {"", "0", "0", 0, QStringLiteral("None")},
        {"", "0", "0", 1, QStringLiteral("None  (Currently Working OffLine)")},
        {"12/01/2026 10:00   ", "0", "0", 0, QStringLiteral("12/01/2026 10:00   ")},
        {"12/01/2026 10:00   ", "82000", "3600001", 1,
         QStringLiteral("12/01/2026 10:00  (Currently Working OffLine till ") +
             pinwell::pictures::format(QStringLiteral("d017"), 82000) + QStringLiteral("  ") +
             pinwell::pictures::format(QStringLiteral("t07"), 3600001) + QStringLiteral(")")},
    };
    for (const auto& c : cases) {
        set(c.last, c.date, c.time);
        EXPECT_EQ(options::aboutSyncLine(s, c.failed), c.expected) << c.last << " " << c.failed;
    }
    s.write(QString(), QStringLiteral("FTPLastUpdate"), long90);
    // An 80-character limit holds. A long last update is cut to its first 80 characters, and with
    // the offline note added the line is still 80 characters long.
    EXPECT_EQ(options::aboutSyncLine(s, 0), long90.left(80));
    EXPECT_EQ(options::aboutSyncLine(s, 1).size(), 80);
}

TEST_F(OptionsDataFilesTest, NoteCountTakesEveryUserAndFiledNotes)
{
    // The two users' times do not overlap: 1 to 3, and 100 to 103.
    addNotes(data, QStringLiteral("ABC"), 3);
    addNotes(data, QStringLiteral("XY"), 4, 100);
    {
        StickyTable t(data);
        ASSERT_EQ(t.open(), 0);
        t.clear();
        t.rec.ENTRYPER = QStringLiteral("XY");
        t.rec.ENTRYDATE = 80001;
        t.rec.FILED = 1;
        ASSERT_EQ(t.add(), 0);
    }
    // The count covers 3 notes, 4 notes and 1 filed note, across both users, for 8 in all.
    EXPECT_EQ(notesIn(data), 8);
}

} // namespace
