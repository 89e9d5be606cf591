#pragma once

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <optional>

namespace pinwell {

// The layout of a date or time text: a sequence of fields (day, month name,
// hour ...) and literal texts, read from a Qt date/time format string such as
// the locale's "M/d/yy" or a fixed one such as "dd MMM yy". The date and time
// pictures format and read texts through it.
//
// Formatting writes ASCII digits and the locale's month, day and am/pm names.
// Reading is lenient, because people type dates: any run of blanks and
// punctuation separates fields, names match without regard to case (the
// locale's or the English ones), a month-name field also takes a number, a
// weekday, an am/pm mark and literal words may be left out, and runs of
// digits without separators ("240105", "0905") are split by the field widths.
class DateTimeLayout
{
public:
    struct Field
    {
        enum Type {
            Literal,
            Day,
            DayName,
            Month,
            MonthName,
            Year,
            Hour24,
            Hour12,
            Minute,
            Second,
            Fraction,
            AmPm,
            TimeZone,
        };
        Type type = Literal;
        // Day, Month, Hour*, Minute, Second: 1 = no leading zero, 2 = two
        // digits. Year: 2 or 4 digits. DayName, MonthName: 3 = short name,
        // 4 = long name. Fraction: 1 = milliseconds without trailing zeros,
        // 3 = three digits. AmPm: 1 = upper case, 0 = lower case.
        int width = 0;
        QString text; // Literal only
    };

    DateTimeLayout() = default;
    // Reads a Qt date/time format string ('quoted' text is literal).
    static DateTimeLayout fromQtFormat(const QString& format);

    // Every numeric day, month, hour, minute and second field gets two digits.
    void forceZeroFill();
    // Two-digit years become four-digit years.
    void forceFourDigitYear();
    // Drops time zone fields and the blanks and brackets left around them
    // (standard times carry no zone).
    void dropTimeZone();

    bool hasDayField() const;

    QString formatDate(const QDate& date, const QLocale& locale) const;
    // hundredths since midnight, 0 .. 8639999.
    QString formatTime(qint32 hundredths, const QLocale& locale) const;

    // The date the text names; nullopt when it does not read as one. Years of
    // one or two digits are placed in the hundred years from referenceYear -
    // 80 to referenceYear + 19. A layout without a day field reads the 1st.
    std::optional<QDate> parseDate(QStringView text, const QLocale& locale,
                                   int referenceYear) const;
    // Hundredths since midnight; nullopt when the text is not a time of day.
    // Seconds and fractions may be left out; without an am/pm mark the hour
    // reads as 0-23.
    std::optional<qint32> parseTime(QStringView text, const QLocale& locale) const;

    const QList<Field>& fields() const { return m_fields; }

private:
    struct Parsed;
    bool parse(QStringView text, const QLocale& locale, Parsed& out) const;

    QList<Field> m_fields;
};

} // namespace pinwell
