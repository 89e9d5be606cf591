/*
 * Describes a date or time layout as a list of fields and uses it both to format values and to
 * read typed text back. fromQtFormat turns a Qt format string into fields, the force and drop
 * methods adjust that list in place, and formatDate and formatTime walk it to build text. parse
 * walks the same list over typed text, and does so loosely: words and names are matched without
 * regard to case or punctuation, a run of digits is split among adjacent numeric fields, and
 * seconds, fractions, weekdays and am/pm may be left out. parseDate and parseTime then check the
 * Parsed values and build the result.
 */
#include "core/DateTimeLayout.h"

#include <algorithm>

namespace pinwell {

using Field = DateTimeLayout::Field;

namespace {

QString pad(int value, int width)
{
    // Zero-fills to at least width digits and never cuts: pad(7, 2) is "07", and pad(2024, 2) is
    // "2024".
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

bool isNumeric(Field::Type t)
{
    // These are the fields that read digits; only they can share one run of digits in parse.
    switch (t) {
    case Field::Day:
    case Field::Month:
    case Field::Year:
    case Field::Hour24:
    case Field::Hour12:
    case Field::Minute:
    case Field::Second:
    case Field::Fraction:
        return true;
    default:
        return false;
    }
}

// Digits a field takes inside a run of digits without separators.
int packedWidth(const Field& f)
{
    // A two-digit year packs as 2 digits and a four-digit one as 4; a fraction packs as three
    // millisecond digits.
    if (f.type == Field::Year)
        return f.width == 4 ? 4 : 2;
    if (f.type == Field::Fraction)
        return 3;
    return 2;
}

// Most digits a field takes when it stands alone.
int maxDigits(const Field& f)
{
    // A year standing alone may be typed with up to 4 digits, whatever its width.
    if (f.type == Field::Year)
        return 4;
    if (f.type == Field::Fraction)
        return 3;
    return 2;
}

bool isOptional(Field::Type t)
{
    // Only seconds and fractions may be left out of typed text.
    return t == Field::Second || t == Field::Fraction;
}

bool isSeparator(QChar c)
{
    // Anything that is not a letter or digit counts as a separator, blanks and punctuation alike.
    return !c.isLetterOrNumber();
}

qsizetype skipSeparators(QStringView text, qsizetype pos)
{
    while (pos < text.size() && isSeparator(text[pos]))
        ++pos;
    return pos;
}

bool hasWord(QStringView s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// Matches candidate at pos comparing letters and digits without regard to
// case and passing over punctuation and blanks on both sides, so "a.m." meets
// "am" and "Jan." meets "jan". Returns the end of the match in text, or -1.
qsizetype matchLoose(QStringView text, qsizetype pos, QStringView candidate)
{
    qsizetype i = pos;
    bool any = false;
    for (qsizetype j = 0; j < candidate.size(); ++j) {
        if (isSeparator(candidate[j]))
            continue;
        while (i < text.size() && isSeparator(text[i]))
            ++i;
        if (i >= text.size() || text[i].toCaseFolded() != candidate[j].toCaseFolded())
            return -1;
        ++i;
        any = true;
    }
    // A candidate made only of separators never matches, so an empty name cannot claim a position.
    // Example: text "a.m. " at 0 against "AM" ends at 3, just after the 'm'.
    return any ? i : -1;
}

struct Name
{
    QString text;
    int value;
};

// The longest candidate that matches at pos; its value, or -1.
int matchName(QStringView text, qsizetype pos, const QList<Name>& names, qsizetype& end)
{
    int best = -1;
    qsizetype bestEnd = -1;
    for (const Name& n : names) {
        const qsizetype e = matchLoose(text, pos, n.text);
        // Only a strictly greater end replaces the best, so the candidate reaching furthest wins
        // and ties keep the earliest. In "September 5", both "Sep" and "September" match, and
        // "September" ends later. end is left unchanged when nothing matches.
        if (e > bestEnd) {
            bestEnd = e;
            best = n.value;
        }
    }
    if (best >= 0)
        end = bestEnd;
    return best;
}

QList<const QLocale*> nameLocales(const QLocale& locale, const QLocale& english)
{
    // The locale's own names come first, then the C locale's English ones, unless the locale is C
    // already.
    QList<const QLocale*> list{&locale};
    if (locale.language() != QLocale::C)
        list.append(&english);
    return list;
}

QList<Name> monthNames(const QLocale& locale)
{
    const QLocale english = QLocale::c();
    QList<Name> names;
    for (const QLocale* l : nameLocales(locale, english)) {
        // Long and short, in-context and standalone forms of every month under each locale.
        // Repeated names carry the same value, so the duplicates do no harm.
        for (int m = 1; m <= 12; ++m) {
            for (auto f : {QLocale::LongFormat, QLocale::ShortFormat}) {
                names.append({l->monthName(m, f), m});
                names.append({l->standaloneMonthName(m, f), m});
            }
        }
    }
    return names;
}

QList<Name> dayNames(const QLocale& locale)
{
    const QLocale english = QLocale::c();
    QList<Name> names;
    for (const QLocale* l : nameLocales(locale, english)) {
        for (int d = 1; d <= 7; ++d) {
            for (auto f : {QLocale::LongFormat, QLocale::ShortFormat}) {
                names.append({l->dayName(d, f), d});
                names.append({l->standaloneDayName(d, f), d});
            }
        }
    }
    return names;
}

QList<Name> amPmNames(const QLocale& locale)
{
    // Because the longest match wins, "AM" beats "A" in a typed "AM"; the single letters let "9p"
    // be read.
    return {{locale.amText(), 0},      {locale.pmText(), 1},     {QStringLiteral("AM"), 0},
            {QStringLiteral("PM"), 1}, {QStringLiteral("A"), 0}, {QStringLiteral("P"), 1}};
}

} // namespace

// Values read by parse. Each is -1 until its field is read; yearDigits counts the digits typed for
// the year, not the field's width.
struct DateTimeLayout::Parsed
{
    int day = -1;
    int month = -1;
    int year = -1;
    int yearDigits = 0;
    int hour = -1;
    int minute = -1;
    int second = -1;
    int msec = -1;
    int amPm = -1; // 0 am, 1 pm, -1 not given
};

DateTimeLayout DateTimeLayout::fromQtFormat(const QString& format)
{
    DateTimeLayout layout;
    QList<Field>& out = layout.m_fields;
    QString literal;
    auto flush = [&] {
        if (!literal.isEmpty()) {
            out.append({Field::Literal, 0, literal});
            literal.clear();
        }
    };
    auto add = [&](Field::Type type, int width) {
        // Pending literal text is closed off first, so literals and fields keep their order.
        flush();
        out.append({type, width, {}});
    };

    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = format[i];
        // A quote opens literal text up to the next lone quote. A doubled quote, inside or
        // outside, stands for one quote, and an unclosed quote runs to the end.
        if (c == u'\'') {
            ++i;
            if (i < n && format[i] == u'\'') { // '' is a quote character
                literal += u'\'';
                ++i;
                continue;
            }
            while (i < n) {
                if (format[i] == u'\'') {
                    if (i + 1 < n && format[i + 1] == u'\'') {
                        literal += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal += format[i++];
            }
            continue;
        }
        qsizetype run = 1;
        while (i + run < n && format[i + run] == c)
            ++run;
        // Runs are capped at 4, and letters beyond are read again as a new field: "ddddd" gives a
        // long day name, then a one-digit day.
        const int r = static_cast<int>(std::min<qsizetype>(run, 4));
        switch (c.unicode()) {
        // d and dd are the day number with that width; ddd is the short weekday name and dddd the
        // long one. M works the same way for months.
        case u'd':
            add(r >= 3 ? Field::DayName : Field::Day, r);
            i += r;
            break;
        case u'M':
            add(r >= 3 ? Field::MonthName : Field::Month, r);
            i += r;
            break;
        case u'y':
            // yyyy and yy become years of that width. A lone y is literal, and a run of three
            // gives a two-digit year followed by a literal y.
            if (r >= 4) {
                add(Field::Year, 4);
                i += 4;
            } else if (r >= 2) {
                add(Field::Year, 2);
                i += 2;
            } else {
                literal += c;
                ++i;
            }
            break;
        case u'h':
        case u'H':
        case u'm':
        case u's': {
            // Widths are 1 or 2; a longer run leaves its remainder to be read as another field.
            const int w = std::min(r, 2);
            const Field::Type t = c == u'h'   ? Field::Hour12
                                  : c == u'H' ? Field::Hour24
                                  : c == u'm' ? Field::Minute
                                              : Field::Second;
            add(t, w);
            i += w;
            break;
        }
        case u'z':
            // zzz or longer gives a fixed three-digit fraction; a shorter run gives width-1
            // fractions, one per z.
            add(Field::Fraction, r >= 3 ? 3 : 1);
            i += r >= 3 ? 3 : 1;
            break;
        case u'A':
        case u'a': {
            // AP and ap make one mark, just like A and a. Width 1 means upper case and width 0
            // lower case.
            const bool two = i + 1 < n && (format[i + 1] == u'P' || format[i + 1] == u'p');
            add(Field::AmPm, c == u'A' ? 1 : 0);
            i += two ? 2 : 1;
            break;
        }
        case u't':
            add(Field::TimeZone, 1);
            // A run of t's of any length makes a single zone field.
            i += run;
            break;
        default:
            literal += c;
            ++i;
        }
    }
    flush();

    // 'h' counts hours 1-12 only beside an am/pm mark, as in Qt's formats.
    const bool hasAmPm =
        std::any_of(out.begin(), out.end(), [](const Field& f) { return f.type == Field::AmPm; });
    // Example: "hh:mm" without a or A reads and shows hours 0 to 23.
    if (!hasAmPm) {
        for (Field& f : out) {
            if (f.type == Field::Hour12)
                f.type = Field::Hour24;
        }
    }
    return layout;
}

void DateTimeLayout::forceZeroFill()
{
    for (Field& f : m_fields) {
        switch (f.type) {
        case Field::Day:
        case Field::Month:
        case Field::Hour24:
        case Field::Hour12:
        case Field::Minute:
        case Field::Second:
            // Years and fractions keep their widths. Names are not touched, because their width
            // chooses the short or long form.
            f.width = 2;
            break;
        default:
            break;
        }
    }
}

void DateTimeLayout::forceFourDigitYear()
{
    for (Field& f : m_fields) {
        if (f.type == Field::Year)
            f.width = 4;
    }
}

void DateTimeLayout::dropTimeZone()
{
    m_fields.removeIf([](const Field& f) { return f.type == Field::TimeZone; });
    // Merge literals that met where the zone was, then trim the ends.
    QList<Field> merged;
    // Example: "HH:mm (t)" leaves the literals " (" and ")" side by side. Merged, they give " ()",
    // the end trim empties it, and the empty literal is then removed.
    for (const Field& f : std::as_const(m_fields)) {
        if (f.type == Field::Literal && !merged.isEmpty() && merged.last().type == Field::Literal)
            merged.last().text += f.text;
        else
            merged.append(f);
    }
    // Only blanks and brackets are trimmed, and only at the two ends; literals inside the layout
    // keep them.
    auto isTrim = [](QChar c) {
        return c.isSpace() || c == u'(' || c == u')' || c == u'[' || c == u']';
    };
    if (!merged.isEmpty() && merged.first().type == Field::Literal) {
        QString& t = merged.first().text;
        qsizetype k = 0;
        while (k < t.size() && isTrim(t[k]))
            ++k;
        t.remove(0, k);
    }
    if (!merged.isEmpty() && merged.last().type == Field::Literal) {
        QString& t = merged.last().text;
        qsizetype k = t.size();
        while (k > 0 && isTrim(t[k - 1]))
            --k;
        t.truncate(k);
    }
    merged.removeIf([](const Field& f) { return f.type == Field::Literal && f.text.isEmpty(); });
    m_fields = merged;
}

bool DateTimeLayout::hasDayField() const
{
    return std::any_of(m_fields.begin(), m_fields.end(),
                       [](const Field& f) { return f.type == Field::Day; });
}

QString DateTimeLayout::formatDate(const QDate& date, const QLocale& locale) const
{
    QString s;
    for (const Field& f : m_fields) {
        switch (f.type) {
        case Field::Literal:
            s += f.text;
            break;
        case Field::Day:
            s += pad(date.day(), f.width);
            break;
        case Field::DayName:
            s += locale.dayName(date.dayOfWeek(),
                                f.width == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case Field::Month:
            s += pad(date.month(), f.width);
            break;
        case Field::MonthName:
            s += locale.monthName(date.month(),
                                  f.width == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case Field::Year:
            // A two-digit year shows the year mod 100: 2005 shows "05".
            s += f.width == 4 ? pad(date.year(), 4) : pad(date.year() % 100, 2);
            break;
        default: // time fields have nothing to show in a date
            break;
        }
    }
    return s;
}

QString DateTimeLayout::formatTime(qint32 hundredths, const QLocale& locale) const
{
    // hundredths is the time of day in hundredths of a second: 4530125 gives 12 h, 35 min, 1 s and
    // 250 ms.
    const int h = hundredths / 360000;
    const int m = hundredths / 6000 % 60;
    const int sec = hundredths / 100 % 60;
    const int ms = hundredths % 100 * 10;
    QString s;
    for (const Field& f : m_fields) {
        switch (f.type) {
        case Field::Literal:
            s += f.text;
            break;
        case Field::Hour24:
            s += pad(h, f.width);
            break;
        case Field::Hour12:
            // On the 12-hour clock, hours 0 and 12 both show 12, and 13 shows 1.
            s += pad(h % 12 == 0 ? 12 : h % 12, f.width);
            break;
        case Field::Minute:
            s += pad(m, f.width);
            break;
        case Field::Second:
            s += pad(sec, f.width);
            break;
        case Field::Fraction:
            if (f.width == 3) {
                s += pad(ms, 3);
            } else {
                QString digits = pad(ms, 3);
                // A width-1 fraction drops trailing zeros but keeps one digit: 250 ms shows "25",
                // and 0 ms shows "0".
                while (digits.size() > 1 && digits.endsWith(u'0'))
                    digits.chop(1);
                s += digits;
            }
            break;
        case Field::AmPm: {
            const QString mark = h < 12 ? locale.amText() : locale.pmText();
            // Width 1 (from A) shows the mark in upper case; width 0 (from a) shows it in lower
            // case.
            s += f.width == 1 ? mark.toUpper() : mark.toLower();
            break;
        }
        default: // date fields and zones have nothing to show in a time
            break;
        }
    }
    return s;
}

bool DateTimeLayout::parse(QStringView text, const QLocale& locale, Parsed& out) const
{
    auto assign = [&out](const Field& f, int value, int digits) {
        switch (f.type) {
        case Field::Day:
            out.day = value;
            break;
        case Field::Month:
        case Field::MonthName:
            out.month = value;
            break;
        case Field::Year:
            out.year = value;
            out.yearDigits = digits;
            break;
        case Field::Hour24:
        case Field::Hour12:
            out.hour = value;
            break;
        case Field::Minute:
            out.minute = value;
            break;
        case Field::Second:
            out.second = value;
            break;
        case Field::Fraction: // digits of a decimal fraction of a second
            // The number of digits typed sets the scale: "5" is 500 ms, "25" is 250 ms, and "250"
            // is 250 ms.
            out.msec = digits == 1 ? value * 100 : digits == 2 ? value * 10 : value;
            break;
        default:
            break;
        }
    };

    // pos is how far the text has been read. k steps through the fields, a whole group at a time
    // for digits.
    qsizetype pos = 0;
    const qsizetype count = m_fields.size();
    for (qsizetype k = 0; k < count;) {
        const Field& f = m_fields[k];
        // A literal made only of punctuation is not matched at all, since separators are skipped
        // before every value anyway. A zone field reads nothing.
        if (f.type == Field::Literal || f.type == Field::TimeZone) {
            // Words in a layout ("de", "г.") may be typed or left out.
            if (f.type == Field::Literal && hasWord(f.text)) {
                const qsizetype e = matchLoose(text, skipSeparators(text, pos), f.text);
                if (e >= 0)
                    pos = e;
            }
            ++k;
            continue;
        }
        if (f.type == Field::DayName || f.type == Field::AmPm || f.type == Field::MonthName) {
            const QList<Name> names = f.type == Field::DayName ? dayNames(locale)
                                      : f.type == Field::AmPm  ? amPmNames(locale)
                                                               : monthNames(locale);
            const qsizetype at = skipSeparators(text, pos);
            qsizetype e = -1;
            // The name reaching furthest from the first non-separator wins.
            const int value = matchName(text, at, names, e);
            if (value >= 0) {
                pos = e;
                if (f.type == Field::AmPm)
                    out.amPm = value;
                else if (f.type == Field::MonthName)
                    out.month = value;
                ++k;
                continue;
            }
            // Weekdays and am/pm marks may be left out; a month name may be
            // typed as its number (some locales' names begin with it: "1月").
            if (f.type != Field::MonthName) {
                ++k;
                continue;
            }
            // A month name field that matches no name and is not followed by a digit fails the
            // whole parse.
            if (at >= text.size() || !text[at].isDigit())
                return false;
        }

        // A group of numeric fields with no literal between them shares one
        // run of digits. A month name typed as a number stands alone.
        qsizetype end = k + 1;
        if (f.type != Field::MonthName) {
            // Example: layout "HHmmss" makes one group of three fields, while "HH:mm" makes two
            // groups of one.
            while (end < count && isNumeric(m_fields[end].type))
                ++end;
        }
        const qsizetype start = skipSeparators(text, pos);
        qsizetype e = start;
        QList<int> digits;
        while (e < text.size() && text[e].isDigit()) {
            digits.append(text[e].digitValue());
            ++e;
        }
        if (digits.isEmpty()) {
            // With no digits, a group that starts with seconds or a fraction is passed over
            // entirely; any other field fails.
            if (!isOptional(f.type))
                return false;
            k = end;
            continue;
        }
        auto number = [&digits](qsizetype from, qsizetype len) {
            int v = 0;
            for (qsizetype i = from; i < from + len; ++i)
                v = v * 10 + digits[i];
            return v;
        };
        const qsizetype len = digits.size();
        if (end - k == 1) {
            const int most = f.type == Field::MonthName ? 2 : maxDigits(f);
            // Too many digits for one field fails the parse: "123" for a day, or a fifth digit for
            // a year.
            if (len > most)
                return false;
            assign(f, number(0, len), static_cast<int>(len));
        } else {
            // Try the whole group, then shorter ones whose missing fields
            // may be left out; the first field may lack its leading zero.
            bool placed = false;
            for (qsizetype used = end - k; used >= 1 && !placed; --used) {
                // The group is shortened only while the field cut off is a seconds or fraction
                // field. Each try needs the digit count to equal the packed widths, or to be one
                // less when the first field's leading zero is missing. Example with "HHmmss":
                // "93015" is 9:30:15, and "0930" drops the seconds to give 09:30.
                if (used < end - k && !isOptional(m_fields[k + used].type))
                    break;
                qsizetype total = 0;
                for (qsizetype i = k; i < k + used; ++i)
                    total += packedWidth(m_fields[i]);
                qsizetype first = packedWidth(f);
                // A year in first place must have all its digits.
                if (len == total - 1 && f.type != Field::Year)
                    --first;
                else if (len != total)
                    continue;
                qsizetype at = 0;
                for (qsizetype i = k; i < k + used; ++i) {
                    const qsizetype w = i == k ? first : packedWidth(m_fields[i]);
                    assign(m_fields[i], number(at, w), static_cast<int>(w));
                    at += w;
                }
                placed = true;
            }
            if (!placed)
                return false;
        }
        pos = e;
        k = end;
    }
    // Only separators may remain after the last field.
    return skipSeparators(text, pos) == text.size();
}

std::optional<QDate> DateTimeLayout::parseDate(QStringView text, const QLocale& locale,
                                               int referenceYear) const
{
    Parsed p;
    if (!parse(text, locale, p))
        return std::nullopt;
    // A layout without a day, such as month and year, stands for the first of the month.
    if (!hasDayField() && p.day < 0)
        p.day = 1;
    if (p.day < 0 || p.month < 0 || p.year < 0)
        return std::nullopt;
    int year = p.year;
    // A year typed with one or two digits falls in the 100 years starting at referenceYear - 80:
    // with 2024, "24" is 2024, "43" is 2043 and "50" is 1950. Three or more digits are taken as
    // typed.
    if (p.yearDigits <= 2) {
        const int base = referenceYear - 80;
        year = base + ((year - base) % 100 + 100) % 100;
    }
    const QDate d(year, p.month, p.day);
    // QDate rejects a day past the month's end, such as 31 April.
    if (!d.isValid())
        return std::nullopt;
    return d;
}

std::optional<qint32> DateTimeLayout::parseTime(QStringView text, const QLocale& locale) const
{
    Parsed p;
    if (!parse(text, locale, p))
        return std::nullopt;
    const bool hasMinute = std::any_of(m_fields.begin(), m_fields.end(),
                                       [](const Field& f) { return f.type == Field::Minute; });
    // Minutes are required only when the layout has a minute field; missing seconds and fractions
    // default to 0.
    if (p.hour < 0 || (hasMinute && p.minute < 0))
        return std::nullopt;
    int hour = p.hour;
    if (p.amPm >= 0) {
        // With a mark, only hours 1 to 12 are accepted: 12 am is 0, 12 pm is 12 and 1 pm is 13.
        if (hour < 1 || hour > 12)
            return std::nullopt;
        hour = hour % 12 + (p.amPm == 1 ? 12 : 0);
    }
    const int minute = std::max(p.minute, 0);
    const int second = std::max(p.second, 0);
    const int msec = std::max(p.msec, 0);
    if (hour > 23 || minute > 59 || second > 59 || msec > 999)
        return std::nullopt;
    // The result is hundredths of a second since midnight; milliseconds are cut to hundredths, not
    // rounded.
    return hour * 360000 + minute * 6000 + second * 100 + msec / 10;
}

} // namespace pinwell
