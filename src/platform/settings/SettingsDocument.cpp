/*
 * Reads and writes the settings text. parse splits UTF-8 text into lines, tracks the current
 * "[...]" header, unescapes each name and value and stores the pair through setValue; serialize
 * walks the sections in the order they were first made and escapes every field so that parse reads
 * it back unchanged. Sections and entries are kept in vectors, each with a hash from the
 * case-folded name to a vector position, so lookups ignore letter case while each name keeps its
 * first spelling. The adding paths append to a vector and its hash together, and removeValue
 * rebuilds an entry hash because erasing shifts every later position.
 */
#include "platform/settings/SettingsDocument.h"

#include <QStringList>

namespace pinwell::platform {

namespace {

// Selects which extra characters escape protects. Names guard "=" anywhere, plus a leading "[",
// "#" or ";"; section names guard "]"; values need only the common set.
enum class Field { Name, Value, Section };

QString fold(const QString& s)
{
    return s.toCaseFolded();
}

// Only characters below 0x80 reach this, so two hex digits are enough; a blank becomes "\x20".
void appendHex(QString& out, char16_t c)
{
    static const char digits[] = "0123456789ABCDEF";
    out += QLatin1String("\\x");
    out += QLatin1Char(digits[(c >> 4) & 0xF]);
    out += QLatin1Char(digits[c & 0xF]);
}

// Escapes what would otherwise change meaning when the line is read back.
QString escape(const QString& s, Field field)
{
    QString out;
    out.reserve(s.size() + 8);
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s.at(i).unicode();
        // Both ends are checked, and a one-character text is both ends. For example, " a " is
        // written as "\x20a\x20".
        const bool edge = (i == 0 || i == n - 1);
        switch (c) {
        case u'\\':
            out += QLatin1String("\\\\");
            continue;
        case u'\n':
            out += QLatin1String("\\n");
            continue;
        case u'\r':
            out += QLatin1String("\\r");
            continue;
        case u'\t':
            out += QLatin1String("\\t");
            continue;
        default:
            break;
        }
        // Tab, line feed and carriage return were already given their short escapes; any other
        // control character and DEL fall through to \xHH.
        if (c < 0x20 || c == 0x7F) {
            appendHex(out, c);
        } else if (c == u' ' && edge) {
            // Reading trims blanks around names and values (hand edits like
            // "Name = Value"), so blanks that belong to the text are escaped.
            appendHex(out, c);
        } else if (field == Field::Name &&
                   (c == u'=' || (i == 0 && (c == u'[' || c == u'#' || c == u';')))) {
            // At read time a raw "=" would end the name early, and a leading "[" would make the
            // line a header while a leading "#" or ";" would make it a comment. For example, "#x"
            // is written as "\x23x".
            appendHex(out, c);
        } else if (field == Field::Section && c == u']') {
            appendHex(out, c);
        } else {
            out += QChar(c);
        }
    }
    return out;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    // -1 marks a character that is not a hex digit; unescape then keeps only the "x" of a damaged
    // "\x".
    return -1;
}

QString unescape(QStringView s)
{
    // Most lines hold no escapes, so the text is returned without a character-by-character copy.
    if (!s.contains(u'\\'))
        return s.toString();
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // A lone backslash at the very end has nothing after it to escape, so it is kept as it is.
        if (c != u'\\' || i + 1 == s.size()) {
            out += c;
            continue;
        }
        const QChar next = s.at(++i);
        switch (next.unicode()) {
        case u'n':
            out += QChar(u'\n');
            break;
        case u'r':
            out += QChar(u'\r');
            break;
        case u't':
            out += QChar(u'\t');
            break;
        case u'x':
            // Two digits must follow the "x". For example, "\x3D" gives "=" and i moves past both
            // digits, while "\xZ1" gives "xZ1".
            if (i + 2 < s.size() && hexValue(s.at(i + 1)) >= 0 && hexValue(s.at(i + 2)) >= 0) {
                out += QChar(char16_t(hexValue(s.at(i + 1)) * 16 + hexValue(s.at(i + 2))));
                i += 2;
            } else {
                out += next;
            }
            break;
        default:
            // "\\" and any escape we do not know stand for the character itself.
            out += next;
            break;
        }
    }
    return out;
}

} // namespace

// For example, "\\A//B/" gives "A/B". A subkey made only of separators gives "", which is the main
// key.
QString SettingsDocument::normalizeSubkey(const QString& subkey)
{
    QString s = subkey;
    s.replace(u'\\', u'/');
    return s.split(u'/', Qt::SkipEmptyParts).join(u'/');
}

