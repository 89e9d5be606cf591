/*
 * Formats values through picture texts and reads them back. A picture text such as "@N-09.2",
 * "@D6", "@T4B" or "@S20" parses into a Picture of kind Date, Time, Number or Text. Its format
 * methods turn integers, doubles, text or plain digit strings into fixed-width text, and its
 * deformat methods read such text back. Numbers pass through Digits, a sign with whole and
 * fraction digit strings, so rounding acts on decimal digits. Dates and times use a
 * DateTimeLayout, built on each call from the style number and the current PictureLocale, which is
 * a mutex-guarded pinned QLocale or else the default QLocale.
 */
#include "core/FormatPictures.h"

#include "core/DateTimeLayout.h"
#include "platform/StdDate.h"

#include <QList>
#include <cmath>
#include <limits>
#include <mutex>

namespace pinwell {

namespace {

// Upper bounds that Picture::parse accepts for a number's width, a number's decimal places and a
// text's width in code points.
constexpr int MaxNumberWidth = 64;
constexpr int MaxDecimals = 15;
constexpr int MaxTextWidth = 1 << 20;

// ---- the locale -------------------------------------------------------------

struct LocaleState
{
    // Guards pinned for every PictureLocale and ScopedPictureLocale access, so readers and writers
    // on different threads see a whole QLocale.
    std::mutex lock;
    // Empty means no locale is pinned, and PictureLocale::current falls back to the default
    // QLocale.
    std::optional<QLocale> pinned;
};

// A function-local static, built on first use and shared by the whole process.
LocaleState& localeState()
{
    static LocaleState s;
    return s;
}

// ---- picture text -----------------------------------------------------------

bool allAsciiDigits(QStringView s)
{
    // Empty text is not a number, so pictures such as "@N" or "@S" with nothing after the letter
    // fail to parse.
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Only one trailing letter is taken, and it must come off before the digits are checked: "6B"
// leaves "6".
bool takeBlankFlag(QString& rest)
{
    if (rest.endsWith(u'b') || rest.endsWith(u'B')) {
        rest.chop(1);
        return true;
    }
    return false;
}

// "017" -> zero fill, 17. A second leading zero is not a picture.
bool takeZeroAndNumber(const QString& digits, bool& zero, int& number)
{
    // At most eight digits, so toInt cannot overflow.
    if (!allAsciiDigits(digits) || digits.size() > 8)
        return false;
    // A lone "0" is the number 0, not a zero-fill flag. With "017", zero is true and n is "17".
    // With "0017", n is "017" and the picture is rejected.
    zero = digits.size() >= 2 && digits[0] == u'0';
    const QStringView n = QStringView(digits).mid(zero ? 1 : 0);
    if (n.size() >= 2 && n[0] == u'0')
        return false;
    number = n.toInt();
    return true;
}

// ---- layouts ----------------------------------------------------------------

DateTimeLayout dateLayout(int style, bool zero, const QLocale& locale)
{
    // Indexed by style. Entry 0 is never used because Picture::parse rejects style 0. Styles 1-16
    // are fixed layouts that ignore the zero flag. Style 17 is the locale's short date and style
    // 18 its long date.
    static const char* const fixed[] = {
        "",           "MM/dd/yy",  "MM/dd/yyyy",  "MMM dd, yyyy", "MMMM dd, yyyy", "dd/MM/yy",
        "dd/MM/yyyy", "dd MMM yy", "dd MMM yyyy", "yy/MM/dd",     "yyyy/MM/dd",    "yyMMdd",
        "yyyyMMdd",   "MM/yy",     "MM/yyyy",     "yy/MM",        "yyyy/MM"};
    if (style <= 16)
        return DateTimeLayout::fromQtFormat(QString::fromLatin1(fixed[style]));
    QString format = locale.dateFormat(style == 17 ? QLocale::ShortFormat : QLocale::LongFormat);
    // A locale without a date format still gets an ISO-style layout.
    if (format.isEmpty())
        format = QStringLiteral("yyyy-MM-dd");
    DateTimeLayout layout = DateTimeLayout::fromQtFormat(format);
    if (style == 17)
        layout.forceFourDigitYear();
    if (zero)
        layout.forceZeroFill();
    return layout;
}

DateTimeLayout timeLayout(int style, bool zero, const QLocale& locale)
{
    // Styles 1-6 are fixed. Style 7 is the locale's short time and style 8 its long time.
    static const char* const fixed[] = {"",         "HH:mm",  "HHmm",      "hh:mmAP",
                                        "HH:mm:ss", "HHmmss", "hh:mm:ssAP"};
    if (style <= 6)
        return DateTimeLayout::fromQtFormat(QString::fromLatin1(fixed[style]));
    QString format = locale.timeFormat(style == 7 ? QLocale::ShortFormat : QLocale::LongFormat);
    // Qt's C locale gives its short time with seconds, the same as its long
    // one; a short time is hours and minutes.
    if (format.isEmpty() || (style == 7 && locale.language() == QLocale::C))
        format = style == 7 ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss");
    DateTimeLayout layout = DateTimeLayout::fromQtFormat(format);
    // Locale time formats may carry a zone, which these times never have.
    layout.dropTimeZone();
    if (zero)
        layout.forceZeroFill();
    return layout;
}

// The pivot for parseDate's two-digit years, taken from StdDate's today and falling back to the
// system date when StdDate's value does not convert to a valid QDate.
int referenceYear()
{
    const QDate today = StdDate::toQDate(StdDate::today());
    return today.isValid() ? today.year() : QDate::currentDate().year();
}

// ---- decimal digit strings ----------------------------------------------------

// A number as sign and digit strings, exact: formatting and reading round on
// the decimal digits, never on binary fractions.
struct Digits
{
    // whole always holds at least one digit after normalise. fraction may be empty, meaning no
    // decimals.
    bool negative = false;
    QString whole = QStringLiteral("0");
    QString fraction;
};

// For the smallest qint64, the unsigned negation gives 9223372036854775808, which does not fit in
// a qint64.
Digits fromInteger(qint64 value)
{
    Digits d;
    d.negative = value < 0;
    // The magnitude of the smallest qint64 does not fit in a qint64.
    const quint64 magnitude =
        d.negative ? quint64(0) - static_cast<quint64>(value) : static_cast<quint64>(value);
    d.whole = QString::number(magnitude);
    return d;
}

// Fifteen significant digits: all a double holds reliably, so 2.675 is read
// as the 2.675 that was meant and rounds to 2.68.
Digits fromDouble(double value)
{
    // With 2.675, wholeDigits is 1 and precision is 14, so the text is "2.67500000000000", whole
    // is "2" and fraction is "67500000000000". A value of 1e20 gets precision 0, so it has no
    // fraction. The sign is taken from signbit, so -0.0 starts out negative until normalise clears
    // it.
    Digits d;
    d.negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    const int wholeDigits =
        magnitude < 1 ? 1 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    const int precision = std::clamp(15 - wholeDigits, 0, 30);
    const QString text = QString::number(magnitude, 'f', precision);
    const qsizetype point = text.indexOf(u'.');
    d.whole = point < 0 ? text : text.left(point);
    d.fraction = point < 0 ? QString() : text.mid(point + 1);
    return d;
}

// Rounds half away from zero to the given places.
void roundTo(Digits& d, int places)
{
    // Shorter fractions are padded with zeros to exactly places digits, so render and the deformat
    // methods always have a fixed number of decimals.
    if (d.fraction.size() <= places) {
        d.fraction += QString(places - d.fraction.size(), u'0');
        return;
    }
    // Only the first dropped digit decides. Because the digits are a magnitude and the sign is
    // kept apart, this rounds half away from zero.
    const bool up = d.fraction[places] >= u'5';
    d.fraction.truncate(places);
    if (!up)
        return;
    // The carry runs through whole and fraction together. With 9.996 rounded to 2 places, all is
    // "999", every digit becomes "0", a "1" is prepended, and the result is whole "10" and
    // fraction "00".
    QString all = d.whole + d.fraction;
    qsizetype i = all.size() - 1;
    while (i >= 0 && all[i] == u'9') {
        all[i] = u'0';
        --i;
    }
    if (i < 0)
        all.prepend(u'1');
    else
        all[i] = QChar(all[i].unicode() + 1);
    d.whole = all.left(all.size() - places);
    d.fraction = all.right(places);
}

void normalise(Digits& d)
{
    // Strips leading zeros but keeps the last digit, so "007" becomes "7" and "000" becomes "0".
    qsizetype lead = 0;
    while (lead + 1 < d.whole.size() && d.whole[lead] == u'0')
        ++lead;
    d.whole.remove(0, lead);
    if (d.whole.isEmpty())
        d.whole = QStringLiteral("0");
    // A value that is zero after rounding loses its sign, so -0.001 at 2 places renders as "0.00",
    // not "-0.00".
    const bool zero = d.whole == u"0" && std::all_of(d.fraction.begin(), d.fraction.end(),
                                                     [](QChar c) { return c == u'0'; });
    if (zero)
        d.negative = false;
}

QString render(Digits d, int width, int decimals, bool zeroFill)
{
    roundTo(d, decimals);
    normalise(d);
    // The point and the decimals count toward the width. With -3.5 at width 6 and 2 decimals, the
    // body is "3.50" and used is 5. Space fill gives " -3.50" and zero fill gives "-03.50".
    const QString body = decimals > 0 ? d.whole + u'.' + d.fraction : d.whole;
    const qsizetype used = body.size() + (d.negative ? 1 : 0);
    // A value that cannot fit fills the whole width with '#' rather than being cut.
    if (used > width)
        return QString(width, u'#');
    const QString sign = d.negative ? QStringLiteral("-") : QString();
    if (zeroFill)
        return sign + QString(width - used, u'0') + body;
    return QString(width - used, u' ') + sign + body;
}

// Reads [blanks][sign][blanks]digits[.digits][blanks]; blank text is 0.
std::optional<Digits> readDigits(const QString& text)
{
    // Text that is blank after trimming reads as a default Digits, meaning positive zero.
    const QString t = text.trimmed();
    Digits d;
    if (t.isEmpty())
        return d;
    qsizetype i = 0;
    if (t[0] == u'-' || t[0] == u'+') {
        d.negative = t[0] == u'-';
        ++i;
        // Blanks may follow the sign, but only trimming removes blanks elsewhere, so "1 000"
        // fails.
        while (i < t.size() && t[i].isSpace())
            ++i;
    }
    QString whole;
    QString fraction;
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'.' && !point) {
            point = true;
        } else if (c.isDigit()) {
            (point ? fraction : whole) += QChar(u'0' + c.digitValue());
        } else {
            return std::nullopt;
        }
    }
    // A lone "." or a bare sign has no digits and fails, but "5." and ".5" both read.
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    d.whole = whole.isEmpty() ? QStringLiteral("0") : whole;
    d.fraction = fraction;
    normalise(d);
    return d;
}

QList<uint> cutCodePoints(const QString& text, int width)
{
    // Cutting is by code point, not UTF-16 unit, so a surrogate pair is never split.
    QList<uint> cps = text.toUcs4();
    if (cps.size() > width)
        cps.resize(width);
    return cps;
}

QString fromCodePoints(const QList<uint>& cps)
{
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), cps.size());
}

} // namespace

