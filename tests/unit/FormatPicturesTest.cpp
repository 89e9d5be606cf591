/*
 * Checks how picture codes are parsed, and how values are written and read back through them for
 * dates, times, whole numbers, decimals, text and exact digit strings. Most tests are tables
 * looped with SCOPED_TRACE, so a failure names the locale, picture and input. ScopedPictureLocale
 * pins the locale around each call, and the PicturesTest fixture pins the clock, because reading a
 * two-digit year depends on the clock's year. Round-trip tests format a value, read the text back
 * and compare, which covers every date and time style in many locales without listing each
 * expected string.
 */
#include "core/FormatPictures.h"

#include "platform/Clock.h"
#include "platform/StdDate.h"

#include <gtest/gtest.h>
#include <ostream>

// gtest looks for PrintTo next to the printed type, and QString is a global type, so this makes
// failing QString comparisons print as quoted UTF-8 text instead of raw bytes.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using pinwell::Picture;
using pinwell::ScopedPictureLocale;
using pinwell::StdDate;
using pinwell::StdTime;
namespace pictures = pinwell::pictures;

// The cases bound the date range: 4 formats as 01/01/1801 and StdDate::Last as 12/31/9999, while 0
// to 3, negatives and Last + 1 format to empty text.
constexpr qint32 Jan5 = 81457;      // Friday 5 January 2024
// The read cases pair "09:05" with 3270001 and "09:05:07" with 3270701, so seven seconds add 700
// here; 0 means no time and formats to empty text.
constexpr qint32 T090507 = 3270726; // 09:05:07.25
constexpr qint32 T1530 = 5580001;   // 15:30:00.00

// Two-digit years are read near the clock's year; pin both clock and locale.
class PicturesTest : public ::testing::Test
{
protected:
    // With the clock in 2024 the two-digit year window runs 1944 to 2043: the read cases take "43"
    // as 2043 and "44" as 1944.
    pinwell::platform::ScopedClock clock{QDateTime(QDate(2024, 6, 1), QTime(12, 0))};
};

// Shared by the date and time tables; value is a qint64 so both fit, and text is the exact
// expected output.
struct FormatCase
{
    const char* locale;
    const char* picture;
    qint64 value;
    QString text;
};

// Letter case of the kind letter does not matter (D07 = d07), a leading "@" is ignored, and a
// leading 0 in the style pads day and month to two digits, so d17 gives "5 Jan 2024" while d017
// gives "05 Jan 2024". The "b" suffix changes nothing for a missing date, whose text is always
// empty.
TEST_F(PicturesTest, FormatsDates)
{
    const FormatCase cases[] = {
        {"C", "d1", Jan5, "01/05/24"},
        {"C", "d01", Jan5, "01/05/24"},
        {"C", "d2", Jan5, "01/05/2024"},
        {"C", "d3", Jan5, "Jan 05, 2024"},
        {"C", "d4", Jan5, "January 05, 2024"},
        {"C", "d5", Jan5, "05/01/24"},
        {"C", "d6", Jan5, "05/01/2024"},
        {"C", "D07", Jan5, "05 Jan 24"},
        {"C", "d8", Jan5, "05 Jan 2024"},
        {"C", "d9", Jan5, "24/01/05"},
        {"C", "d10", Jan5, "2024/01/05"},
        {"C", "d11", Jan5, "240105"},
        {"C", "d12", Jan5, "20240105"},
        {"C", "d13", Jan5, "01/24"},
        {"C", "d14", Jan5, "01/2024"},
        {"C", "d15", Jan5, "24/01"},
        {"C", "d16", Jan5, "2024/01"},
        {"C", "d17", Jan5, "5 Jan 2024"},
        {"C", "d017", Jan5, "05 Jan 2024"},
        {"C", "@D017", Jan5, "05 Jan 2024"},
        {"C", "d18", Jan5, "Friday, 5 January 2024"},
        {"en_US", "d17", Jan5, "1/5/2024"},
        {"en_US", "d017", Jan5, "01/05/2024"}, // four-digit year though the locale has two
        {"en_US", "d017", 4, "01/01/1801"},
        {"en_US", "d017", StdDate::Last, "12/31/9999"},
        {"en_US", "d18", Jan5, "Friday, January 5, 2024"},
        {"de_DE", "d017", Jan5, "05.01.2024"},
        {"de_DE", "D07", Jan5, "05 Jan. 24"},
        {"bg_BG", "d017", Jan5, "05.01.2024 \u0433."},
        {"ja_JP", "d018", Jan5, "2024\u5e7401\u670805\u65e5\u91d1\u66dc\u65e5"},
        {"ar_EG", "d017", Jan5, "05\u200f/01\u200f/2024"}, // ASCII digits everywhere
        // No date has no text, with or without "b".
        {"en_US", "d017b", 0, ""},
        {"en_US", "d017", 0, ""},
        {"en_US", "D017B", 0, ""},
        {"en_US", "d017", 3, ""},
        {"en_US", "d017", StdDate::Last + 1, ""},
        {"en_US", "d017", -7, ""},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.picture);
        // The locale holds only for this iteration; the guard restores the one before it when it
        // goes out of scope.
        ScopedPictureLocale locale{QLocale(QString::fromLatin1(c.locale))};
        EXPECT_EQ(pictures::format(c.picture, c.value), c.text);
    }
}

