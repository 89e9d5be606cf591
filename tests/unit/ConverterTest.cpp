// The converter of the older notes layout: what it carries over, what it
// refuses, and that JOTBOX.TPS is either converted or exactly as it was.
#include "converter/ConverterLauncher.h"
#include "converter/OldSticky.h"
#include "converter/StickyConverter.h"
#include "core/Tables.h"
#include "platform/store/Database.h"
#include "platform/store/SqlText.h"
#include "support/QtPrint.h"
#include "support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sqlite3.h>

using namespace pinwell;
using namespace pinwell::converter;
using namespace pinwell::store;

namespace {

// The memos below carry these bytes around a tab's text. They are not valid UTF-8, so a converted
// memo must keep raw bytes unchanged.
const QByteArray TabMarker = QByteArray("\xFC\xFB");
const QByteArray TabEnd = QByteArray("\xFD");

// Builds older note number i for the given user, with every field filled and varied by i so that a
// field dropped or swapped by the conversion shows up. The date moves on every 50 notes (i = 120
// gives 70002). Every third note has no alarm (WARNDATE and WARNTIME 0). Every fifth note has a
// STOREDID and STOREDHINT; the rest have null strings.
OldSticky oldNote(int i, const QString& user)
{
    OldSticky r;
    r.ENTRYPER = user;
    r.ENTRYDATE = 70000 + i / 50;
    // The multiplier scatters the times, and the result stays between 1 and 8640000; i = 2 gives 1
    // + 15838 = 15839.
    r.ENTRYTIME = 1 + (i * 7919) % 8640000;
    r.WARNDATE = i % 3 == 0 ? 0 : 71000 + i;
    r.WARNTIME = i % 3 == 0 ? 0 : 100 + i;
    r.USECOLOR = quint8(1 + i % 7);
    r.SUBJECT = QStringLiteral("Subject %1").arg(i % 13);
    r.TITLEBAR = QStringLiteral("Title \u00e9 %1").arg(i);
    r.FILED = quint8(i % 2);
    // The number is zero-filled to six digits and its negative is blank-padded to six; the text is
    // then padded to 152 and ends in Y. It therefore has blanks inside but none at its end, and
    // must come through whole. For i = 3 this gives "000003", "    -3", 140 blanks and Y.
    r.FILENAME =
        QStringLiteral("%1%2").arg(i, 6, 10, QLatin1Char('0')).arg(-i, 6).leftJustified(152) +
        QStringLiteral("Y");
    r.NAME = QStringLiteral("Name %1").arg(i);
    r.STREET = QStringLiteral("%1 Long Street, Springfield").arg(i);
    r.PHONE = QStringLiteral("555-%1").arg(i);
    r.PHONE2 = QStringLiteral("556-%1").arg(i);
    r.CELL = QStringLiteral("557-%1").arg(i);
    r.EMAIL = QStringLiteral("n%1@example.org").arg(i);
    r.WEB = QStringLiteral("https://example.org/%1").arg(i);
    r.STOREDID = i % 5 == 0 ? QStringLiteral("secret%1").arg(i) : QString();
    r.STOREDHINT = i % 5 == 0 ? QStringLiteral("hint %1").arg(i) : QString();
    r.SKIPONOPEN = quint8(i % 3);
    r.NOTETEXT = "Note " + QByteArray::number(i) + "\r\nsecond line \xE2\x80\xA2 " + TabMarker +
                 "Tab 2" + TabEnd;
    return r;
}

// Reads every record of R's table in physical order. An empty vector means the table did not open,
// which the callers' size checks then catch.
template <class R> std::vector<R> readAll(const QString& dir)
{
    Table<R> t(dir);
    std::vector<R> out;
    if (t.open() != NoError)
        return out;
    EXPECT_EQ(t.setPhysical(), 0);
    while (t.next() == NoError)
        out.push_back(t.rec);
    return out;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as "<missing>", so a before/after comparison also passes
    // when the file is absent both times.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every field of the converted note equals the field of that name in the
// older one; the change stamp is the entry stamp.
void expectConverted(const OldSticky& before, const Sticky& after, size_t index)
{
    SCOPED_TRACE(::testing::Message() << "record " << index);
    // The rows of both layouts are matched by field label, not by position, so a new column order
    // does not upset the check.
    const Row oldRow = Table<OldSticky>::toRow(before);
    const Row newRow = Table<Sticky>::toRow(after);
    const TableDef& oldDef = OldSticky::definition();
    const TableDef& newDef = Sticky::definition();
    for (size_t i = 0; i < newDef.fields.size(); ++i) {
        const QString name = newDef.fields[i].label;
        if (name == QLatin1String("CHANGEDATE") || name == QLatin1String("CHANGETIME"))
            continue;
        const int from = oldDef.fieldIndex(name);
        // Every field of the new layout other than the change stamp must also exist in the older
        // one.
        ASSERT_GE(from, 0) << name.toStdString();
        EXPECT_TRUE(oldRow[size_t(from)] == newRow[i]) << name.toStdString();
    }
    EXPECT_EQ(after.CHANGEDATE, before.ENTRYDATE);
    EXPECT_EQ(after.CHANGETIME, before.ENTRYTIME);
}

// Each test gets a fresh temporary data directory. The helpers write the older layout into it, run
// the converter there and check the files it leaves behind.
class ConverterTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }
    QString jotbox() const { return path(QStringLiteral("JOTBOX.TPS")); }
    // The staging name comes from the converter itself, so the tests look for the same file it
    // writes.
    QString staging() const { return path(StickyConverter::outputFileName()); }

