// Save as Text: the file name rule, the lines for tabs and time slips, and
// the file as written.
#include "notes/NoteTextExport.h"

#include "core/FormatPictures.h"
#include "core/ProgramState.h"
#include "platform/StdDate.h"
#include "support/QtPrint.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::notes;

namespace {

// Builds a time slip with the fixed person code "TST". hoursCents and rateUnits go straight into
// the raw units, so 150 means 1.5 hours and 4000000 means a rate of 40 at five places.
Sticky3 slip(qint32 date, const QString& comment, qint64 hoursCents, qint64 rateUnits)
{
    Sticky3 s;
    s.ENTRYPER = QStringLiteral("TST");
    s.LOGDATE = date;
    s.SUBJECT = comment;
    s.HOURS.units = hoursCents;
    s.RATE.units = rateUnits;
    return s;
}

class NoteTextExportTest : public ::testing::Test
{
protected:
    // Pins the picture locale to C for the fixture's lifetime, so dates come out as "05 Jan 2024"
    // whatever the machine's locale.
    ScopedPictureLocale locale{QLocale::c()};
    void SetUp() override
    {
        // ProgramState is one shared instance, so it is reset before filling and again in
        // TearDown. Message n lives at index n - 1, and the 300 placeholders make every other
        // lookup return a visible "M<n>" instead of running off the list.
        ProgramState::instance().reset();
        QStringList& t = ProgramState::instance().Translations;
        for (int n = 1; n <= 300; ++n)
            t << QStringLiteral("M%1").arg(n);
        t[115 - 1] = QStringLiteral("Date");
        t[219 - 1] = QStringLiteral("Time Slips");
        t[220 - 1] = QStringLiteral("Comment");
        t[221 - 1] = QStringLiteral("Hours");
        t[222 - 1] = QStringLiteral("Rate");
        t[228 - 1] = QStringLiteral("Total");
    }
    void TearDown() override { ProgramState::instance().reset(); }
};

} // namespace