// The t02 cases show four digits even at midnight, and StdTime::Last shows 23:59 because seconds
// and hundredths are cut, so nothing rolls into the next day.
TEST_F(PicturesTest, FormatsTimes)
{
    const FormatCase cases[] = {
        {"C", "t01", T090507, "09:05"},
        {"C", "t1", T090507, "09:05"},
        {"C", "t02", T090507, "0905"}, // always four digits: the hour is its first two
        {"C", "t2", StdTime::Midnight, "0000"},
        {"C", "t3", T090507, "09:05AM"},
        {"C", "t3", T1530, "03:30PM"},
        {"C", "t3", StdTime::Midnight, "12:00AM"},
        {"C", "t04", T090507, "09:05:07"},
        {"C", "t5", T090507, "090507"},
        {"C", "t6", T1530, "03:30:00PM"},
        {"C", "t01", StdTime::Last, "23:59"}, // cut, never rounded to the next day
        {"C", "t07", T090507, "09:05"},       // Qt's C short time has seconds; ours does not
        {"C", "T07", T090507, "09:05"},
        {"C", "t08", T090507, "09:05:07"}, // no time zone in a standard time
        {"en_US", "t7", T090507, "9:05 AM"},
        {"en_US", "t07", T090507, "09:05 AM"},
        {"en_US", "t07", T1530, "03:30 PM"},
        {"en_US", "t07", StdTime::Midnight, "12:00 AM"},
        {"de_DE", "t07", T090507, "09:05"},
        {"fi_FI", "t07", T090507, "09.05"},
        {"ko_KR", "t07", T1530, "\uc624\ud6c4 03:30"},
        {"en_US", "t07b", 0, ""},
        {"en_US", "t07", 0, ""},
        {"en_US", "t01", StdTime::Last + 1, ""},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.picture);
        ScopedPictureLocale locale{QLocale(QString::fromLatin1(c.locale))};
        EXPECT_EQ(pictures::format(c.picture, c.value), c.text);
    }
}