// ---- Picture ------------------------------------------------------------------

Picture Picture::parse(const QString& text)
{
    // The '@' is optional and the letter is read without regard to case. Any malformed part
    // returns a default-constructed Picture.
    QString s = text.trimmed();
    if (s.startsWith(u'@'))
        s.remove(0, 1);
    if (s.isEmpty())
        return {};
    const QChar letter = s[0].toLower();
    QString rest = s.mid(1);
    Picture p;
    if (letter == u'd' || letter == u't') {
        // Date and time pictures take a trailing B and a leading zero, as in "D06B", before the
        // style number.
        p.m_blank = takeBlankFlag(rest);
        if (!takeZeroAndNumber(rest, p.m_zeroFill, p.m_style))
            return {};
        const int last = letter == u'd' ? 18 : 8;
        if (p.m_style < 1 || p.m_style > last)
            return {};
        p.m_kind = letter == u'd' ? Kind::Date : Kind::Time;
        return p;
    }
    if (letter == u'n') {
        p.m_blank = takeBlankFlag(rest);
        // A number picture's '-' comes after the letter and before the width. The blank flag has
        // already come off the end.
        if (rest.startsWith(u'-')) {
            p.m_signed = true;
            rest.remove(0, 1);
        }
        const qsizetype point = rest.indexOf(u'.');
        const QString widthPart = point < 0 ? rest : rest.left(point);
        if (!takeZeroAndNumber(widthPart, p.m_zeroFill, p.m_width))
            return {};
        if (point >= 0) {
            const QString places = rest.mid(point + 1);
            // One or two decimal-place digits are allowed. MaxDecimals then caps the value at 15.
            if (!allAsciiDigits(places) || places.size() > 2)
                return {};
            p.m_decimals = places.toInt();
        }
        // The width covers sign, point and decimals, so "N9.2" shows at most six whole digits when
        // positive.
        if (p.m_width < 1 || p.m_width > MaxNumberWidth || p.m_decimals > MaxDecimals)
            return {};
        p.m_kind = Kind::Number;
        return p;
    }
    if (letter == u's') {
        // Text pictures take no flags. Seven digits cannot overflow toInt, and the width must be 1
        // .. MaxTextWidth.
        if (!allAsciiDigits(rest) || rest.size() > 7)
            return {};
        p.m_width = rest.toInt();
        if (p.m_width < 1 || p.m_width > MaxTextWidth)
            return {};
        p.m_kind = Kind::Text;
        return p;
    }
    return {};
}

