/*
 * Tests TextFile, which reads a text file line by line and writes lines to one, reporting each
 * outcome as a store code. Reading is checked on raw bytes put on disk with QFile: lines end at
 * CRLF, at a bare LF or at a CR that is the file's last byte, a leading UTF-8 byte order mark is
 * dropped, and over-long lines are cut. Writing is checked by reading the file's bytes back: UTF-8
 * text with CRLF after each line, create emptying a file and append adding to its end. Each test
 * gets a fresh temporary folder from the fixture, so files never carry over between tests.
 */
#include "platform/store/TextFile.h"

#include "platform/store/StoreError.h"
#include "support/QtPrint.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using pinwell::store::TextFile;
namespace store = pinwell::store;

namespace {

class TextFileTest : public ::testing::Test
{
protected:
    // Without a usable temporary folder every path below would be wrong, so the test stops here
    // instead of failing later in a confusing way.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name = "lines.txt") const
    {
        return dir.filePath(QString::fromUtf8(name));
    }
    // Truncate matters because the table tests call this once per case on the same file, and each
    // case must see only its own bytes.
    void put(const QByteArray& bytes, const char* name = "lines.txt") const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray contents(const char* name = "lines.txt") const
    {
        QFile f(path(name));
        // A missing file yields a marker text instead of empty bytes, so a file that was never
        // written does not compare equal to an expected empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Every line of the file, read to the end; the last code must be 33.
    QStringList readAll(const char* name = "lines.txt") const
    {
        // Reads through TextFile itself, unlike put and contents, so its reading rules are what
        // the expected lines test.
        TextFile file;
        EXPECT_EQ(file.openForReading(path(name)), store::NoError);
        QStringList lines;
        QString line;
        int rc;
        // The loop ends at the first code other than NoError; the check after it tells the end of
        // the file apart from a read failure.
        while ((rc = file.readLine(&line)) == store::NoError)
            lines << line;
        EXPECT_EQ(rc, store::NoMoreRecords);
        // Reading on after the end keeps answering 33.
        EXPECT_EQ(file.readLine(&line), store::NoMoreRecords);
        return lines;
    }

    QTemporaryDir dir;
};

struct LineCase
{
    const char* name;
    QByteArray bytes;
    QStringList lines;
};

TEST_F(TextFileTest, SplitsLinesAtCrLfAndBareLf)
{
    // Each case is raw bytes and the lines expected from them. "one line end" against "empty file"
    // shows that a final line end closes the last line without starting another: one CRLF gives
    // one empty line, no bytes give none. A CR not followed by LF stays in the text unless it is
    // the file's last byte.
    const LineCase cases[] = {
        {"crlf", "one\r\ntwo\r\n", {"one", "two"}},
        {"lf", "one\ntwo\n", {"one", "two"}},
        {"mixed", "one\r\ntwo\nthree\r\n", {"one", "two", "three"}},
        {"last line without an end", "one\r\ntwo", {"one", "two"}},
        {"empty lines keep their place", "\r\none\r\n\r\n\nfour\r\n", {"", "one", "", "", "four"}},
        {"empty file", "", {}},
        {"one line end", "\r\n", {""}},
        {"a CR inside a line is text", "a\rb\r\n", {"a\rb"}},
        {"a CR at the very end is a line end", "one\r", {"one"}},
        {"blanks are kept", "  two blanks  \r\n", {"  two blanks  "}},
        {"byte order mark dropped", "\xEF\xBB\xBF//x\r\ny\r\n", {"//x", "y"}},
        {"byte order mark alone", "\xEF\xBB\xBF", {}},
        {"UTF-8",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x9C\x93 \xF0\x9D\x84\x9E\r\n",
         {QString::fromUtf8("Grüße ✓ 𝄞")}},
    };
    for (const LineCase& c : cases) {
        // All cases share one test, so the trace names the failing case in the message.
        SCOPED_TRACE(c.name);
        put(c.bytes);
        EXPECT_EQ(readAll(), c.lines);
    }
}

TEST_F(TextFileTest, LongLinesAreCutWithoutSplittingACharacterAndTheNextLineFollows)
{
    const QString clef = QString::fromUtf8("𝄞");   // four bytes, two UTF-16 units
    const QString eAcute = QString::fromUtf8("é"); // two bytes
    struct Case
    {
        const char* name;
        QString unit;
        // How many times unit is repeated to form the long line.
        int count;
    } cases[] = {
        {"exactly the limit", QStringLiteral("x"), TextFile::MaxLineLength},
        {"one over", QStringLiteral("x"), TextFile::MaxLineLength + 1},
        {"two-byte characters", eAcute, TextFile::MaxLineLength + 7},
        {"four-byte characters", clef, TextFile::MaxLineLength + 3},
        {"many read chunks long", QStringLiteral("y"), 400000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The long line is followed by a short one, so the test also sees that the rest of a cut
        // line is skipped up to its line end and not handed out as a further line.
        put(c.unit.repeated(c.count).toUtf8() + "\r\nnext\r\n");
        const QStringList lines = readAll();
        ASSERT_EQ(lines.size(), 2);
        // The expected line is unit repeated min(count, MaxLineLength) times, so the limit counts
        // characters, not bytes or UTF-16 units: for "four-byte characters" MaxLineLength + 3
        // clefs are stored and MaxLineLength whole clefs come back.
        EXPECT_EQ(lines[0], c.unit.repeated(std::min(c.count, TextFile::MaxLineLength)));
        EXPECT_EQ(lines[1], QStringLiteral("next"));
    }
}

TEST_F(TextFileTest, WritesUtf8LinesEndedByCrLf)
{
    TextFile file;
    ASSERT_EQ(file.create(path()), store::NoError);
    EXPECT_EQ(file.appendLine(QString::fromUtf8("Grüße 𝄞")), store::NoError);
    // An empty text still gets its CRLF, the bare "\r\n" in the expected bytes.
    EXPECT_EQ(file.appendLine(QString()), store::NoError);
    // A text with its own line breaks is written as it is.
    EXPECT_EQ(file.appendLine(QStringLiteral("a\r\nb")), store::NoError);
    EXPECT_EQ(file.close(), store::NoError);
    EXPECT_FALSE(file.isOpen());

    EXPECT_EQ(contents(), QByteArray("Gr\xC3\xBC\xC3\x9F"
                                     "e \xF0\x9D\x84\x9E\r\n\r\na\r\nb\r\n"));
    // Reading back splits the text written with its own CRLF into two lines, "a" and "b".
    EXPECT_EQ(readAll(), (QStringList{QString::fromUtf8("Grüße 𝄞"), "", "a", "b"}));
}

TEST_F(TextFileTest, CreateEmptiesAnExistingFileAndAppendAddsToTheEnd)
{
    put("old line\r\n");
    TextFile file;
    ASSERT_EQ(file.create(path()), store::NoError);
    EXPECT_EQ(file.appendLine(QStringLiteral("first")), store::NoError);
    EXPECT_EQ(file.close(), store::NoError);
    EXPECT_EQ(contents(), QByteArray("first\r\n"));

    // The same TextFile object is opened again after close, so one object serves several files and
    // modes in turn.
    ASSERT_EQ(file.openForAppend(path()), store::NoError);
    EXPECT_EQ(file.appendLine(QStringLiteral("second")), store::NoError);
    EXPECT_EQ(file.close(), store::NoError);
    EXPECT_EQ(contents(), QByteArray("first\r\nsecond\r\n"));

    // Appending to a file that is not there yet makes it.
    ASSERT_EQ(file.openForAppend(path("new.txt")), store::NoError);
    EXPECT_EQ(file.appendLine(QStringLiteral("only")), store::NoError);
    EXPECT_EQ(file.close(), store::NoError);
    EXPECT_EQ(contents("new.txt"), QByteArray("only\r\n"));
}

TEST_F(TextFileTest, MissingFilesAndFoldersGiveTwoOtherFailuresNinety)
{
    TextFile file;
    EXPECT_EQ(file.openForReading(path("absent.txt")), store::FileNotFound);
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.errorText().isEmpty());
    EXPECT_EQ(file.openForReading(QString()), store::FileNotFound);
    EXPECT_EQ(file.create(dir.filePath(QStringLiteral("no/such/folder/x.txt"))),
              store::FileNotFound);
    EXPECT_EQ(file.openForAppend(dir.filePath(QStringLiteral("no/x.txt"))), store::FileNotFound);
    // None of the failed calls made the missing folders on the way.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("no"))));

    // A folder is there but is no text file.
    EXPECT_EQ(file.openForReading(dir.path()), store::FileSystemError);
    EXPECT_EQ(file.create(dir.path()), store::FileSystemError);

    // Reading a file opened for writing, and the other way round.
    ASSERT_EQ(file.create(path()), store::NoError);
    QString line;
    // A file opened by create can't be read, and one opened for reading can't be written to.
    EXPECT_EQ(file.readLine(&line), store::FileSystemError);
    ASSERT_EQ(file.openForReading(path()), store::NoError);
    EXPECT_EQ(file.appendLine(QStringLiteral("x")), store::FileSystemError);
    EXPECT_EQ(file.close(), 0);
    // After close reading fails, and closing a second time still returns NoError.
    EXPECT_EQ(file.readLine(&line), store::FileSystemError);
    EXPECT_EQ(file.close(), store::NoError);
}

TEST_F(TextFileTest, ReadingAFileWithoutReadPermissionGivesNinety)
{
    put("secret\r\n");
    // Only the owner's write bit is left, so opening for reading should be refused.
    QFile::setPermissions(path(), QFileDevice::WriteOwner);
    TextFile probe;
    const int rc = probe.openForReading(path());
    // A process whose rights let it read the file anyway makes the check meaningless, so the test
    // is skipped then.
    if (rc == store::NoError)
        GTEST_SKIP() << "running with permission to read every file";
    EXPECT_EQ(rc, store::FileSystemError);
    EXPECT_FALSE(probe.errorText().isEmpty());
}

TEST_F(TextFileTest, AFullDiskIsReportedByTheWrite)
{
    // Opening /dev/full succeeds while every write to it fails for lack of space.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full here";
    TextFile file;
    ASSERT_EQ(file.create(QStringLiteral("/dev/full")), store::NoError);
    // The failure is expected from appendLine itself, so the line's bytes must reach the device
    // within that call rather than wait in a buffer until close.
    EXPECT_EQ(file.appendLine(QStringLiteral("will not fit")), store::FileSystemError);
    EXPECT_FALSE(file.errorText().isEmpty());
    EXPECT_EQ(file.close(), 0);
}

} // namespace
