#include "core/NoteKey.h"

#include "platform/StdDate.h"

#include <QList>

namespace pinwell {

namespace {

// Keys count characters, not UTF-16 units: initials may hold a character
// outside the Basic Multilingual Plane and must not be split.
QString padPer(const QString& per)
{
    const QList<uint> cps = per.toUcs4();
    QList<uint> cut = cps.mid(0, NoteKey::PerLength);
    while (cut.size() < NoteKey::PerLength)
        cut.append(u' ');
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cut.constData()), cut.size());
}

bool isAsciiDigit(uint c)
{
    return c >= '0' && c <= '9';
}

// Reads count ASCII digits from cps at pos; -1 when any is not a digit.
qint64 readNumber(const QList<uint>& cps, qsizetype pos, int count)
{
    qint64 n = 0;
    for (int i = 0; i < count; ++i) {
        const uint c = cps.at(pos + i);
        if (!isAsciiDigit(c))
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

QList<uint> trimmedUcs4(const QString& text)
{
    return text.trimmed().toUcs4();
}

// Splits the code points into a key and what follows it. The key part is 14
// digits and up to three characters of initials; when the text is shorter
// than a full key, the initials end with the text.
std::optional<NoteKey> keyFrom(const QList<uint>& cps, qsizetype& end)
{
    constexpr int Digits = 2 * NoteKey::NumberDigits;
    if (cps.size() <= Digits)
        return std::nullopt;
    const qint64 date = readNumber(cps, 0, NoteKey::NumberDigits);
    const qint64 time = readNumber(cps, NoteKey::NumberDigits, NoteKey::NumberDigits);
    if (date < 0 || time < 0)
        return std::nullopt;
    end = std::min<qsizetype>(cps.size(), NoteKey::Length);
    const QList<uint> per = cps.mid(Digits, end - Digits);
    NoteKey key(static_cast<qint32>(date), static_cast<qint32>(time),
                QString::fromUcs4(reinterpret_cast<const char32_t*>(per.constData()), per.size()));
    if (!key.isValid())
        return std::nullopt;
    return key;
}

} // namespace

NoteKey::NoteKey(qint32 date, qint32 time, const QString& per)
    : m_date(date), m_time(time), m_per(padPer(per))
{
}

NoteKey NoteKey::newNote(const QString& per)
{
    return NoteKey(0, 0, per);
}

std::optional<NoteKey> NoteKey::parse(const QString& text)
{
    const QList<uint> cps = trimmedUcs4(text);
    qsizetype end = 0;
    std::optional<NoteKey> key = keyFrom(cps, end);
    if (!key || end != cps.size())
        return std::nullopt;
    return key;
}

bool NoteKey::isValid() const
{
    if (m_date != 0 && !StdDate::isValid(m_date))
        return false;
    if (m_time != 0 && !StdTime::isValid(m_time))
        return false;
    bool visible = false;
    for (const QChar c : m_per) {
        if (c.category() == QChar::Other_Control)
            return false;
        if (!c.isSpace())
            visible = true;
    }
    return visible;
}

QString NoteKey::toString() const
{
    if (!isValid())
        return {};
    return QStringLiteral("%1%2%3")
        .arg(m_date, NumberDigits, 10, QLatin1Char('0'))
        .arg(m_time, NumberDigits, 10, QLatin1Char('0'))
        .arg(m_per);
}

std::optional<NoteArgument> NoteArgument::parse(const QString& text)
{
    const QList<uint> cps = trimmedUcs4(text);
    qsizetype end = 0;
    std::optional<NoteKey> key = keyFrom(cps, end);
    if (!key)
        return std::nullopt;
    const qsizetype rest = cps.size() - end;
    if (rest > 3)
        return std::nullopt;
    const qint64 cascade = rest == 0 ? 0 : readNumber(cps, end, static_cast<int>(rest));
    if (cascade < 0)
        return std::nullopt;
    return NoteArgument{*key, static_cast<int>(cascade)};
}

QString NoteArgument::toString() const
{
    QString text = key.toString();
    if (text.isEmpty() || cascade <= 0)
        return text;
    return text + QString::number(std::min(cascade, MaxCascade));
}

} // namespace pinwell