QString Picture::formatInteger(qint64 value) const
{
    switch (m_kind) {
    case Kind::Date: {
        // Dates that StdDate rejects format as empty text.
        if (!StdDate::isValid(value))
            return {};
        const QLocale locale = PictureLocale::current();
        return dateLayout(m_style, m_zeroFill, locale).formatDate(StdDate::toQDate(value), locale);
    }
    case Kind::Time: {
        if (!StdTime::isValid(value))
            return {};
        const QLocale locale = PictureLocale::current();
        // Time values are hundredths since midnight plus one, so 1 is midnight.
        return timeLayout(m_style, m_zeroFill, locale)
            .formatTime(static_cast<qint32>(value - 1), locale);
    }
    case Kind::Number:
        // With the blank flag, a zero value becomes a full width of spaces.
        if (m_blank && value == 0)
            return QString(m_width, u' ');
        return render(fromInteger(value), m_width, m_decimals, m_zeroFill);
    case Kind::Text:
        return formatText(QString::number(value));
    case Kind::Invalid:
        break;
    }
    return {};
}

QString Picture::formatDecimal(double value) const
{
    if (m_kind != Kind::Number) {
        // Non-number pictures take the nearest integer. The 9.2e18 bound keeps llround inside the
        // qint64 range.
        if (!std::isfinite(value) || std::fabs(value) > 9.2e18)
            return {};
        return formatInteger(std::llround(value));
    }
    // -0.0 compares equal to 0, so it also blanks.
    if (m_blank && value == 0)
        return QString(m_width, u' ');
    if (!std::isfinite(value))
        return QString(m_width, u'#');
    return render(fromDouble(value), m_width, m_decimals, m_zeroFill);
}