    // All notes are written in one batch and pushed out by flush. Each step is asserted, so a
    // failed write stops the test before any conversion runs.
    void writeOld(const std::vector<OldSticky>& notes)
    {
        OldStickyTable t(dir.path());
        ASSERT_EQ(t.open(), NoError);
        ASSERT_EQ(t.beginBatch(), NoError);
        for (const OldSticky& n : notes) {
            t.rec = n;
            ASSERT_EQ(t.add(), NoError);
        }
        ASSERT_EQ(t.flush(), NoError);
    }

    // The users cycle through four names, so 10000 notes give each user 2500. The lowercase and
    // accented names test that case and non-ASCII text survive into the fields and keys.
    static std::vector<OldSticky> manyUsers(int count)
    {
        const QStringList users = {QStringLiteral("ABC"), QStringLiteral("xyz"),
                                   QStringLiteral("D\u00e9"), QStringLiteral("Q")};
        std::vector<OldSticky> notes;
        for (int i = 0; i < count; ++i)
            notes.push_back(oldNote(i, users[i % users.size()]));
        return notes;
    }

    // STICKY2, STICKY3, STICKY4 in JOTBOX.TPS and the clipboard log in
    // JOTBOX2.TPS, with a record or two each.
    void writeOtherTables()
    {
        Sticky2Table subjects(dir.path());
        ASSERT_EQ(subjects.open(), NoError);
        subjects.rec.ENTRYPER = QStringLiteral("ABC");
        subjects.rec.SUBJECT = QStringLiteral("Subject 1");
        ASSERT_EQ(subjects.add(), NoError);
        Sticky3Table slips(dir.path());
        ASSERT_EQ(slips.open(), NoError);
        slips.rec.ENTRYPER = QStringLiteral("ABC");
        slips.rec.ENTRYDATE = 70000;
        slips.rec.SUBJECT = QStringLiteral("Work");
        slips.rec.HOURS.units = 150;
        ASSERT_EQ(slips.add(), NoError);
        Sticky4Table book(dir.path());
        ASSERT_EQ(book.open(), NoError);
        book.rec.CONNECTIONNAME = QStringLiteral("Office");
        book.rec.IPADDRESS = QStringLiteral("10.0.0.2");
        ASSERT_EQ(book.add(), NoError);
        Sticky5Table log(dir.path());
        ASSERT_EQ(log.open(), NoError);
        log.rec.LOGDATE = 80000;
        log.rec.LOGTIME = 5;
        log.rec.CONTENTS = "clipboard text";
        ASSERT_EQ(log.add(), NoError);
    }

    // An empty hook leaves every checkpoint passing. A hook gets the step and, during the copy,
    // the record count. Returning anything other than NoError fails that step with that error.
    ConversionResult convert(std::function<int(Step, qint64)> hook = {})
    {
        StickyConverter converter(dir.path());
        converter.setCheckpoint(std::move(hook));
        return converter.run();
    }

    // The data file after a failure: byte for byte what it was, still of the
    // older layout, with no staging file left beside it.
    void expectUnchanged(const QByteArray& before, const ConversionResult& result)
    {
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(fileBytes(jotbox()), before);
        // A journal left beside the data file would mean the file is not settled, even if its
        // bytes match.
        EXPECT_FALSE(QFileInfo::exists(jotbox() + QStringLiteral("-journal")));
        EXPECT_FALSE(QFileInfo::exists(staging()));
    }
};

} // namespace