const SettingsDocument::Section* SettingsDocument::findSection(const QString& subkey) const
{
    // The name is normalized before it is folded, so "Win\\a" and "win/A" find the same section.
    const auto it = index_.constFind(fold(normalizeSubkey(subkey)));
    return it == index_.cend() ? nullptr : &sections_[static_cast<size_t>(*it)];
}

SettingsDocument::Section& SettingsDocument::sectionFor(const QString& subkey)
{
    const QString name = normalizeSubkey(subkey);
    const QString key = fold(name);
    const auto it = index_.constFind(key);
    if (it != index_.cend())
        return sections_[static_cast<size_t>(*it)];
    // The position is recorded as the size before the push, which is where the new section lands.
    // The returned reference holds only until another section is added.
    index_.insert(key, static_cast<qsizetype>(sections_.size()));
    sections_.push_back(Section{name, {}, {}});
    return sections_.back();
}

std::optional<QString> SettingsDocument::value(const QString& subkey, const QString& name) const
{
    const Section* section = findSection(subkey);
    if (!section)
        return std::nullopt;
    const auto it = section->index.constFind(fold(name));
    if (it == section->index.cend())
        return std::nullopt;
    return section->entries[static_cast<size_t>(*it)].value;
}

bool SettingsDocument::setValue(const QString& subkey, const QString& name, const QString& value)
{
    Section& section = sectionFor(subkey);
    const QString key = fold(name);
    const auto it = section.index.constFind(key);
    if (it != section.index.cend()) {
        QString& current = section.entries[static_cast<size_t>(*it)].value;
        // Writing an equal value reports no change. A name given in another letter case updates
        // this entry but keeps its stored spelling.
        if (current == value)
            return false;
        current = value;
        return true;
    }
    section.index.insert(key, static_cast<qsizetype>(section.entries.size()));
    section.entries.push_back(Entry{name, value});
    return true;
}

bool SettingsDocument::removeValue(const QString& subkey, const QString& name)
{
    // The section is only looked up, never made, so removing a value never adds an empty section.
    const auto sit = index_.constFind(fold(normalizeSubkey(subkey)));
    if (sit == index_.cend())
        return false;
    Section& section = sections_[static_cast<size_t>(*sit)];
    const auto it = section.index.constFind(fold(name));
    if (it == section.index.cend())
        return false;
    // Erasing shifts every later entry down by one, so the whole hash is rebuilt from the vector.
    section.entries.erase(section.entries.begin() + *it);
    section.index.clear();
    for (size_t i = 0; i < section.entries.size(); ++i)
        section.index.insert(fold(section.entries[i].name), static_cast<qsizetype>(i));
    return true;
}

SettingsDocument SettingsDocument::parse(const QByteArray& text)
{
    SettingsDocument doc;
    QString subkey; // lines before the first header belong to the main key
    bool brokenHeader = false;
    const QString all = QString::fromUtf8(text);
    // Only "\n" splits lines; the trimming below removes the "\r" of a CRLF line.
    for (QStringView line : QStringView(all).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.front() == u'#' || line.front() == u';')
            continue;
        // Any line that starts with "[" counts as a header, which is why escape guards a leading
        // "[" in names.
        if (line.front() == u'[') {
            // The values under a damaged header cannot be placed: skip them
            // rather than let them overwrite another subkey's values.
            brokenHeader = line.back() != u']';
            if (!brokenHeader)
                subkey = unescape(line.sliced(1, line.size() - 2).trimmed());
            continue;
        }
        if (brokenHeader)
            continue;
        // The line splits at its first "=", so a value may hold a raw "=" but a name may not.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = unescape(line.first(eq).trimmed());
        const QString value = unescape(line.sliced(eq + 1).trimmed());
        // A name that appears twice in one section keeps the value of its last line and the
        // spelling of its first.
        doc.setValue(subkey, name, value);
    }
    return doc;
}

QByteArray SettingsDocument::serialize() const
{
    // This first line is a comment, which parse skips.
    QString out = QStringLiteral("# Pinwell settings. Value names ignore letter case.\n");
    auto writeEntries = [&out](const Section& section) {
        for (const Entry& e : section.entries) {
            out += escape(e.name, Field::Name);
            out += u'=';
            out += escape(e.value, Field::Value);
            out += u'\n';
        }
    };
    // The main key's values come first: they need no header.
    if (const Section* main = findSection(QString()))
        writeEntries(*main);
    for (const Section& section : sections_) {
        // The main key has already been written. A subkey whose values were all removed writes
        // nothing, so it drops out of the file.
        if (section.name.isEmpty() || section.entries.empty())
            continue;
        out += u'\n';
        out += u'[';
        out += escape(section.name, Field::Section);
        out += QLatin1String("]\n");
        writeEntries(section);
    }
    return out.toUtf8();
}

} // namespace pinwell::platform