QString Picture::formatText(const QString& text) const
{
    if (m_kind != Kind::Text)
        return {};
    // Cuts or pads with spaces to exactly m_width code points: width 5 turns "abcdefg" into
    // "abcde" and "ab" into "ab" followed by three spaces.
    QList<uint> cps = cutCodePoints(text, m_width);
    while (cps.size() < m_width)
        cps.append(u' ');
    return fromCodePoints(cps);
}

QString Picture::formatDigits(const QString& plain) const
{
    if (m_kind != Kind::Number)
        return {};
    std::optional<Digits> d = readDigits(plain);
    // Blank input is rejected here, even though readDigits would read it as zero.
    if (!d || plain.trimmed().isEmpty())
        return {};
    if (m_blank && d->whole == u"0" &&
        std::all_of(d->fraction.begin(), d->fraction.end(), [](QChar c) { return c == u'0'; }))
        return QString(m_width, u' ');
    return render(*d, m_width, m_decimals, m_zeroFill);
}

std::optional<qint64> Picture::deformat(const QString& text) const
{
    switch (m_kind) {
    case Kind::Date: {
        // Blank text reads as 0, the empty date, before any layout is built.
        if (text.trimmed().isEmpty())
            return 0;
        const QLocale locale = PictureLocale::current();
        const std::optional<QDate> d =
            dateLayout(m_style, m_zeroFill, locale).parseDate(text, locale, referenceYear());
        const qint32 date = d ? StdDate::fromQDate(*d) : StdDate::None;
        if (date == StdDate::None)
            return std::nullopt;
        return date;
    }
    case Kind::Time: {
        if (text.trimmed().isEmpty())
            return 0;
        const QLocale locale = PictureLocale::current();
        const std::optional<qint32> t =
            timeLayout(m_style, m_zeroFill, locale).parseTime(text, locale);
        if (!t)
            return std::nullopt;
        // The +1 mirrors formatInteger, so midnight reads as 1 and 0 stays free for blank text.
        return *t + 1;
    }
    case Kind::Number: {
        const std::optional<Digits> d = readDigits(text);
        // Blank text reads as 0. A minus sign needs a signed picture.
        if (!d || (d->negative && !m_signed))
            return std::nullopt;
        // Decimals are allowed only when they are all zeros: "12.00" reads as 12 and "12.5" fails.
        if (std::any_of(d->fraction.begin(), d->fraction.end(), [](QChar c) { return c != u'0'; }))
            return std::nullopt;
        // Up to 18 digits always fit; 19 only when below the limit.
        if (d->whole.size() > 19)
            return std::nullopt;
        bool ok = false;
        const quint64 magnitude = d->whole.toULongLong(&ok);
        // Negative values may reach 9223372036854775808 because of the qint64 minimum. The
        // unsigned negation below then gives that minimum exactly.
        const quint64 limit =
            static_cast<quint64>(std::numeric_limits<qint64>::max()) + (d->negative ? 1 : 0);
        if (!ok || magnitude > limit)
            return std::nullopt;
        return d->negative ? static_cast<qint64>(quint64(0) - magnitude)
                           : static_cast<qint64>(magnitude);
    }
    case Kind::Text:
    case Kind::Invalid:
        break;
    }
    return std::nullopt;
}