// Only the last path part is looked at. A dot in a folder name does not count, while a trailing
// dot or a leading dot, as in ".hidden", counts as an extension and leaves the name alone.
TEST_F(NoteTextExportTest, TextExtensionOnlyWhenTheNameHasNoDot)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/notes", "/tmp/notes.txt"},
        {"/tmp/notes.md", "/tmp/notes.md"},
        {"/tmp/my.dir/notes", "/tmp/my.dir/notes.txt"},
        {"/tmp/notes.", "/tmp/notes."},
        {"/tmp/.hidden", "/tmp/.hidden"},
        {"relative", "relative.txt"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(withTextExtension(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// plainDecimal puts the point `places` digits from the right and drops trailing zeros and a bare
// point. The smallest qint64 shows that its sign and digits are written out whole.
TEST_F(NoteTextExportTest, NumbersArePlainDecimals)
{
    const std::tuple<qint64, int, const char*> cases[] = {
        {150, 2, "1.5"},      {4000000, 5, "40"},
        {-25, 2, "-0.25"},    {0, 2, "0"},
        {12345, 2, "123.45"}, {5, 5, "0.00005"},
        {7, 0, "7"},          {std::numeric_limits<qint64>::min(), 2, "-92233720368547758.08"},
    };
    for (const auto& [units, places, text] : cases)
        EXPECT_EQ(plainDecimal(units, places), QString::fromLatin1(text)) << units;

    using H = store::Decimal<2>;
    using R = store::Decimal<5>;
    // The product has 2 + 5 = 7 places and is brought to cents by dividing by 10^5 with rounding:
    // 150 × 4000000 = 600,000,000, and dividing by 100,000 gives 6000 cents.
    EXPECT_EQ(slipAmountCents(H{150}, R{4000000}), 6000); // 1.5 h at 40
    // 33 × 3333333 = 109,999,989, which is 1099.99989 cents and rounds to 1100.
    EXPECT_EQ(slipAmountCents(H{33}, R{3333333}), 1100);  // 10.9999989 rounds up
    EXPECT_EQ(slipAmountCents(H{1}, R{50000}), 1);        // 0.005 rounds away from zero
    EXPECT_EQ(slipAmountCents(H{-1}, R{50000}), -1);
    // Thirteen digits each: the product is beyond 64 bits before it is scaled.
    EXPECT_EQ(slipAmountCents(H{99999999999}, R{99999999999}), 99999999998000000);
    // The widest fields: the amount itself is beyond 64 bits and is written whole.
    EXPECT_EQ(plainDecimal(slipAmountCents(H{9999999999999}, R{9999999999999}), 2),
              QStringLiteral("9999999999998000000"));
}

TEST_F(NoteTextExportTest, ThreeTabsAndTwoTimeSlipsAsFileBytes)
{
    // The third tab has no text at all and must still produce its own empty line and its
    // separator.
    const std::vector<NoteTab> tabs = {
        {1, QStringLiteral("Main"), {}, QStringLiteral("Grüße aus Köln\nzweite Zeile   ")},
        {2, QStringLiteral("Todo"), {}, QStringLiteral("• one\n• two")},
        {3, QStringLiteral("Empty"), {}, QString()},
    };
    // The first comment has its inner quotes doubled and its trailing spaces dropped. For the
    // second slip, 25 × 1234567 = 30,864,175, or 308.64175 cents, which rounds to 309 and prints
    // as 3.09.
    const std::vector<Sticky3> slips = {
        slip(StdDate::fromYmd(2024, 1, 5), QStringLiteral("Design \"review\"  "), 150, 4000000),
        slip(StdDate::fromYmd(2024, 2, 29), QStringLiteral("日本語"), 25, 1234567),
    };
    // Each tab gives its text, with line ends as CRLF and trailing spaces removed, then one empty
    // line. The slip part adds an empty line, the heading, another empty line, the header row and
    // one row per slip.
    const QStringList lines = saveAsTextLines(tabs, slips);
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("Grüße aus Köln\r\nzweite Zeile"),
                         QString(),
                         QStringLiteral("• one\r\n• two"),
                         QString(),
                         QString(),
                         QString(),
                         QString(),
                         QStringLiteral("Time Slips"),
                         QString(),
                         QStringLiteral("Date,Comment,Hours,Rate,Total"),
                         QStringLiteral("05 Jan 2024,\"Design \"\"review\"\"\",1.5,40,60"),
                         QStringLiteral("29 Feb 2024,\"日本語\",0.25,12.34567,3.09"),
                     }));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.txt"));
    QString error;
    ASSERT_EQ(writeTextLines(path, lines, &error), 0) << error;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is the UTF-8 of the lines with no byte order mark, and every line, the last one
    // too, ends in CRLF.
    const QByteArray expected =
        "Gr\xC3\xBC\xC3\x9F"
        "e aus K\xC3\xB6ln\r\nzweite Zeile\r\n\r\n"
        "\xE2\x80\xA2 one\r\n\xE2\x80\xA2 two\r\n\r\n"
        "\r\n\r\n"
        "\r\nTime Slips\r\n\r\n"
        "Date,Comment,Hours,Rate,Total\r\n"
        "05 Jan 2024,\"Design \"\"review\"\"\",1.5,40,60\r\n"
        "29 Feb 2024,\"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\",0.25,12.34567,3.09\r\n";
    EXPECT_EQ(file.readAll(), expected);
}

TEST_F(NoteTextExportTest, NoTimeSlipsNoHeadingAndUnwritablePlaceReportsWhy)
{
    const std::vector<NoteTab> tabs = {{1, QStringLiteral("Main"), {}, QStringLiteral("only")}};
    // Without slips, the heading and its empty lines are left out entirely.
    EXPECT_EQ(saveAsTextLines(tabs, {}), (QStringList{QStringLiteral("only"), QString()}));

    QTemporaryDir dir;
    QString error;
    // The parent folder does not exist and is not created, so the write fails and puts a reason in
    // error.
    EXPECT_NE(writeTextLines(dir.filePath(QStringLiteral("missing/note.txt")), {"x"}, &error), 0);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_NE(writeTextLines(dir.path(), {"x"}, &error), 0); // a folder
}