TEST_F(ConverterTest, TenThousandNotesOfSeveralUsersConvertWithEveryFieldAndTheEntryStampAsChange)
{
    writeOld(manyUsers(10000));
    writeOtherTables();
    const std::vector<OldSticky> before = readAll<OldSticky>(dir.path());
    ASSERT_EQ(before.size(), 10000u);

    StickyConverter converter(dir.path());
    std::vector<qint64> counts;
    int startedBeforeFirst = -1;
    // Stores how many progress counts arrived before the start, so 0 means the start came first.
    converter.setStartedHandler([&] { startedBeforeFirst = int(counts.size()); });
    converter.setProgressHandler([&](qint64 n) { counts.push_back(n); });
    const ConversionResult result = converter.run();
    ASSERT_TRUE(result.ok) << result.errorText.toStdString();
    EXPECT_EQ(result.records, 10000);
    EXPECT_TRUE(result.outputRemoved);
    EXPECT_FALSE(QFileInfo::exists(staging()));
    EXPECT_EQ(startedBeforeFirst, 0);
    ASSERT_EQ(counts.size(), 10000u);
    // Progress is reported once per record: 1, 2, … 10000, with no count skipped or repeated.
    for (size_t i = 0; i < counts.size(); ++i)
        ASSERT_EQ(counts[i], qint64(i + 1));

    // In the same physical order, every field carried over.
    const std::vector<Sticky> after = readAll<Sticky>(dir.path());
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        expectConverted(before[i], after[i], i);

    // The older declaration no longer opens the table.
    {
        // The scope ends the older table object before the new table is opened below.
        OldStickyTable old(dir.path());
        EXPECT_EQ(old.open(), InvalidRecordDecl);
    }
    // The keys are there, the new change key included: one user's notes by
    // their change stamp, case-blind, and nobody else's.
    StickyTable notes(dir.path());
    ASSERT_EQ(notes.open(), NoError);
    // Clearing the record and then setting only ENTRYPER in lowercase positions the change key at
    // the first of that user's notes, case-blind.
    notes.clear();
    notes.rec.ENTRYPER = QStringLiteral("abc");
    ASSERT_EQ(notes.set(Sticky::CHANGEKEY, 1), NoError);
    int seen = 0;
    qint64 last = -1;
    // The loop stops at the first record of another user.
    while (notes.next() == NoError && notes.rec.ENTRYPER.toUpper() == QLatin1String("ABC")) {
        // The date times 10000000 plus the time sorts by date and then by time, because times stay
        // below 10000000. Date 70001 with time 15839 gives 700010015839.
        const qint64 stamp = qint64(notes.rec.CHANGEDATE) * 10000000 + notes.rec.CHANGETIME;
        EXPECT_GE(stamp, last);
        last = stamp;
        ++seen;
    }
    // Notes 0, 4, 8, … belong to ABC, which makes 2500 of the 10000.
    EXPECT_EQ(seen, 2500);

    bool ok = false;
    // An outside sqlcipher shell opens the file with its key and lists STICKY's indexes by name.
    // This checks the keys as the file stores them, not as the table class reports them. The shell
    // must be on PATH and finish within 30 seconds.
    QProcess shell;
    shell.start(QStringLiteral("sqlcipher"), {jotbox()});
    shell.write("PRAGMA key='806pe47(';\nSELECT name FROM sqlite_master WHERE type='index' "
                "AND tbl_name='STICKY' ORDER BY name;\n");
    shell.closeWriteChannel();
    ok = shell.waitForFinished(30000) && shell.exitCode() == 0;
    EXPECT_TRUE(ok);
    EXPECT_EQ(
        QString::fromUtf8(shell.readAllStandardOutput())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        (QStringList{QStringLiteral("STICKY_CHANGEKEY"), QStringLiteral("STICKY_ENTRY_KEY"),
                     QStringLiteral("STICKY_SUBJECT_KEY"), QStringLiteral("STICKY_WARN_KEY")}));
}