std::optional<double> Picture::deformatDecimal(const QString& text) const
{
    if (m_kind != Kind::Number) {
        const std::optional<qint64> v = deformat(text);
        if (!v)
            return std::nullopt;
        return static_cast<double>(*v);
    }
    // Unlike deformat, a number picture keeps decimals here, rounded to the picture's places
    // first, so "2.675" with 2 places becomes "2.68" before it is converted to a double.
    std::optional<Digits> d = readDigits(text);
    if (!d || (d->negative && !m_signed))
        return std::nullopt;
    roundTo(*d, m_decimals);
    normalise(*d);
    const QString plain = (d->negative ? QStringLiteral("-") : QString()) + d->whole +
                          (m_decimals > 0 ? u'.' + d->fraction : QString());
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<QString> Picture::deformatDigits(const QString& text) const
{
    if (m_kind != Kind::Number)
        return std::nullopt;
    std::optional<Digits> d = readDigits(text);
    if (!d || (d->negative && !m_signed))
        return std::nullopt;
    // The answer stays exact as text. With 0 decimals there is no point, and "-0.004" at 2 places
    // gives "0.00".
    roundTo(*d, m_decimals);
    normalise(*d);
    return (d->negative ? QStringLiteral("-") : QString()) + d->whole +
           (m_decimals > 0 ? u'.' + d->fraction : QString());
}

QString Picture::deformatText(const QString& text) const
{
    if (m_kind != Kind::Text)
        return {};
    // Text past the width is dropped. Only trailing spaces are removed, so leading blanks are
    // kept.
    QString s = fromCodePoints(cutCodePoints(text, m_width));
    while (s.endsWith(u' '))
        s.chop(1);
    return s;
}

// ---- by picture text ----------------------------------------------------------

namespace pictures {

QString formatDecimal(const QString& picture, double value)
{
    // Each call parses the picture text anew, and nothing is cached between calls.
    return Picture::parse(picture).formatDecimal(value);
}

QString formatText(const QString& picture, const QString& text)
{
    return Picture::parse(picture).formatText(text);
}

std::optional<qint64> deformat(const QString& picture, const QString& text)
{
    return Picture::parse(picture).deformat(text);
}

std::optional<double> deformatDecimal(const QString& picture, const QString& text)
{
    return Picture::parse(picture).deformatDecimal(text);
}

QString deformatText(const QString& picture, const QString& text)
{
    return Picture::parse(picture).deformatText(text);
}

} // namespace pictures

// ---- PictureLocale ------------------------------------------------------------

QLocale PictureLocale::current()
{
    LocaleState& s = localeState();
    std::lock_guard guard(s.lock);
    // Returns a copy taken under the lock, so later pins do not change a locale already returned.
    return s.pinned ? *s.pinned : QLocale();
}

void PictureLocale::pin(const QLocale& locale)
{
    LocaleState& s = localeState();
    std::lock_guard guard(s.lock);
    // Pins for the whole process, not only for the calling thread.
    s.pinned = locale;
}

void PictureLocale::unpin()
{
    LocaleState& s = localeState();
    std::lock_guard guard(s.lock);
    s.pinned.reset();
}

ScopedPictureLocale::ScopedPictureLocale(const QLocale& locale)
{
    LocaleState& s = localeState();
    std::lock_guard guard(s.lock);
    // Saves the previous pin, which may be none. The destructor restores it, so nested scopes
    // unwind in reverse order.
    m_previous = s.pinned;
    s.pinned = locale;
}

ScopedPictureLocale::~ScopedPictureLocale()
{
    LocaleState& s = localeState();
    std::lock_guard guard(s.lock);
    s.pinned = m_previous;
}

} // namespace pinwell