// A leading 0 pads with zeros after any sign, "-" allows a sign, a plain width pads with spaces on
// the left, and a value that does not fit fills the whole field with "#". The lowest qint64 needs
// exactly 20 characters, so n-20 holds it and n-14 overflows. An s picture writes the number as
// left-aligned text.
TEST(Pictures, FormatsWholeNumbers)
{
    struct
    {
        const char* picture;
        qint64 value;
        QString text;
    } const cases[] = {
        {"n02", 5, "05"},
        {"n02", 0, "00"},
        {"n03", 7, "007"},
        {"n07", 77000, "0077000"},
        {"n07", 3600001, "3600001"},
        {"n-06", -12, "-00012"}, // sign first, then the zeros: six characters
        {"n-06", 34, "000034"},
        {"n-06", 0, "000000"},
        {"n-06", -99999, "-99999"},
        {"n-06", 999999, "999999"},
        {"n-06", -100000, "######"}, // does not fit: never wider than the field
        {"n-06", 1000000, "######"},
        {"n06", -12, "-00012"}, // a negative value keeps its sign
        {"n3", 5, "  5"},
        {"n3", -5, " -5"},
        {"n3", 1000, "###"},
        {"n-14", -5, "            -5"},
        {"n8", 12345, "   12345"},
        {"n06b", 0, "      "},
        {"n06b", 1, "000001"},
        {"n7.02", 3, "   3.00"},
        {"n-14", std::numeric_limits<qint64>::min(), "##############"},
        {"n-20", std::numeric_limits<qint64>::min(), "-9223372036854775808"},
        {"s5", 42, "42   "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + std::to_string(c.value));
        EXPECT_EQ(pictures::format(c.picture, c.value), c.text);
    }
}

// Rounding follows the decimal as written, half away from zero: 2.675 gives 2.68 though its binary
// value lies just below. A carry can widen the whole part, as 9.995 → 10.00 shows, a rounded-away
// negative loses its minus, and infinity or NaN fill the field with "#".
TEST(Pictures, FormatsDecimals)
{
    struct
    {
        const char* picture;
        double value;
        QString text;
    } const cases[] = {
        {"n7.02", 2.5, "   2.50"},
        {"n7.2", 2.5, "   2.50"},
        {"n7.02", 2.675, "   2.68"},  // the decimal meant, not its binary neighbour
        {"n7.02", -2.675, "  -2.68"}, // half away from zero
        {"n7.02", 1.005, "   1.01"},
        {"n7.02", 9.995, "  10.00"},  // carry into the whole part
        {"n7.02", -0.004, "   0.00"}, // no minus zero
        {"n7.02", 1234.5, "1234.50"},
        {"n7.02", 12345.678, "#######"},
        {"n-13.2", -1234.5, "     -1234.50"},
        {"n-18.5", 12.345678, "          12.34568"},
        {"n-18.2", 1234567890.125, "     1234567890.13"},
        {"n07.2", -2.5, "-002.50"},
        {"n3", 2.5, "  3"},
        {"n7.02b", 0.0, "       "},
        {"n7.02", std::numeric_limits<double>::infinity(), "#######"},
        {"n7.02", std::numeric_limits<double>::quiet_NaN(), "#######"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + std::to_string(c.value));
        EXPECT_EQ(pictures::formatDecimal(c.picture, c.value), c.text);
    }
}