TEST_F(ConverterTest, EdgeCasesOfTheOlderTable)
{
    // Characters of a memo are counted as the store counts them: a multi-byte
    // character and each marker byte is one.
    QByteArray fullMemo;
    // Repeats a phrase of 9 bytes and 7 characters until the memo passes 24000 bytes. It then adds
    // the tab markers and pads with z to exactly 25000 characters by the count below.
    while (fullMemo.size() < 24000)
        fullMemo += "word \xE2\x82\xAC ";
    fullMemo += TabMarker + "Last tab" + TabEnd;
    int chars = 0;
    // A byte counts unless it is a UTF-8 continuation byte (top bits 10). The marker bytes have
    // top bits 11, so each counts as one character.
    for (char c : fullMemo)
        chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    fullMemo += QByteArray(25000 - chars, 'z');

    OldSticky noAlarm = oldNote(3, QStringLiteral("ABC"));
    // Note 3 has no alarm because 3 % 3 == 0; the assertion guards that assumption.
    ASSERT_EQ(noAlarm.WARNDATE, 0);
    OldSticky bigMemo = oldNote(4, QStringLiteral("ABC"));
    bigMemo.NOTETEXT = fullMemo;
    OldSticky blank; // every field blank or zero: in no key, still a record

    struct Case
    {
        const char* name;
        std::vector<OldSticky> notes;
    };
    // Each case gives a label and the notes to write, in physical order.
    const std::vector<Case> cases = {
        {"empty table", {}},
        {"no alarm", {noAlarm}},
        {"memo of 25000 characters", {oldNote(1, QStringLiteral("ABC")), bigMemo}},
        {"blank record", {blank, oldNote(2, QStringLiteral("xyz"))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory, so no case sees another's file.
        QTemporaryDir data;
        {
            // The table object ends with the scope before the converter opens the same file.
            OldStickyTable t(data.path());
            ASSERT_EQ(t.open(), NoError);
            for (const OldSticky& n : c.notes) {
                t.rec = n;
                ASSERT_EQ(t.add(), NoError);
            }
        }
        const std::vector<OldSticky> before = readAll<OldSticky>(data.path());
        StickyConverter converter(data.path());
        bool started = false;
        qint64 lastCount = 0;
        converter.setStartedHandler([&] { started = true; });
        converter.setProgressHandler([&](qint64 n) { lastCount = n; });
        const ConversionResult result = converter.run();
        ASSERT_TRUE(result.ok) << result.errorText.toStdString();
        EXPECT_TRUE(started);
        // The start handler runs even for an empty table. The last progress count then stays 0,
        // matching the record count.
        EXPECT_EQ(lastCount, qint64(c.notes.size()));
        EXPECT_EQ(result.records, qint64(c.notes.size()));

        const std::vector<Sticky> after = readAll<Sticky>(data.path());
        ASSERT_EQ(after.size(), c.notes.size());
        for (size_t i = 0; i < after.size(); ++i)
            expectConverted(before[i], after[i], i);
        // Only the no-alarm case has a single note with WARNDATE 0. Its zero alarm must stay zero,
        // and its change date must be its entry date.
        if (c.notes.size() == 1 && c.notes[0].WARNDATE == 0) {
            EXPECT_EQ(after[0].WARNDATE, 0);
            EXPECT_EQ(after[0].WARNTIME, 0);
            EXPECT_EQ(after[0].CHANGEDATE, after[0].ENTRYDATE);
        }
        for (const Sticky& s : after) {
            // Only the big memo is over 20000 bytes; it must come back byte for byte, markers and
            // all.
            if (s.NOTETEXT.size() > 20000) {
                EXPECT_EQ(s.NOTETEXT, fullMemo);
            }
        }
    }
}

TEST_F(ConverterTest, OtherTablesAndTheClipboardFileAreNotTouched)
{
    writeOld(manyUsers(50));
    writeOtherTables();
    const QByteArray clipboardBefore = fileBytes(path(QStringLiteral("JOTBOX2.TPS")));
    // The clipboard file is checked by bytes and modification time, since the conversion must not
    // even rewrite it. The other tables of JOTBOX.TPS are checked by their rows.
    const QDateTime clipboardTime = QFileInfo(path(QStringLiteral("JOTBOX2.TPS"))).lastModified();
    const auto subjects = readAll<Sticky2>(dir.path());
    const auto slips = readAll<Sticky3>(dir.path());
    const auto book = readAll<Sticky4>(dir.path());

    ASSERT_TRUE(convert().ok);

    EXPECT_EQ(fileBytes(path(QStringLiteral("JOTBOX2.TPS"))), clipboardBefore);
    EXPECT_EQ(QFileInfo(path(QStringLiteral("JOTBOX2.TPS"))).lastModified(), clipboardTime);
    // Turns records into rows through their own Table type, so vectors of any record type compare
    // with ==.
    const auto rows = [](const auto& records) {
        using R = typename std::decay_t<decltype(records)>::value_type;
        std::vector<Row> out;
        for (const R& r : records)
            out.push_back(Table<R>::toRow(r));
        return out;
    };
    EXPECT_EQ(rows(readAll<Sticky2>(dir.path())), rows(subjects));
    EXPECT_EQ(rows(readAll<Sticky3>(dir.path())), rows(slips));
    EXPECT_EQ(rows(readAll<Sticky4>(dir.path())), rows(book));
    // Guards that writeOtherTables wrote one record to each table, so equal lists cannot both be
    // empty.
    EXPECT_EQ(subjects.size() + slips.size() + book.size(), 3u);
}

TEST_F(ConverterTest, InputThatCannotBeOpenedIsReportedAndNeverMade)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString& dir)> make;
        int error;
    };
    // The first case makes nothing. The second writes 8192 bytes of one repeated value, which the
    // store cannot open as a data file.
    const std::vector<Case> cases = {
        {"no data file", [](const QString&) {}, FileNotFound},
        {"not a data file",
         [](const QString& d) {
             QFile f(QDir(d).filePath(QStringLiteral("JOTBOX.TPS")));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(8192, '\x5a'));
         },
         InvalidDataFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        c.make(data.path());
        const QString file = QDir(data.path()).filePath(QStringLiteral("JOTBOX.TPS"));
        const QByteArray before = fileBytes(file);
        StickyConverter converter(data.path());
        bool started = false;
        converter.setStartedHandler([&] { started = true; });
        const ConversionResult result = converter.run();
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.failedAt, Step::OpenInput);
        EXPECT_EQ(result.error, c.error);
        // The message is the store's error text with "Error: " in front.
        EXPECT_EQ(result.message(), QStringLiteral("Error: ") + storeErrorText(c.error));
        EXPECT_TRUE(result.reportable());
        EXPECT_FALSE(started); // the progress window never opened
        EXPECT_EQ(fileBytes(file), before);
        EXPECT_FALSE(
            QFileInfo::exists(QDir(data.path()).filePath(StickyConverter::outputFileName())));
        // With no data file to begin with, the converter must not create one.
        EXPECT_FALSE(c.error == FileNotFound && QFileInfo::exists(file)); // never made
    }
}

