/*
 * Tests how loadLanguageTable reads a jotbox.lng file from a folder into the process-wide
 * ProgramState translations, and how Translate(n) looks texts up by their 1-based number. Each
 * test writes its own file into a temporary folder with put(), loads it, and checks the whole list
 * or single lookups. The table lives in a singleton, so SetUp and TearDown reset it. Tests that
 * load twice also reset it in between, because a load appends rather than replaces.
 */
#include "core/LanguageTable.h"

#include "core/ProgramState.h"
#include "platform/store/StoreError.h"
#include "support/QtPrint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using pinwell::loadLanguageTable;
using pinwell::ProgramState;
using pinwell::Translate;
namespace store = pinwell::store;

namespace {

class LanguageTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Reset before the test too, so a table left by any earlier code can't leak in.
        ProgramState::instance().reset();
    }
    void TearDown() override { ProgramState::instance().reset(); }

    QString file() const { return dir.filePath(QStringLiteral("jotbox.lng")); }
    void put(const QByteArray& bytes) const
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // Passes the folder, not the file; when `failure` is not null, it receives the failure text.
    int load(QString* failure = nullptr) const { return loadLanguageTable(dir.path(), failure); }
    const QStringList& table() const { return ProgramState::instance().Translations; }

    QTemporaryDir dir;
};

TEST_F(LanguageTableTest, ReadingStopsAtTheFirstLineBeginningWithTwoSlashes)
{
    put("one\r\ntwo\r\nthree\r\n// for "
        "translators\r\nfive\r\nsix\r\nseven\r\neight\r\nnine\r\nten\r\n");
    ASSERT_EQ(load(), store::NoError);
    EXPECT_EQ(table(), (QStringList{"one", "two", "three"}));
    EXPECT_EQ(Translate(3), QStringLiteral("three"));
    EXPECT_EQ(Translate(4), QString());
    EXPECT_EQ(Translate(5), QString());
}

TEST_F(LanguageTableTest, OnlyTwoSlashesAtTheVeryStartEndTheTexts)
{
    // Only a line that begins with "//" ends the texts. A blank before the slashes, a single
    // slash, or "//" inside a line does not, and a bare "//" line is enough.
    put(" // indented\r\n/ one slash\r\nhttp://x\r\n//\r\nafter\r\n");
    ASSERT_EQ(load(), store::NoError);
    EXPECT_EQ(table(), (QStringList{" // indented", "/ one slash", "http://x"}));

    ProgramState::instance().reset();
    // A comment on the very first line leaves the table empty, yet the load still succeeds.
    put("// nothing but comments\r\nnot loaded\r\n");
    ASSERT_EQ(load(), store::NoError);
    EXPECT_TRUE(table().isEmpty());
}

TEST_F(LanguageTableTest, TextsLoseTrailingBlanksAndKeepEightyCharacters)
{
    const QString hundred = QStringLiteral("0123456789").repeated(10);
    const QString clefs = QString::fromUtf8("𝄞").repeated(100); // one character, two UTF-16 units
    // Characters 80 and 81 are blanks: the cut must not leave a blank at the end.
    const QString blankAtCut = QStringLiteral("a").repeated(78) + QStringLiteral("  tail");
    put(hundred.toUtf8() + "\r\n" +            // 1
        "trailing   \r\n" +                    // 2
        "     \r\n" +                          // 3: blanks only
        "\r\n" +                               // 4: empty
        " leading kept\r\n" +                  // 5
        "Line one|Line two||After a gap\r\n" + // 6
        clefs.toUtf8() + "\r\n" +              // 7
        blankAtCut.toUtf8() + "\r\n" +         // 8
        "last\r\n");                           // 9
    ASSERT_EQ(load(), store::NoError);
    ASSERT_EQ(table().size(), 9);
    EXPECT_EQ(Translate(1), hundred.left(80));
    EXPECT_EQ(Translate(2), QStringLiteral("trailing"));
    EXPECT_EQ(Translate(3), QString());
    EXPECT_EQ(Translate(4), QString());
    EXPECT_EQ(Translate(5), QStringLiteral(" leading kept"));
    // '|' is kept as it stands; the loader does not split on it.
    EXPECT_EQ(Translate(6), QStringLiteral("Line one|Line two||After a gap"));
    EXPECT_EQ(Translate(7), QString::fromUtf8("𝄞").repeated(80));
    EXPECT_EQ(Translate(8), QStringLiteral("a").repeated(78));
    EXPECT_EQ(Translate(9), QStringLiteral("last"));
}