// Widths count characters, not UTF-16 units: in s3 "ab" plus the emoji is three characters, and a
// character that would pass the width is dropped whole. Formatting pads with spaces to the width;
// reading cuts to the width and drops the trailing spaces, so "ab   xyz" under s5 reads as "ab".
TEST(Pictures, TextPicturesHaveFixedWidthInCharacters)
{
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    struct
    {
        const char* picture;
        QString text, formatted, read;
    } const cases[] = {
        {"s5", "abc", "abc  ", "abc"},
        {"s5", "abcdefg", "abcde", "abcde"},
        {"s3", "ab" + smile + "x", "ab" + smile, "ab" + smile},
        {"s3", "abc" + smile, "abc", "abc"},
        {"s5", "ab   xyz", "ab   ", "ab"},
        {"s20", "", QString(20, u' '), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(pictures::formatText(c.picture, c.text), c.formatted);
        EXPECT_EQ(pictures::deformatText(c.picture, c.text), c.read);
    }
    // With one ASCII character the padded result is 64 UTF-16 units, the full width.
    EXPECT_EQ(pictures::formatText("s64", "x").size(), 64);
}

// Blank or all-space text reads as 0, spaces around the digits are allowed, and a "+" is accepted.
// A minus needs a signed picture, "2.00" counts as whole, "######" (an overflow) is refused, and
// anything beyond the qint64 range is refused, not wrapped.
TEST(Pictures, ReadsWholeNumbers)
{
    struct
    {
        const char* picture;
        QString text;
        std::optional<qint64> value;
    } const cases[] = {
        {"n-06", "-00012", -12},
        {"n-06", "000034", 34},
        {"n-06", "  -12 ", -12},
        {"n-06", "", 0},
        {"n-06", "      ", 0},
        {"n-06", "######", std::nullopt}, // what an overflow wrote
        {"n-06", "12a", std::nullopt},
        {"n-06", "1 2", std::nullopt},
        {"n-06", "-", std::nullopt},
        {"n-06", "+7", 7},
        {"n06", "-12", std::nullopt}, // no sign in the picture
        {"n03", "1.5", std::nullopt}, // not a whole number
        {"n03", "2.00", 2},
        {"n07", "0077000", 77000},
        {"n-20", "-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"n-20", "9223372036854775807", std::numeric_limits<qint64>::max()},
        {"n-20", "9223372036854775808", std::nullopt},
        {"n-20", "99999999999999999999999", std::nullopt},
        {"s5", "12", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " '" + c.text.toStdString() + "'");
        EXPECT_EQ(pictures::deformat(c.picture, c.text), c.value);
    }
}

TEST(Pictures, ReadsDecimalsRoundedToThePicture)
{
    struct
    {
        const char* picture;
        QString text;
        std::optional<double> value;
    } const cases[] = {
        {"n7.02", "2.675", 2.68},
        {"n7.02", "   2.50", 2.5},
        {"n-13.2", "-1234.5", -1234.5},
        {"n-13.2", "-0.001", 0.0},
        {"n-18.5", "0.123456", 0.12346},
        {"n7.02", ".5", 0.5},
        {"n7.02", "", 0.0},
        {"n7.02", "-1", std::nullopt}, // unsigned picture
        {"n7.02", "1,5", std::nullopt},
        {"n7.02", "abc", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " '" + c.text.toStdString() + "'");
        EXPECT_EQ(pictures::deformatDecimal(c.picture, c.text), c.value);
    }
}

// Digit strings: decimals of any size shown and read without a double.
TEST(Pictures, DigitStringsAreExact)
{
    // plain is a digit string; an unreadable one ("1,5") formats to empty text, and one wider than
    // the field fills it with "#".
    struct
    {
        const char* picture;
        const char* plain;
        const char* shown;
    } const formats[] = {
        {"n-13.2", "-1234.5", "     -1234.50"},
        {"n-13.2", "2.675", "         2.68"},
        {"n-18.5", "12345678.123456", "    12345678.12346"},
        {"n7.02", "99999.99", "#######"}, // eight characters do not fit in seven
        {"n-30.2", "9999999999998000000.00", "        9999999999998000000.00"},
        {"n-13.2b", "0.00", "             "},
        {"n-13.2", "1,5", ""},
    };
    for (const auto& c : formats)
        EXPECT_EQ(Picture::parse(QString::fromLatin1(c.picture))
                      .formatDigits(QString::fromLatin1(c.plain)),
                  QString::fromLatin1(c.shown))
            << c.picture << " " << c.plain;

    // The result always has exactly the picture's decimals, rounded half away: "0.333335" gives
    // "0.33334". A 24-digit whole part is kept digit for digit, beyond what a double could hold,
    // and a text picture reads no digits.
    struct
    {
        const char* picture;
        const char* text;
        std::optional<QString> plain;
    } const reads[] = {
        {"n-13.2", " -.5 ", QStringLiteral("-0.50")},
        {"n-18.5", "0.333335", QStringLiteral("0.33334")},
        {"n-13.2", "123456789012345678901234.005", QStringLiteral("123456789012345678901234.01")},
        {"n-13.2", "", QStringLiteral("0.00")},
        {"n-13.2", "-0.001", QStringLiteral("0.00")},
        {"n7.02", "-1", std::nullopt},
        {"n7.02", "1,5", std::nullopt},
        {"s20", "1", std::nullopt},
    };
    for (const auto& c : reads)
        EXPECT_EQ(Picture::parse(QString::fromLatin1(c.picture))
                      .deformatDigits(QString::fromLatin1(c.text)),
                  c.plain)
            << c.picture << " " << c.text;
}

// A nullopt value means the text must be refused.
struct ReadCase
{
    const char* locale;
    const char* picture;
    QString text;
    std::optional<qint64> value;
};

// The cases accept missing leading zeros, other separators, surrounding spaces, any letter case in
// month names, English month names in every locale, a left-out weekday or literal word, and
// non-ASCII digits. Extra fields, trailing text, impossible days such as 29 February 1900 and
// dates before 1801 are refused. A month-year picture (d14) reads as the 1st of that month.
TEST_F(PicturesTest, ReadsDatesLeniently)
{
    const ReadCase cases[] = {
        {"en_US", "d017", "01/05/2024", Jan5},
        {"en_US", "d017", "1/5/2024", Jan5},
        {"en_US", "d017", " 1-5-2024 ", Jan5},
        {"en_US", "d017", "1/5/24", Jan5}, // two-digit year near the clock's
        {"en_US", "d017", "", 0},
        {"en_US", "d017b", "   ", 0},
        {"en_US", "d017", "13/05/2024", std::nullopt},
        {"en_US", "d017", "1/5", std::nullopt},
        {"en_US", "d017", "1/5/2024 x", std::nullopt},
        {"en_US", "d017", "1/5/2024/7", std::nullopt},
        {"en_US", "d017", "jan 5 2024", std::nullopt},
        {"en_US", "d017", "12/31/1800", std::nullopt}, // before the first standard date
        {"en_US", "d017", "01/01/1801", 4},
        {"en_US", "d017", "02/29/2024", StdDate::fromYmd(2024, 2, 29)},
        {"en_US", "d017", "02/29/2023", std::nullopt},
        {"en_US", "d017", "02/29/1900", std::nullopt},
        {"en_US", "d017", "02/29/2000", 72746},
        {"en_US", "d18", "Friday, January 5, 2024", Jan5},
        {"en_US", "d18", "january 5, 2024", Jan5}, // weekday may be left out
        {"C", "d017", "5 jan 2024", Jan5},
        {"C", "d017", "5 January 2024", Jan5},
        {"C", "d017", "5/1/2024", Jan5}, // a month name may be typed as a number
        {"C", "d017", "5Jan2024", Jan5},
        {"C", "d017", "5 Foo 2024", std::nullopt},
        {"C", "d017", "5 Janx 2024", std::nullopt},
        {"de_DE", "d017", "5.1.2024", Jan5},
        {"de_DE", "d017", "05.01.24", Jan5},
        {"de_DE", "D07", "05 jan 24", Jan5}, // English names are always understood
        {"de_DE", "d08", "05 Januar 2024", Jan5},
        {"bg_BG", "d017", "05.01.2024 \u0433.", Jan5},
        {"bg_BG", "d017", "05.01.2024", Jan5}, // the literal word may be left out
        {"ja_JP", "d018", "2024\u5e741\u67085\u65e5", Jan5},
        {"ar_EG", "d017", "\u0665/\u0661/\u0662\u0660\u0662\u0664", Jan5}, // Arabic-Indic digits
        {"C", "d11", "240105", Jan5},
        {"C", "d12", "20240105", Jan5},
        {"C", "d12", "2024015", std::nullopt},
        {"C", "d01", "01/05/43", StdDate::fromYmd(2043, 1, 5)}, // window: 1944 .. 2043
        {"C", "d01", "01/05/44", StdDate::fromYmd(1944, 1, 5)},
        {"C", "d14", "01/2024", StdDate::fromYmd(2024, 1, 1)},
        {"C", "d3", "Jan 5, 2024", Jan5},
        {"C", "D07", "05 JAN 24", Jan5},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.picture + " '" + c.text.toStdString() + "'");
        ScopedPictureLocale locale{QLocale(QString::fromLatin1(c.locale))};
        EXPECT_EQ(pictures::deformat(c.picture, c.text), c.value);
    }
}

// Hours 24 and minute 60 are refused, and a bare hour is not enough. Seconds may be left out where
// the picture shows them, but not added where it does not. The am/pm mark matches any case or its
// first letter; 12 AM is midnight. A 24-hour time needs no mark, but a mark on hour 13 or hour 0
// is refused.
TEST_F(PicturesTest, ReadsTimesLeniently)
{
    const ReadCase cases[] = {
        {"C", "t01", "09:05", 3270001},
        {"C", "t01", "9:05", 3270001},
        {"C", "t01", "", 0},
        {"C", "t01", "00:00", StdTime::Midnight},
        {"C", "t01", "23:59", 8634001},
        {"C", "t01", "24:00", std::nullopt},
        {"C", "t01", "09:60", std::nullopt},
        {"C", "t01", "09", std::nullopt},
        {"C", "t02", "0905", 3270001},
        {"C", "t02", "905", 3270001},
        {"C", "t02", "12345", std::nullopt},
        {"C", "t04", "09:05:07", 3270701},
        {"C", "t05", "090507", 3270701},
        {"C", "t05", "0905", 3270001}, // seconds may be left out
        {"C", "t3", "03:30PM", T1530},
        {"C", "t08", "09:05", 3270001}, // seconds may be left out
        {"C", "t08", "09:05:07", 3270701},
        {"C", "t07", "09:05:07", std::nullopt}, // but not added
        {"en_US", "t07", "9:05 AM", 3270001},
        {"en_US", "t07", "9:05 pm", StdTime::fromHms(21, 5)},
        {"en_US", "t07", "9:05p", StdTime::fromHms(21, 5)},
        {"en_US", "t07", "12:00 AM", StdTime::Midnight},
        {"en_US", "t07", "12:30 PM", StdTime::fromHms(12, 30)},
        {"en_US", "t07", "13:05", StdTime::fromHms(13, 5)}, // a 24-hour time needs no mark
        {"en_US", "t07", "13:05 PM", std::nullopt},
        {"en_US", "t07", "0:30 AM", std::nullopt},
        {"en_US", "t07", "9:05 XM", std::nullopt},
        {"nl_NL", "t3", "03:30 p.m.", T1530},
        {"ko_KR", "t07", "\uc624\ud6c4 3:30", T1530},
        {"fi_FI", "t07", "9.05", 3270001},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.picture + " '" + c.text.toStdString() + "'");
        ScopedPictureLocale locale{QLocale(QString::fromLatin1(c.locale))};
        EXPECT_EQ(pictures::deformat(c.picture, c.text), c.value);
    }
}