TEST_F(ConverterTest, AFailureAtAnyStepLeavesTheDataFileByteForByte)
{
    writeOld(manyUsers(1200));
    writeOtherTables();
    const QByteArray before = fileBytes(jotbox());

    struct Case
    {
        const char* name;
        Step step;
        qint64 afterRecords;
        bool reported;
    };
    // Step names the checkpoint that fails. afterRecords is the copy count at which the copy
    // fails. reported says whether the failure is meant to be shown to the user; only the
    // replacement's is not.
    const std::vector<Case> cases = {
        {"creating the output", Step::CreateOutput, 0, true},
        {"adding a record part way", Step::Copy, 700, true},
        {"adding the last record", Step::Copy, 1200, true},
        {"flushing", Step::Flush, 0, true},
        {"rebuilding the keys", Step::RebuildKeys, 0, true},
        {"checking the output", Step::Verify, 0, true},
        // The table has been dropped and rewritten inside the transaction by
        // now; the rollback must bring it back.
        {"replacing, before the commit", Step::Replace, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fails only the chosen step. In the copy it fails only when the count reaches
        // afterRecords, so 700 fails part way and 1200 at the last record.
        const ConversionResult result = convert([&](Step step, qint64 n) {
            return step == c.step && (c.step != Step::Copy || n == c.afterRecords)
                       ? int(FileSystemError)
                       : int(NoError);
        });
        EXPECT_EQ(result.failedAt, c.step);
        EXPECT_EQ(result.error, FileSystemError);
        EXPECT_EQ(result.reportable(), c.reported);
        expectUnchanged(before, result);
    }
    // And the untouched file still converts.
    ASSERT_TRUE(convert().ok);
    EXPECT_EQ(readAll<Sticky>(dir.path()).size(), 1200u);
}

TEST_F(ConverterTest, AFailedReplacementOfALargeTableLeavesEveryByte)
{
    // More than the connection's page cache holds: the rewritten table must
    // still not reach the file before the commit.
    std::vector<OldSticky> notes = manyUsers(1800);
    // 1800 memos of 24000 bytes make about 43 MB, which is checked below to exceed 40 MiB
    // (41943040 bytes).
    for (OldSticky& n : notes)
        n.NOTETEXT = QByteArray(24000, char('a' + n.ENTRYTIME % 26));
    writeOld(notes);
    const QByteArray before = fileBytes(jotbox());
    ASSERT_GT(before.size(), 40 * 1024 * 1024);
    const ConversionResult result = convert([](Step step, qint64) {
        return step == Step::Replace ? int(FileSystemError) : int(NoError);
    });
    EXPECT_EQ(result.failedAt, Step::Replace);
    expectUnchanged(before, result);
}

// Older files written by other programs than this store: NULL in columns,
// texts with trailing blanks, memos over the layout's size or kept as text.
// Each converts, and the converted record is what the store reads from the
// older one (NULL blank or 0, trailing blanks gone, the memo whole).
TEST_F(ConverterTest, OlderRowsTheStoreReadsConvertAsItReadsThem)
{
    // At 6 + 30000 + 2 + 3 + 1 = 30012 bytes, this memo is over the layout's 25000.
    const QByteArray longMemo = "start " + QByteArray(30000, 'x') + TabMarker + "Tab" + TabEnd;
    Sticky plain;
    plain.ENTRYPER = QStringLiteral("ABC");
    plain.ENTRYDATE = plain.CHANGEDATE = 78000;
    plain.ENTRYTIME = plain.CHANGETIME = 4200;
    plain.USECOLOR = 3;
    plain.FILED = 1;
    plain.TITLEBAR = QStringLiteral("Plain");
    plain.NOTETEXT = "text";
    // Copies plain and applies one change, so each case states only how it differs.
    const auto with = [&](auto change) {
        Sticky s = plain;
        change(s);
        return s;
    };
    // The values of the older columns after RECNO, in the layout's order, matching plain field by
    // field. The memo is a BLOB, and the last empty text before SKIPONOPEN is STOREDHINT.
    const QByteArray plainValues =
        "'ABC', 78000, 4200, 0, 0, 3, '', 'Plain', 1, '', '', '', '', '', '', '', '', '', '', 0, "
        "CAST('text' AS BLOB)";
    struct Case
    {
        const char* name;
        QByteArray values; // of the older columns after RECNO, or "" for NULL in every one
        Sticky expected;
    };
    const std::vector<Case> cases = {
        {"plain", plainValues, plain},
        {"NULL in every column", "", Sticky{}},
        {"NULL in FILED and a text", QByteArray(plainValues).replace("'Plain', 1,", "NULL, NULL,"),
         with([](Sticky& s) {
             s.TITLEBAR.clear();
             s.FILED = 0;
         })},
        {"trailing blanks",
         QByteArray(plainValues)
             .replace("'ABC'", "'AB '")
             .replace("'Plain'", "'  Plain   '")
             .replace("'', 0, CAST", "'hint  ', 0, CAST"),
         with([](Sticky& s) {
             s.ENTRYPER = QStringLiteral("AB");
             s.TITLEBAR = QStringLiteral("  Plain");
             s.STOREDHINT = QStringLiteral("hint");
         })},
        {"memo over 25000 characters",
         QByteArray(plainValues).replace("CAST('text' AS BLOB)", "?1"),
         with([&](Sticky& s) { s.NOTETEXT = longMemo; })},
        {"memo kept as text", QByteArray(plainValues).replace("CAST('text' AS BLOB)", "'text'"),
         plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        const QString file = QDir(data.path()).filePath(QStringLiteral("JOTBOX.TPS"));
        {
            // The older layout without the store's NOT NULL defaults.
            QByteArray create = "CREATE TABLE STICKY (";
            // Each column is written as its name and type, with a comma before every one but the
            // first, and RECNO is made the primary key.
            for (const auto& [name, type] : sql::columns(OldSticky::definition()))
                create += (create.endsWith('(') ? "" : ", ") + name.toUtf8() + ' ' + type.toUtf8() +
                          (name == QLatin1String("RECNO") ? " PRIMARY KEY" : "");
            auto db = Database::forThread(file);
            ASSERT_EQ(db->ensureOpen(true), NoError);
            ASSERT_EQ(db->exec((create + ");").constData()), NoError);
            // With no values, only RECNO is inserted, so every other column is NULL.
            sqlite3_stmt* insert = db->statement(
                c.values.isEmpty() ? QByteArray("INSERT INTO STICKY (RECNO) VALUES (1);")
                                   : "INSERT INTO STICKY VALUES (1, " + c.values + ");");
            ASSERT_NE(insert, nullptr);
            if (c.values.contains("?1"))
                sqlite3_bind_blob(insert, 1, longMemo.constData(), int(longMemo.size()),
                                  SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            // Leaves the insert statement idle before the converter opens the same file.
            sqlite3_reset(insert);
        }
        StickyConverter converter(data.path());
        const ConversionResult result = converter.run();
        ASSERT_TRUE(result.ok) << result.errorText.toStdString();
        const std::vector<Sticky> after = readAll<Sticky>(data.path());
        ASSERT_EQ(after.size(), 1u);
        const Row got = Table<Sticky>::toRow(after[0]);
        const Row want = Table<Sticky>::toRow(c.expected);
        // Every field is compared, the change stamp included, against the record the store should
        // read.
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_TRUE(got[i] == want[i]) << Sticky::definition().fields[i].label.toStdString();
    }
}

// The check after the copy still catches a copy that lost something.
TEST_F(ConverterTest, AStagedCopyThatDiffersFromTheOriginalIsRefused)
{
    writeOld(manyUsers(20));
    const QByteArray before = fileBytes(jotbox());
    const ConversionResult result = convert([&](Step step, qint64) {
        // RebuildKeys comes after the copy. Cutting record 7's memo to 5 characters in the staged
        // file is therefore a change that only the check in Verify can find.
        if (step == Step::RebuildKeys)
            Database::forThread(staging())->exec(
                "UPDATE STICKY SET NOTETEXT = substr(NOTETEXT, 1, 5) WHERE RECNO = 7;");
        return int(NoError);
    });
    EXPECT_EQ(result.failedAt, Step::Verify);
    EXPECT_TRUE(result.reportable());
    EXPECT_EQ(result.message(),
              QStringLiteral("Error: Converted record 7 differs from the original in NOTETEXT"));
    expectUnchanged(before, result);
}

// A file with nothing of the older layout is left alone, and the user is
// told there is nothing to convert.
TEST_F(ConverterTest, ACurrentOrEmptyFileHasNothingToConvertAndIsLeftAlone)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString& dir)> make;
        QString message;
    };
    // A current-layout file with one note, an empty file of 0 bytes, and a file holding only
    // another table. The last two give the same message.
    const std::vector<Case> cases = {
        {"current layout",
         [](const QString& d) {
             StickyTable t(d);
             ASSERT_EQ(t.open(), NoError);
             t.rec.ENTRYPER = QStringLiteral("ABC");
             ASSERT_EQ(t.add(), NoError);
         },
         QStringLiteral("Nothing to convert: the notes table of JOTBOX.TPS already has the "
                        "current layout.")},
        {"empty file",
         [](const QString& d) {
             QFile f(QDir(d).filePath(QStringLiteral("JOTBOX.TPS")));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         QStringLiteral("Nothing to convert: JOTBOX.TPS holds no notes table.")},
        {"no notes table",
         [](const QString& d) {
             // Opening this table creates JOTBOX.TPS with that table and no notes table.
             Sticky2Table t(d);
             ASSERT_EQ(t.open(), NoError);
         },
         QStringLiteral("Nothing to convert: JOTBOX.TPS holds no notes table.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        c.make(data.path());
        const QString file = QDir(data.path()).filePath(QStringLiteral("JOTBOX.TPS"));
        const QByteArray before = fileBytes(file);
        StickyConverter converter(data.path());
        bool started = false;
        converter.setStartedHandler([&] { started = true; });
        const ConversionResult result = converter.run();
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.nothingToConvert);
        // Nothing to convert is not a failure to report. The progress window never opens, and the
        // file keeps every byte.
        EXPECT_FALSE(result.reportable());
        EXPECT_EQ(result.message(), c.message);
        EXPECT_FALSE(started);
        EXPECT_EQ(fileBytes(file), before);
        EXPECT_FALSE(
            QFileInfo::exists(QDir(data.path()).filePath(StickyConverter::outputFileName())));
    }
}

TEST_F(ConverterTest, AnOutputThatCannotBeCreatedIsReportedWithTheSystemsText)
{
    writeOld(manyUsers(5));
    // A directory in the staging file's place makes creating the output fail, and the message
    // passes on the system's own text.
    ASSERT_TRUE(QDir().mkdir(staging()));
    const QByteArray before = fileBytes(jotbox());
    const ConversionResult result = convert();
    EXPECT_EQ(result.failedAt, Step::CreateOutput);
    EXPECT_EQ(result.error, FileSystemError);
    EXPECT_EQ(result.message(), QStringLiteral("Error: Is a directory"));
    EXPECT_EQ(fileBytes(jotbox()), before);
    EXPECT_TRUE(QFileInfo(staging()).isDir()); // not ours to remove
}

TEST_F(ConverterTest, AStaleOutputAndItsJournalAreReplaced)
{
    writeOld(manyUsers(30));
    {
        // The QFile objects close at the end of the scope, so both files are on disk before the
        // converter runs.
        QFile stale(staging());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray(4096, '\x11'));
        QFile journal(staging() + QStringLiteral("-journal"));
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        journal.write(QByteArray(4096, '\x22'));
    }
    const ConversionResult result = convert();
    ASSERT_TRUE(result.ok) << result.errorText.toStdString();
    EXPECT_EQ(readAll<Sticky>(dir.path()).size(), 30u);
    EXPECT_FALSE(QFileInfo::exists(staging()));
    EXPECT_FALSE(QFileInfo::exists(staging() + QStringLiteral("-journal")));
}

// The real program, as jotbox starts it.
#ifdef JOTBOXCVT_PATH
class ConverterProgramTest : public ConverterTest
{
protected:
    // The offscreen platform lets the program open its windows without a display. The hooks
    // variable turns on its test-only environment switches.
    pinwell::testing::ScopedEnv offscreen{"QT_QPA_PLATFORM", "offscreen"};
    pinwell::testing::ScopedEnv hooks{"PINWELL_TEST_HOOKS", "1"};
    QTemporaryDir runtimeDir;
    // XDG_RUNTIME_DIR points at a fresh temporary directory for each test.
    pinwell::testing::ScopedEnv runtime{"XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path())};

    // The directory of the built program, which launchConverter takes as where to find it.
    static QString programDir() { return QFileInfo(QStringLiteral(JOTBOXCVT_PATH)).absolutePath(); }

    struct Run
    {
        // -100 is what a run that did not finish in time reports.
        int exitCode = -100;
        bool crashed = false;
        QString err;
    };
    // Each "NAME=value" entry is split at its first '=' and set over the system environment. The
    // program then runs in the data directory with no arguments.
    Run runProgram(const QStringList& env = {})
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const QString& kv : env)
            e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(JOTBOXCVT_PATH), {});
        Run r;
        // On a timeout the default Run comes back, which fails the exit-code checks.
        if (!p.waitForFinished(120000))
            return r;
        r.crashed = p.exitStatus() != QProcess::NormalExit;
        r.exitCode = p.exitCode();
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }
};

