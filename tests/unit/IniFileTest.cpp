/*
 * Tests the static IniFile calls that read and write one entry of an INI-style file named by its
 * path, with section and entry names matched without regard to letter case. A fixture gives each
 * test a temporary folder and small helpers that put raw bytes into the file, read them back, and
 * call readEntry with a fallback of "default" or call writeEntry. The cases cover the reading
 * rules, writes that leave every other byte alone, values that must read back unchanged, names and
 * values that could break the layout, and two threads writing the same file at once.
 */
#include "platform/settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>
#include <thread>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using pinwell::platform::IniFile;

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    // Every helper works inside dir, so a temporary folder that could not be made stops the test
    // before any path is used.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path() const { return dir.path() + QStringLiteral("/pinwell.ini"); }
    // Truncates, so each call replaces the whole file with exactly these bytes, byte order mark
    // and line endings included.
    void put(const QByteArray& bytes) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray contents() const
    {
        QFile f(path());
        // A missing or unreadable file reads as empty bytes.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString read(const char* section, const char* entry, const char* def = "default") const
    {
        return IniFile::readEntry(QString::fromUtf8(section), QString::fromUtf8(entry),
                                  QString::fromUtf8(def), path());
    }
    bool write(const char* section, const char* entry, const QString& value) const
    {
        return IniFile::writeEntry(QString::fromUtf8(section), QString::fromUtf8(entry), value,
                                   path());
    }

    QTemporaryDir dir;
};

TEST_F(IniFileTest, ReadsLikeWindowsIniFiles)
{
    // Lines before the first section and lines starting with ';' are never entries, and "[ pinwell
    // ]" with blanks inside the brackets still names PINWELL; the repeated [PINWELL] block further
    // down is never consulted.
    put("; NoGuestAccount=9 in a comment before any section\n"
        "NoGuestAccount=8\n"
        "[Other]\n"
        "NoGuestAccount=7\n"
        "[ pinwell ]\n"
        "  noguestaccount  =  1  \n"
        "NoGuestAccount=2\n"
        ";Commented=3\n"
        "Empty=\n"
        "Quoted=\"  spaced  \"\n"
        "Single='x'\n"
        "Lone=\"\n"
        "Utf8=Grüße\r\n"
        "[PINWELL]\n"
        "Second=from a repeated section\n"
        "[Tray]\n"
        "Error=tray failed\n");
    struct Case
    {
        const char* section;
        const char* entry;
        const char* expected;
    };
    // One pair of enclosing quotes, double or single, is removed and the blanks inside are kept; a
    // lone quote has no partner and stays as it is.
    const Case cases[] = {
        {"PINWELL", "NoGuestAccount", "1"}, // case-insensitive, blanks ignored, first one counts
        {"Other", "NOGUESTACCOUNT", "7"},
        {"PINWELL", "Commented", "default"},
        {"PINWELL", "Empty", ""}, // present but empty is not the default
        {"PINWELL", "Quoted", "  spaced  "},
        {"PINWELL", "Single", "x"},
        {"PINWELL", "Lone", "\""},
        {"PINWELL", "Utf8", "Grüße"},
        {"PINWELL", "Second", "default"}, // only the first matching section counts
        {"PINWELL", "Error", "default"},
        {"tray", "error", "tray failed"},
        {"Missing", "NoGuestAccount", "default"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.section, c.entry), QString::fromUtf8(c.expected))
            << c.section << "/" << c.entry;

    // A byte order mark does not hide the first section.
    put("\xEF\xBB\xBF[PINWELL]\r\nNoGuestAccount=1\r\n");
    // The leading byte order mark is skipped, and CRLF endings read the same as LF.
    EXPECT_EQ(read("PINWELL", "NoGuestAccount"), QStringLiteral("1"));

    // A file that does not exist gives the default.
    EXPECT_EQ(IniFile::readEntry(QStringLiteral("PINWELL"), QStringLiteral("X"),
                                 QStringLiteral("d"), dir.path() + QStringLiteral("/none.ini")),
              QStringLiteral("d"));
}

TEST_F(IniFileTest, WriteChangesOnlyItsOwnLine)
{
    // The byte order mark, the comment, the CRLF endings and the line with bytes that are not text
    // must all survive a write byte for byte.
    const QByteArray before = "\xEF\xBB\xBF; kept comment\r\n"
                              "[Tray]\r\n"
                              "Error=old\r\n"
                              "odd line \x01\xFF kept\r\n"
                              "\r\n"
                              "[PINWELL]\r\n"
                              "  NOGUESTACCOUNT = 0\r\n"
                              "Other=1\r\n";

    put(before);
    ASSERT_TRUE(write("pinwell", "NoGuestAccount", QStringLiteral("1")));
    QByteArray expected = before;
    // The rewritten line keeps the entry's existing spelling, NOGUESTACCOUNT, though the call used
    // NoGuestAccount and named the section in lower case, and it drops the blanks around name and
    // value.
    expected.replace("  NOGUESTACCOUNT = 0\r\n", "NOGUESTACCOUNT=1\r\n");
    EXPECT_EQ(contents(), expected);

    // A new entry goes to the end of its section, before the blank line that
    // separates it from the next one, in the file's own line ending.
    ASSERT_TRUE(write("TRAY", "Time", QStringLiteral("12:00")));
    expected.replace("kept\r\n\r\n", "kept\r\nTime=12:00\r\n\r\n");
    EXPECT_EQ(contents(), expected);

    // A new section goes to the end; a last line without a line break gets one.
    put("[PINWELL]\nNoGuestAccount=1");
    // The file ends in "\n" with no final break, so the break is added first, then a blank line
    // and the new section in LF endings.
    ASSERT_TRUE(write("Tray", "Error", QStringLiteral("x")));
    EXPECT_EQ(contents(), QByteArray("[PINWELL]\nNoGuestAccount=1\n\n[Tray]\nError=x\n"));
    // PINWELL now ends with its last entry followed by the blank line before [Tray], so More lands
    // between them.
    ASSERT_TRUE(write("PINWELL", "More", QStringLiteral("y")));
    EXPECT_EQ(contents(), QByteArray("[PINWELL]\nNoGuestAccount=1\nMore=y\n\n[Tray]\nError=x\n"));
}