// Every date picture reads back what it wrote, in locales with different
// orders, names, digits and literal words. Two-digit years read back inside
// the window around the clock's year; month pictures give the 1st.
TEST_F(PicturesTest, DatesRoundTrip)
{
    // The locales differ in field order, month names, digits and literal words such as the
    // Bulgarian year suffix.
    const char* locales[] = {"C",     "en_US", "en_GB", "de_DE", "fr_FR", "ja_JP", "ko_KR",
                             "bg_BG", "hu_HU", "ar_EG", "fa_IR", "pt_BR", "ru_RU"};
    const qint32 dates[] = {
        4, 1158, 36221, 61730, 72746, Jan5, StdDate::fromYmd(2043, 12, 31), StdDate::Last};
    for (const char* name : locales) {
        ScopedPictureLocale locale{QLocale(QString::fromLatin1(name))};
        for (int style = 1; style <= 18; ++style) {
            for (const char* zero : {"", "0"}) {
                // Builds d1 to d18 and d01 to d018, every date style with and without zero
                // padding.
                const QString picture = QStringLiteral("d%1%2").arg(zero).arg(style);
                for (qint32 date : dates) {
                    const QString text = pictures::format(picture, date);
                    SCOPED_TRACE(std::string(name) + " " + picture.toStdString() + " " +
                                 text.toStdString());
                    ASSERT_FALSE(text.isEmpty());
                    const QDate qd = StdDate::toQDate(date);
                    // A text that lacks the four-digit year shows only two; outside the window
                    // such a date reads into another century, so it is skipped. For example, date
                    // 4 under d1 gives "01/01/01", which reads as 2001.
                    const bool twoDigitYear = !text.contains(QString::number(qd.year()));
                    if (twoDigitYear && (qd.year() < 1944 || qd.year() > 2043))
                        continue;
                    // Styles 13 to 16 show only the month and year, so reading gives the 1st of
                    // that month instead of the date itself.
                    const qint32 expected = style >= 13 && style <= 16
                                                ? StdDate::fromYmd(qd.year(), qd.month(), 1)
                                                : date;
                    EXPECT_EQ(pictures::deformat(picture, text), expected);
                }
            }
        }
    }
}

