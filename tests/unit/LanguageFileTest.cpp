// Checks the shipped English language file: its form (what the loader and
// translators rely on) and that every message the program asks for has a text.
#include "core/LanguageTable.h"
#include "platform/store/StoreError.h"
#include "support/QtPrint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

namespace store = pinwell::store;
namespace language = pinwell::language;

namespace {

// PINWELL_SOURCE_DIR is a string literal joined to the relative part at compile time; cleanPath
// normalises the separators of the result.
QString shippedFile()
{
    // The source folder, not __FILE__: a compiler cache may compile with
    // relative paths, and the test runs in the build folder.
    return QDir::cleanPath(QStringLiteral(PINWELL_SOURCE_DIR "/assets/jotbox.lng"));
}

class LanguageFileTest : public ::testing::Test
{
protected:
    // Keeps the raw bytes for the form checks and the loader's texts for the content checks; a
    // failure in either stops the test.
    void SetUp() override
    {
        QFile f(shippedFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << shippedFile().toStdString();
        bytes = f.readAll();
        ASSERT_EQ(pinwell::readLanguageFile(shippedFile(), &texts), store::NoError);
    }
    // Message numbers count from 1, so text(1) is texts[0]. Any number outside the loaded texts
    // gives an empty string, so a missing message reads as empty instead of indexing out of range.
    QString text(int n) const { return n >= 1 && n <= texts.size() ? texts.at(n - 1) : QString(); }

    QByteArray bytes;
    QStringList texts; // as the program loads them
};

TEST_F(LanguageFileTest, EveryLineIsUtf8EndsWithCrLfAndIsShorterThanEightyCharacters)
{
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << "no byte order mark";
    ASSERT_TRUE(bytes.endsWith("\r\n"));

    // Decodes the whole file in one call; hasError then reports any invalid byte sequence anywhere
    // in it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString all = utf8.decode(bytes);
    EXPECT_FALSE(utf8.hasError()) << "not valid UTF-8";

    // Splitting only on CR LF leaves any lone CR or LF inside a line, where the checks below find
    // it.
    const QStringList lines = all.split(QStringLiteral("\r\n"));
    for (int i = 0; i < lines.size() - 1; ++i) { // the last piece follows the final CR LF
        const QString& line = lines[i];
        SCOPED_TRACE(testing::Message() << "line " << i + 1 << ": " << line.toStdString());
        EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << "bare LF";
        EXPECT_FALSE(line.contains(QLatin1Char('\r'))) << "bare CR";
        // Length counts Unicode characters through UCS-4, so a character outside the BMP (two
        // UTF-16 units) counts once.
        EXPECT_LT(line.toUcs4().size(), language::MaxTextLength);
    }
    EXPECT_TRUE(lines.last().isEmpty());
}

TEST_F(LanguageFileTest, HoldsEveryMessageBeforeACommentBlockThatSaysWhereEachIsUsed)
{
    const QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    // The index of the first "//" line equals the number of message lines above it, because
    // indexes start at 0.
    int firstComment = -1;
    for (int i = 0; i < lines.size() && firstComment < 0; ++i)
        if (lines[i].startsWith(QLatin1String("//")))
            firstComment = i;
    // There must be at least HighestMessageNumber message lines, and the loader must return
    // exactly those lines and stop at the comment block.
    ASSERT_GE(firstComment, language::HighestMessageNumber)
        << "fewer messages than the program uses";
    EXPECT_EQ(texts.size(), firstComment);

    // After the messages only comment lines, and one of them, "// n ..." or
    // "// a-b ...", covers each message number.
    std::set<int> described;
    // Matches "// 12 text" or "// 12-20 text": one number or an inclusive range, then a blank and
    // a non-blank. Other comment lines are allowed but describe nothing.
    static const QRegularExpression entry(QStringLiteral("^// (\\d+)(?:-(\\d+))? \\S"));
    // Stops before the empty piece that follows the final CR LF.
    for (int i = firstComment; i < lines.size() - 1; ++i) {
        EXPECT_TRUE(lines[i].startsWith(QLatin1String("//"))) << "line " << i + 1;
        const QRegularExpressionMatch m = entry.match(lines[i]);
        if (!m.hasMatch())
            continue;
        const int from = m.captured(1).toInt();
        const int to = m.captured(2).isEmpty() ? from : m.captured(2).toInt();
        for (int n = from; n <= to; ++n)
            described.insert(n);
    }
    // Each message line must be covered; for instance, a line of the form "// 4-5 ..." marks
    // messages 4 and 5.
    for (int n = 1; n <= firstComment; ++n)
        EXPECT_TRUE(described.count(n)) << "no comment says where message " << n << " is used";
}

// The messages each part of the program asks for.
TEST_F(LanguageFileTest, EveryMessageTheProgramAsksForHasAText)
{
    using Ranges = std::vector<std::pair<int, int>>;
    // Each entry names a part of the program and the inclusive message ranges it uses; ranges may
    // overlap between parts.
    const std::vector<std::pair<const char*, Ranges>> users = {
        {"start-up", {{184, 186}}},
        {"note window and commands",
         {{6, 6},
          {9, 10},
          {13, 14},
          {15, 21},
          {22, 36},
          {37, 42},
          {103, 104},
          {115, 115},
          {199, 199},
          {201, 201},
          {204, 204},
          {219, 222},
          {225, 225},
          {228, 228},
          {282, 282},
          {289, 291}}},
        {"note properties",
         {{4, 5}, {29, 29}, {43, 43}, {103, 141}, {226, 227}, {282, 285}, {287, 288}}},
        {"note printing",
         {{4, 5},
          {11, 12},
          {34, 34},
          {43, 49},
          {115, 115},
          {189, 189},
          {212, 212},
          {219, 222},
          {228, 228}}},
        {"password, attach and delete dialogs",
         {{4, 5}, {11, 12}, {54, 58}, {77, 78}, {204, 208}, {294, 294}}},
        {"control window and tray menu",
         {{1, 1},
          {10, 10},
          {22, 22},
          {50, 50},
          {72, 72},
          {108, 108},
          {142, 142},
          {163, 163},
          {183, 183},
          {187, 190},
          {197, 197},
          {239, 240},
          {259, 259}}},
        {"manage notes",
         {{4, 8},
          {11, 12},
          {23, 23},
          {25, 25},
          {34, 34},
          {40, 40},
          {72, 73},
          {75, 77},
          {79, 85},
          {108, 110},
          {115, 116},
          {188, 188},
          {195, 196},
          {202, 202},
          {205, 205},
          {209, 209}}},
        {"find note", {{5, 5}, {50, 53}, {215, 215}}},
        {"note transfer", {{14, 14}, {241, 241}, {247, 250}}},
        {"address book", {{4, 5}, {174, 174}, {225, 227}, {251, 257}, {292, 293}}},
        {"e-mail", {{4, 5}, {14, 14}, {125, 125}, {199, 200}, {215, 215}}},
        {"clipboard log",
         {{6, 6},
          {22, 22},
          {73, 73},
          {75, 75},
          {80, 81},
          {115, 116},
          {250, 250},
          {258, 261},
          {269, 270},
          {273, 273}}},
        {"FTP synchronisation and schedule",
         {{4, 5}, {14, 14}, {59, 71}, {86, 102}, {115, 116}, {210, 210}}},
        {"web pages", {{43, 43}, {120, 126}, {226, 226}}},
        {"time slips", {{78, 78}, {115, 116}, {219, 230}, {231, 237}}},
        {"user options",
         {{4, 5},
          {14, 22},
          {50, 50},
          {72, 72},
          {79, 79},
          {103, 103},
          {142, 181},
          {182, 183},
          {198, 198},
          {203, 203},
          {213, 214},
          {216, 218},
          {238, 246},
          {251, 251},
          {259, 259},
          {262, 268},
          {271, 272},
          {275, 281}}},
        {"backup and restore", {{14, 14}, {174, 178}, {180, 183}, {191, 194}}},
        {"about box", {{1, 3}}},
        {"error window", {{4, 4}}},
    };
    // Trimming first means a line of blanks counts as no text; the part's name in the failure
    // message shows who needs the message.
    for (const auto& [who, ranges] : users)
        for (const auto& [from, to] : ranges)
            for (int n = from; n <= to; ++n)
                EXPECT_FALSE(text(n).trimmed().isEmpty()) << who << " uses message " << n;
}

// Where a window's design text is replaced by a message, the message is
// that design text, so the English program looks as designed.
TEST_F(LanguageFileTest, MessagesThatReplaceDesignTextsMatchThem)
{
    // Each pair is a message number and the exact design text it must equal, with '&' accelerators
    // and trailing " ..." included.
    const std::vector<std::pair<int, const char*>> design = {
        {61, "Keep notes on local computer; Update Remote Server"},
        {65, "Keep notes on remote server; Update Local Computer"},
        {69, "&Work OffLine"},
        {210, "&Work OffLine Until ..."},
        {86, "Pinwell - Synchronizing with FTP Server"},
        {102, "Please Wait"},
        {270, "Website ..."},
        {150, "Initials:"},
        {153, "Hide Toolbar on Notes"},
        {173, "Synchronize with Server Now ..."},
        {178, "Restore Now ..."},
        {280, "Backup Notes to External Source ..."},
        {281, "Restore Notes from External Source ..."},
        {272, "Use Default Colors"},
        {271, "Disable all Hot Keys"},
        {164, "Key:"},
    };
    for (const auto& [n, expected] : design)
        EXPECT_EQ(text(n), QString::fromUtf8(expected)) << "message " << n;

    // Labels that get a colon from the program.
    const std::vector<std::pair<int, const char*>> labels = {
        {22, "Create Note:"},
        {163, "Open All Notes:"},
        {72, "Manage Notes:"},
        {50, "Find Notes:"},
        {239, "Show All Notes:"},
        {240, "Hide All Notes:"},
        {245, "Networking port:"},
        {246, "My Password:"},
        {214, "Inactive Transparency:"},
        {275, "Webpage Name:"},
        {276, "Webpage format:"},
        {264, "Days to keep clipboard history:"},
    };
    // The program adds the colon itself, so each message holds the label without it: message 22
    // must read "Create Note" to show as "Create Note:".
    for (const auto& [n, expected] : labels)
        EXPECT_EQ(text(n) + QLatin1Char(':'), QString::fromUtf8(expected)) << "message " << n;

    // The explanations of the two sync choices are three messages joined by blanks.
    EXPECT_EQ(text(62) + QLatin1Char(' ') + text(63) + QLatin1Char(' ') + text(64),
              QStringLiteral("The notes on the local computer will be saved and the notes on the "
                             "FTP server will be discarded.  The local computer copy is the "
                             "master copy."));
    // As with 62 to 64 above, the full explanation must be split among 66, 67 and 68 in that
    // order, and they are joined with one blank each.
    EXPECT_EQ(text(66) + QLatin1Char(' ') + text(67) + QLatin1Char(' ') + text(68),
              QStringLiteral("The notes on the local computer will be discarded, and the notes "
                             "on the remote FTP server will be used.  The FTP server has the "
                             "master copy of the notes."));
}

TEST_F(LanguageFileTest, ColourAndWeekdayNamesAreInTheirNumberOrder)
{
    // Colour names are messages 15 to 21 in this order, so message 15 + k is colours[k]; for
    // example, 18 is "Red".
    const QStringList colours{"Yellow", "Blue", "Green", "Red", "Purple", "Orange", "Pink"};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(text(15 + k), colours[k]);
    // The weekday is message 231 + (day number mod 7) with 0 for Sunday.
    const QStringList days{"Sunday",   "Monday", "Tuesday", "Wednesday",
                           "Thursday", "Friday", "Saturday"};
    // Day 3 (Wednesday, with 0 for Sunday) is message 234. Message 230 splits on '|', so it must
    // hold exactly two separators.
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(text(231 + k), days[k]);
    // The rounding menu is one message with three items.
    EXPECT_EQ(text(230).split(QLatin1Char('|')).size(), 3);
}

} // namespace