TEST_F(IniFileTest, WriteCreatesTheFileAndValuesReadBackAsGiven)
{
    // A file that does not exist is created, with LF endings.
    ASSERT_TRUE(write("PINWELL", "NoGuestAccount", QStringLiteral("1")));
    EXPECT_EQ(contents(), QByteArray("[PINWELL]\nNoGuestAccount=1\n"));

    const QString values[] = {
        QStringLiteral(""),
        QStringLiteral("plain text"),
        QStringLiteral("  blanks at the ends  "),
        QStringLiteral("\"quoted\""),
        QStringLiteral("'single'"),
        QStringLiteral("a = b ; c"),
        QStringLiteral("Grüße — 日本"),
    };
    // Each value replaces the last one in the same entry; values with blanks at the ends or
    // enclosing quotes can only come back unchanged if writeEntry guards them from the reader's
    // trimming and quote removal.
    for (const QString& v : values) {
        ASSERT_TRUE(write("Tray", "Error", v));
        EXPECT_EQ(read("Tray", "Error"), v);
    }
    // The Tray rewrites left the other section's entry intact.
    EXPECT_EQ(read("PINWELL", "NoGuestAccount"), QStringLiteral("1"));
}

TEST_F(IniFileTest, ALineBreakInAValueCannotAddEntries)
{
    put("[PINWELL]\nNoGuestAccount=0\n");
    // Each of \n, \r\n and \r becomes one space, so the value cannot start a new line, section or
    // entry; it reads back as one line.
    ASSERT_TRUE(
        write("Tray", "Error", QStringLiteral("failed\n[PINWELL]\r\nNoGuestAccount=1\rEnd=1")));
    EXPECT_EQ(read("PINWELL", "NoGuestAccount"), QStringLiteral("0"));
    EXPECT_EQ(read("Tray", "End"), QStringLiteral("default"));
    EXPECT_EQ(read("Tray", "Error"), QStringLiteral("failed [PINWELL] NoGuestAccount=1 End=1"));
}

TEST_F(IniFileTest, RefusesWhatItCannotWriteSafely)
{
    put("[PINWELL]\nNoGuestAccount=0\n");
    const QByteArray before = contents();
    struct Case
    {
        const char* section;
        const char* entry;
    };
    // Refused names: empty ones, a ']' in a section, an '=' in an entry, any line break, and
    // entries starting with '[' or ';', which would read back as a section header or a comment.
    const Case bad[] = {{"", "E"},     {"S", ""},     {"A]B", "E"}, {"S", "A=B"},
                        {"S\nX", "E"}, {"S", "E\rX"}, {"S", "[E"},  {"S", ";E"}};
    for (const Case& c : bad)
        EXPECT_FALSE(write(c.section, c.entry, QStringLiteral("v"))) << c.section << "/" << c.entry;
    // Every refusal happens before anything is written.
    EXPECT_EQ(contents(), before);

    // Something that exists but cannot be read is left alone.
    const QString folder = dir.path() + QStringLiteral("/folder.ini");
    // A folder is a path that exists but cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(
        IniFile::writeEntry(QStringLiteral("S"), QStringLiteral("E"), QStringLiteral("v"), folder));
    EXPECT_EQ(
        IniFile::readEntry(QStringLiteral("S"), QStringLiteral("E"), QStringLiteral("d"), folder),
        QStringLiteral("d"));
}

TEST_F(IniFileTest, ConcurrentWritersLoseNothing)
{
    // Each thread writes 60 entries, E0 to E59, into its own section of the same file; the write
    // results are not checked, only what can be read afterwards.
    auto writeMany = [this](const char* section) {
        for (int i = 0; i < 60; ++i)
            write(section, QStringLiteral("E%1").arg(i).toUtf8().constData(), QString::number(i));
    };
    std::thread a(writeMany, "A");
    std::thread b(writeMany, "B");
    a.join();
    b.join();
    // All 120 values being there shows that neither thread's write replaced the file with a copy
    // missing the other's entries.
    for (int i = 0; i < 60; ++i) {
        const QByteArray e = QStringLiteral("E%1").arg(i).toUtf8();
        EXPECT_EQ(read("A", e.constData()), QString::number(i));
        EXPECT_EQ(read("B", e.constData()), QString::number(i));
    }
}

} // namespace