TEST_F(ConverterProgramTest, JotboxStartsItInTheDataDirectoryAndItConverts)
{
    writeOld(manyUsers(300));
    writeOtherTables();
    const auto before = readAll<OldSticky>(dir.path());
    // launchConverter is given the program's directory and the data directory, as jotbox starts
    // it.
    EXPECT_EQ(launchConverter(programDir(), dir.path()), ConverterConverted);
    const auto after = readAll<Sticky>(dir.path());
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        expectConverted(before[i], after[i], i);
    EXPECT_FALSE(QFileInfo::exists(staging()));

    // A directory without the program gives ConverterDidNotStart, not a failure of the conversion.
    EXPECT_EQ(launchConverter(dir.filePath(QStringLiteral("nowhere")), dir.path()),
              ConverterDidNotStart);
}

TEST_F(ConverterProgramTest, FailuresShowTheErrorBoxAndEndWithoutChangingTheFile)
{
    struct Case
    {
        const char* name;
        bool currentLayout;
        QStringList env;
        QString box;
    };
    // The failure variable, honoured only with hooks on, makes the copy fail.
    const std::vector<Case> cases = {
        {"copy fails",
         false,
         {QStringLiteral("PINWELL_CVT_FAIL_AFTER=40")},
         QStringLiteral("Error: ") + storeErrorText(FileSystemError)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The directory is emptied and remade, so each case starts from its own file alone.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        if (c.currentLayout) {
            StickyTable t(dir.path());
            ASSERT_EQ(t.open(), NoError);
        } else {
            writeOld(manyUsers(100));
        }
        const QByteArray before = fileBytes(jotbox());
        const Run r = runProgram(c.env);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, ConverterFailed);
        // With the offscreen platform, the text of the error box is read from standard error after
        // this prefix.
        EXPECT_EQ(r.err.trimmed(), QStringLiteral("jotboxcvt: message box: ") + c.box);
        EXPECT_EQ(fileBytes(jotbox()), before);
        EXPECT_FALSE(QFileInfo::exists(staging()));
    }
}

