// What Manage notes shows and copies of a stored note text.
#include "manage/NotePreview.h"

#include "support/QtPrint.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

using namespace pinwell::manage;

namespace {

// Builds one stored tab: its text, then the marker bytes with the tab's name between them. Every
// case below passes this layout to the functions under test.
QByteArray tab(const QByteArray& text, const char* name)
{
    return text + "\xFC\xFB" + name + "\xFD";
}

struct PreviewCase
{
    const char* name;
    QByteArray stored;
    QString preview;
};

class RowPreviewCases : public ::testing::TestWithParam<PreviewCase>
{
};

TEST_P(RowPreviewCases, ShowsTheStartOfTheFirstTab)
{
    EXPECT_EQ(rowPreview(GetParam().stored), GetParam().preview);
}

// The widest preview is 80 characters; the rows add to this string to test the cut on each side of
// it.
const QByteArray eighty(80, 'a');

// Taken together, the rows ask rowPreview for the first tab only, skipping a sound header. The
// text is cut at 80 characters, or at the first line end inside those 80 with " ..." in its place.
// Ninety "é" are 180 UTF-8 bytes yet keep 80 characters. Seventy-nine letters plus one emoji keep
// the emoji whole, at 81 UTF-16 units.
INSTANTIATE_TEST_SUITE_P(
    Texts, RowPreviewCases,
    ::testing::Values(
        PreviewCase{"short", tab("Milk and eggs", "Tab"), QStringLiteral("Milk and eggs")},
        PreviewCase{"exactly eighty", tab(eighty, "Tab"), QString::fromLatin1(eighty)},
        PreviewCase{"longer without a line end is cut at eighty", tab(eighty + "bcd", "Tab"),
                    QString::fromLatin1(eighty)},
        PreviewCase{"line end within eighty", tab("first line\r\nsecond line", "Tab"),
                    QStringLiteral("first line ...")},
        PreviewCase{"a bare line feed ends the line too", tab("first\nsecond", "Tab"),
                    QStringLiteral("first ...")},
        PreviewCase{"a line end after eighty is not seen", tab(eighty + "\r\nmore", "Tab"),
                    QString::fromLatin1(eighty)},
        PreviewCase{"text starting with a line end", tab("\r\nbody", "Tab"),
                    QStringLiteral(" ...")},
        PreviewCase{"eighty characters, not bytes", tab(QString(90, QChar(0x00E9)).toUtf8(), "T"),
                    QString(80, QChar(0x00E9))},
        PreviewCase{"a character outside the basic plane stays whole",
                    tab(QByteArray(79, 'x') + "\xF0\x9F\x98\x80" + "yz", "T"),
                    QString::fromLatin1(QByteArray(79, 'x')) +
                        QString::fromUtf8("\xF0\x9F\x98\x80")},
        PreviewCase{"only the first tab", tab("one", "A") + tab("two", "B"), QStringLiteral("one")},
        PreviewCase{"sound header off", "![[/snd/bell.wav]" + tab("ring", "A"),
                    QStringLiteral("ring")},
        PreviewCase{"a text without markers is one tab", QByteArray("plain old text"),
                    QStringLiteral("plain old text")},
        PreviewCase{"markers cut off at the end", QByteArray("cut text\xFC"),
                    QStringLiteral("cut text")},
        PreviewCase{"empty", QByteArray(), QString()}),
    [](const ::testing::TestParamInfo<PreviewCase>& param) {
        // Parameter names may hold only letters, digits and underscores, so each other character
        // becomes '_': "exactly eighty" names the test exactly_eighty.
        std::string name;
        for (const char* p = param.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(NotePreview, FirstTabTextHasItsLinesAndNothingElse)
{
    const QByteArray stored =
        "![[/snd/bell.wav]" + tab("line one\r\nline two", "A") + tab("x", "B");
    // The CR LF pair comes back as a single line feed, and both the sound header and tab B are
    // dropped.
    EXPECT_EQ(firstTabText(stored), QStringLiteral("line one\nline two"));
    EXPECT_EQ(firstTabText(QByteArray()), QString());
}

TEST(NotePreview, CopyGivesEveryTabAsPlainText)
{
    const QByteArray stored =
        "![[/snd/bell.wav]" + tab("first\r\ntab", "A") + tab("second tab   ", "B") + tab("", "C");
    // Tabs are joined by a blank line and trailing blanks are cut. The empty tab C adds nothing,
    // not even a separator.
    const QString copied = copyText(stored);
    EXPECT_EQ(copied, QStringLiteral("first\ntab\n\nsecond tab"));
    // A marker byte decoded as UTF-8 would show up as U+FFFD.
    EXPECT_FALSE(copied.contains(QChar(0xFFFD))) << "no marker bytes";
}

} // namespace
