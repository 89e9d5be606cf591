#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>
#include <concepts>
#include <optional>

namespace pinwell {

// Format pictures: the short codes that say how a value is shown as text and
// read back from text. A picture may start with '@'; its letter is not case
// sensitive ("D07" and "d07" are one picture).
//
// Dates, dN, value a standard date:
//   an optional '0' before the number fills day, month (and in locale forms
//   every numeric field) with leading zeros; a trailing 'b' is accepted.
//     1 MM/dd/yy      2 MM/dd/yyyy     3 MMM dd, yyyy    4 MMMM dd, yyyy
//     5 dd/MM/yy      6 dd/MM/yyyy     7 dd MMM yy       8 dd MMM yyyy
//     9 yy/MM/dd     10 yyyy/MM/dd    11 yyMMdd         12 yyyyMMdd
//    13 MM/yy        14 MM/yyyy       15 yy/MM          16 yyyy/MM
//    17 the locale's short date with a four-digit year
//    18 the locale's long date
//   MMM and MMMM are the locale's short and long month names. The fixed forms
//   1-16 always write two-digit days and months; "0" matters for 17 and 18.
// Times, tN, value a standard time:
//     1 HH:mm   2 HHmm   3 hh:mmAP   4 HH:mm:ss   5 HHmmss   6 hh:mm:ssAP
//     7 the locale's short time (HH:mm in the C locale)
//     8 the locale's long time (no zone)
//   HH is 00-23, hh 01-12, AP the locale's am/pm text in upper case. The
//   fixed forms always write two-digit hours, so "t02" is four digits;
//   "0" makes the locale forms 7 and 8 do the same. Values are cut, not
//   rounded, to what the picture shows.
// Numbers, n[-][0]W[.D][b], a whole number or a decimal:
//   W is the whole width (sign and point included), D the decimal places
//   (written "2" or "02"). The text is right-aligned in W characters, blank
//   padded, or zero-filled when W starts with '0'; the minus sign comes first
//   ("n-06": -12 is "-00012", 34 is "000034"). Digits are ASCII and the
//   point is '.' whatever the locale, because such texts are also stored
//   (window positions) and must read back anywhere. '-' allows negative
//   input when reading; a negative value is written with its sign either
//   way, never silently made positive. A value that does not fit W is W
//   '#' characters, which read back as an error, so a wrong number never
//   spills into the next field of a packed text. Decimals round half away
//   from zero; "-0.00" is written "0.00".
// Texts, sW: exactly W characters, cut or blank-padded; characters are code
//   points, so a cut never splits one.
//
// A trailing 'b' means blank when 0: dates and times give an empty text,
// numbers W blanks. Dates and times out of range (0 included: there is no
// text for "no date") are always blank. Reading a blank text gives 0 for
// every date, time and number picture.
//
// Date and time pictures follow the user's locale (QLocale()); tests pin one
// with ScopedPictureLocale.
class Picture
{
public:
    enum class Kind { Invalid, Date, Time, Number, Text };

    Picture() = default;
    // Kind::Invalid when text is not a picture.
    static Picture parse(const QString& text);

    Kind kind() const { return m_kind; }
    bool isValid() const { return m_kind != Kind::Invalid; }
    int style() const { return m_style; } // date 1-18, time 1-8
    bool zeroFill() const { return m_zeroFill; }
    bool blankWhenZero() const { return m_blank; }
    bool isSigned() const { return m_signed; }
    int width() const { return m_width; }       // numbers and texts
    int decimals() const { return m_decimals; } // numbers

    // Dates, times and numbers; a text picture shows the number's digits in
    // its width. Empty for an invalid picture. Takes any integral type; a
    // floating-point value does not compile here (use formatDecimal), so
    // decimals are never cut silently.
    template <std::integral T> QString format(T value) const
    {
        return formatInteger(static_cast<qint64>(value));
    }
    // Numbers with decimals; other kinds round to a whole number first.
    QString formatDecimal(double value) const;
    // Text pictures only; empty for other kinds.
    QString formatText(const QString& text) const;
    // Number pictures, exact for any size: the value as plain decimal text
    // ("-1234.5", "7"), as store::plainDecimalText writes it. Empty for other
    // kinds and for text that is not such a number.
    QString formatDigits(const QString& plain) const;

    // Reads a date, a time or a whole number. nullopt when the text does not
    // read as one, for a number with a fraction, for a minus sign where the
    // picture has no '-', and for text pictures.
    std::optional<qint64> deformat(const QString& text) const;
    // Reads a number rounded to the picture's decimal places.
    std::optional<double> deformatDecimal(const QString& text) const;
    // Number pictures, exact: the number read as plain decimal text rounded
    // to the picture's places ("-0.50" for "-.5" with two). nullopt when the
    // text does not read or has a minus sign where the picture has none.
    std::optional<QString> deformatDigits(const QString& text) const;
    // Text pictures: the text cut to the width with trailing blanks removed.
    // Empty for other kinds.
    QString deformatText(const QString& text) const;

private:
    QString formatInteger(qint64 value) const;

    Kind m_kind = Kind::Invalid;
    int m_style = 0;
    bool m_zeroFill = false;
    bool m_blank = false;
    bool m_signed = false;
    int m_width = 0;
    int m_decimals = 0;
};

// The same, with the picture given as text ("d017", "n-06" ...).
namespace pictures {
template <std::integral T> QString format(const QString& picture, T value)
{
    return Picture::parse(picture).format(value);
}
QString formatDecimal(const QString& picture, double value);
QString formatText(const QString& picture, const QString& text);
std::optional<qint64> deformat(const QString& picture, const QString& text);
std::optional<double> deformatDecimal(const QString& picture, const QString& text);
QString deformatText(const QString& picture, const QString& text);
} // namespace pictures

// The locale the date and time pictures follow: the user's (QLocale()) unless
// pinned. Safe to use from any thread.
class PictureLocale
{
public:
    static QLocale current();
    static void pin(const QLocale& locale);
    static void unpin();
};

// Pins the picture locale for its lifetime and puts back what was there.
class ScopedPictureLocale
{
public:
    explicit ScopedPictureLocale(const QLocale& locale);
    ~ScopedPictureLocale();
    ScopedPictureLocale(const ScopedPictureLocale&) = delete;
    ScopedPictureLocale& operator=(const ScopedPictureLocale&) = delete;

private:
    std::optional<QLocale> m_previous;
};

} // namespace pinwell