TEST_F(LanguageTableTest, CrLfAndBareLfFilesGiveTheSameTable)
{
    put("About\r\nWritten by\r\n\r\nOK\r\n");
    ASSERT_EQ(load(), store::NoError);
    const QStringList crlf = table();

    ProgramState::instance().reset();
    // Bare LF endings and a missing final line end give the same four texts, the empty third line
    // included.
    put("About\nWritten by\n\nOK"); // and no line end after the last line
    ASSERT_EQ(load(), store::NoError);
    EXPECT_EQ(table(), crlf);
    EXPECT_EQ(crlf, (QStringList{"About", "Written by", "", "OK"}));
}

TEST_F(LanguageTableTest, NumberZeroAndNumbersOutsideTheTableGiveNoText)
{
    put("first\r\nsecond\r\n");
    ASSERT_EQ(load(), store::NoError);
    // Zero, negative and past-the-end numbers all give an empty string.
    EXPECT_EQ(Translate(0), QString());
    EXPECT_EQ(Translate(-1), QString());
    EXPECT_EQ(Translate(3), QString());
    EXPECT_EQ(Translate(294), QString());
    EXPECT_EQ(Translate(1), QStringLiteral("first"));
}

TEST_F(LanguageTableTest, AMissingFileGivesTheFailureTextAndLeavesTheTableAsItWas)
{
    QString failure;
    EXPECT_EQ(load(&failure), store::FileNotFound);
    // The failure text ends with the path in native separators, so it shows backslashes on
    // Windows.
    EXPECT_EQ(failure, QStringLiteral("Language Table Load Error.\n\nError: ") +
                           store::storeErrorText(store::FileNotFound) +
                           QStringLiteral("\n\nFile: ") + QDir::toNativeSeparators(file()));
    EXPECT_TRUE(table().isEmpty());
    EXPECT_EQ(Translate(1), QString());

    // Texts already held stay, and a failure without a text pointer is fine.
    ProgramState::instance().Translations = QStringList{"kept"};
    EXPECT_EQ(loadLanguageTable(dir.filePath(QStringLiteral("nowhere")), nullptr),
              store::FileNotFound);
    EXPECT_EQ(table(), QStringList{"kept"});
}

TEST_F(LanguageTableTest, AnUnreadableFileGivesNinety)
{
    // A folder exists under the file's name and can't be read as a file, which gives
    // FileSystemError rather than FileNotFound.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("jotbox.lng"))); // a folder in its place
    QString failure;
    EXPECT_EQ(load(&failure), store::FileSystemError);
    EXPECT_TRUE(failure.contains(QStringLiteral("Error: ") +
                                 store::storeErrorText(store::FileSystemError)));
    EXPECT_TRUE(table().isEmpty());
}

TEST_F(LanguageTableTest, LoadingAppendsToWhatTheTableHolds)
{
    put("one\r\ntwo\r\n");
    // New texts go after what the table already holds, and numbering counts from the start of the
    // whole list, so "one" becomes message 2.
    ProgramState::instance().Translations = QStringList{"earlier"};
    ASSERT_EQ(load(), store::NoError);
    EXPECT_EQ(table(), (QStringList{"earlier", "one", "two"}));
    EXPECT_EQ(Translate(2), QStringLiteral("one"));
}

} // namespace