// Every time picture reads back what it wrote, cut to what it shows.
TEST_F(PicturesTest, TimesRoundTrip)
{
    // The locales differ in 12- and 24-hour clocks, where the am/pm mark goes, separators such as
    // "." and non-ASCII marks.
    const char* locales[] = {"C",     "en_US", "de_DE", "ja_JP", "ko_KR", "fi_FI",
                             "th_TH", "es_ES", "bg_BG", "zh_CN", "nl_NL", "ar_EG"};
    const qint32 times[] = {
        StdTime::Midnight, StdTime::fromHms(0, 59, 59, 99), T090507, StdTime::fromHms(12, 0), T1530,
        StdTime::Last};
    for (const char* name : locales) {
        ScopedPictureLocale locale{QLocale(QString::fromLatin1(name))};
        for (int style = 1; style <= 8; ++style) {
            for (const char* zero : {"", "0"}) {
                const QString picture = QStringLiteral("t%1%2").arg(zero).arg(style);
                for (qint32 time : times) {
                    const QString text = pictures::format(picture, time);
                    SCOPED_TRACE(std::string(name) + " " + picture.toStdString() + " " +
                                 text.toStdString());
                    ASSERT_FALSE(text.isEmpty());
                    const std::optional<qint64> back = pictures::deformat(picture, text);
                    ASSERT_TRUE(back.has_value());
                    // Pictures cut seconds or hundredths, so the value read is at most the
                    // original and less than one StdTime::Minute below it; T090507 under t01 reads
                    // as 3270001, the same 09:05.
                    EXPECT_LE(*back, time);
                    EXPECT_GT(*back + StdTime::Minute, time);
                    // Formatting the value read back must give the same text, so cutting on write
                    // and reading agree.
                    EXPECT_EQ(pictures::format(picture, *back), text);
                }
            }
        }
    }
}