TEST_F(ConverterProgramTest, ACurrentLayoutSaysThereIsNothingToConvert)
{
    {
        StickyTable t(dir.path());
        ASSERT_EQ(t.open(), NoError);
    }
    const QByteArray before = fileBytes(jotbox());
    const Run r = runProgram();
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, ConverterNothingToDo);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("jotboxcvt: message box: Nothing to convert: the "
                                              "notes table of JOTBOX.TPS already has the current "
                                              "layout."));
    EXPECT_EQ(fileBytes(jotbox()), before);
    EXPECT_FALSE(QFileInfo::exists(staging()));
}

TEST_F(ConverterProgramTest, AKillDuringTheReplacementLeavesTheOlderTableWhole)
{
    // 1600 memos of 25000 bytes make 40 MB of notes.
    std::vector<OldSticky> notes = manyUsers(1600);
    for (OldSticky& n : notes)
        n.NOTETEXT = QByteArray(25000, char('a' + n.ENTRYTIME % 26));
    writeOld(notes);
    const QByteArray before = fileBytes(jotbox());

    // The variable makes the program die just before the commit, which the test sees as a crash.
    const Run killed = runProgram({QStringLiteral("PINWELL_CVT_KILL_BEFORE_COMMIT=1")});
    EXPECT_TRUE(killed.crashed);
    EXPECT_EQ(fileBytes(jotbox()), before);
    // The next opener finds the older table, every record, and the file as
    // it was.
    const auto back = readAll<OldSticky>(dir.path());
    // Reading the older table after the kill finds every record, and that reading leaves the
    // file's bytes unchanged.
    EXPECT_EQ(back.size(), notes.size());
    EXPECT_EQ(fileBytes(jotbox()), before);

    // jotbox still finds the older layout and runs the converter again.
    EXPECT_EQ(launchConverter(programDir(), dir.path()), ConverterConverted);
    const auto after = readAll<Sticky>(dir.path());
    ASSERT_EQ(after.size(), notes.size());
    for (size_t i = 0; i < after.size(); ++i)
        expectConverted(back[i], after[i], i);
    // After a good run, neither the data file's journal nor the staging file remains.
    EXPECT_FALSE(QFileInfo::exists(jotbox() + QStringLiteral("-journal")));
    EXPECT_FALSE(QFileInfo::exists(staging()));
}
#endif