TEST(Pictures, NumbersRoundTrip)
{
    for (const char* picture : {"n-06", "n06", "n-14", "n3", "n07", "n-6"}) {
        const Picture p = Picture::parse(picture);
        for (qint64 v : {qint64(0), qint64(1), qint64(-1), qint64(42), qint64(-99999),
                         qint64(999999), qint64(-1234567)}) {
            const QString text = p.format(v);
            SCOPED_TRACE(std::string(picture) + " " + text.toStdString());
            // The text always has the field's full width, even when it overflows into "#".
            ASSERT_EQ(text.size(), p.width());
            const std::optional<qint64> back = p.deformat(text);
            // Overflow text and negatives under an unsigned picture are refused on reading; n06
            // writes -1 as "-00001", but reading it fails because that picture has no sign.
            if (text.contains(u'#') || (v < 0 && !p.isSigned()))
                EXPECT_FALSE(back.has_value());
            else
                EXPECT_EQ(back, v);
        }
    }
    // Reading rounds to the picture's decimals, so the text is compared after a second format
    // instead of the value: 2.675 under n7.02 writes "   2.68", reads 2.68 and writes the same
    // text again.
    for (const char* picture : {"n7.02", "n-13.2", "n-18.5", "n-16.5"}) {
        const Picture p = Picture::parse(picture);
        for (double v : {0.0, 0.5, -0.5, 2.675, 1234.5, -98.76543}) {
            const QString text = p.formatDecimal(v);
            SCOPED_TRACE(std::string(picture) + " " + text.toStdString());
            const std::optional<double> back = p.deformatDecimal(text);
            if (v < 0 && !p.isSigned())
                EXPECT_FALSE(back.has_value());
            else
                EXPECT_EQ(p.formatDecimal(back.value()), text);
        }
    }
}

// The kind comes from the first letter in either case, after an optional "@". "-" marks a signed
// number, a leading 0 turns on zero fill, and a trailing "b" blanks zero. Dates and times report
// width 0.
TEST(Pictures, ParsesPictureCodes)
{
    struct
    {
        const char* text;
        Picture::Kind kind;
        int style, width, decimals;
        bool zero, blank, sign;
    } const cases[] = {
        {"d017", Picture::Kind::Date, 17, 0, 0, true, false, false},
        {"D017B", Picture::Kind::Date, 17, 0, 0, true, true, false},
        {"@d1", Picture::Kind::Date, 1, 0, 0, false, false, false},
        {"T07", Picture::Kind::Time, 7, 0, 0, true, false, false},
        {"t07b", Picture::Kind::Time, 7, 0, 0, true, true, false},
        {"n-06", Picture::Kind::Number, 0, 6, 0, true, false, true},
        {"n7.02", Picture::Kind::Number, 0, 7, 2, false, false, false},
        {"n-18.5", Picture::Kind::Number, 0, 18, 5, false, false, true},
        {"N3", Picture::Kind::Number, 0, 3, 0, false, false, false},
        {"s128", Picture::Kind::Text, 0, 128, 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Picture p = Picture::parse(c.text);
        EXPECT_EQ(p.kind(), c.kind);
        EXPECT_EQ(p.style(), c.style);
        EXPECT_EQ(p.width(), c.width);
        EXPECT_EQ(p.decimals(), c.decimals);
        EXPECT_EQ(p.zeroFill(), c.zero);
        EXPECT_EQ(p.blankWhenZero(), c.blank);
        EXPECT_EQ(p.isSigned(), c.sign);
    }
    // The refused codes cover a missing style or width, dates past 18, times past 8, too many
    // style digits, three decimals, trailing text and a width of 99. Each one formats to empty
    // text and reads nothing.
    for (const char* bad :
         {"",   "@",   "x12",  "d",      "d0", "d19", "d0017", "t9",  "t0",   "n",  "n0",
          "n-", "n7.", "n7.x", "n7.123", "nx", "s",   "s0",    "s-5", "d17x", "n99"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Picture::parse(bad).isValid());
        EXPECT_TRUE(pictures::format(bad, 5).isEmpty());
        EXPECT_FALSE(pictures::deformat(bad, "5").has_value());
    }
}

TEST(Pictures, LocaleDefaultsToTheUsersAndCanBePinned)
{
    // With no guard alive the locale is the user's default, QLocale().
    EXPECT_EQ(pinwell::PictureLocale::current(), QLocale());
    {
        ScopedPictureLocale outer{QLocale("de_DE")};
        {
            // Guards nest: the inner one wins while it lives, and on leaving its scope the outer
            // locale is back.
            ScopedPictureLocale inner{QLocale("en_US")};
            EXPECT_EQ(pictures::format("d017", Jan5), "01/05/2024");
        }
        EXPECT_EQ(pictures::format("d017", Jan5), "05.01.2024");
    }
    EXPECT_EQ(pinwell::PictureLocale::current(), QLocale());
}

} // namespace
