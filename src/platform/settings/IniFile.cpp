/*
 * Reads and writes single entries of INI files and keeps every other byte of the file as it was.
 * splitLines() turns the bytes into Line records that keep their raw text. find() locates the
 * first section of a name, ignoring case, and the first matching entry in it. readEntry() reads
 * without a lock and unquotes. writeEntry() checks the names, flattens the value, and edits the
 * lines inside AtomicFile::update, so reading and writing happen under the lock and a file that
 * needs no change is not rewritten.
 */
#include "platform/settings/IniFile.h"

#include "platform/settings/AtomicFile.h"

#include <optional>
#include <vector>

namespace pinwell::platform {

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

// One line of the file as its raw bytes, terminator included, and what it
// means when read.
struct Line
{
    enum class Kind { Other, Section, Entry };
    QByteArray raw;
    Kind kind = Kind::Other;
    QString name;  // section or entry name, trimmed
    QString value; // entry value, trimmed, quotes still on
};

std::vector<Line> splitLines(const QByteArray& data)
{
    std::vector<Line> lines;
    qsizetype start = 0;
    // Example: "a=1\r\nb" gives two lines, "a=1\r\n" and "b"; the last line may have no
    // terminator.
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        end = end < 0 ? data.size() : end + 1;
        Line line;
        line.raw = data.mid(start, end - start);
        QByteArray body = line.raw;
        // kBom and the line endings are stripped only for parsing; raw keeps them, so the output
        // keeps them too.
        if (start == 0 && body.startsWith(kBom))
            body.remove(0, kBom.size());
        while (body.endsWith('\n') || body.endsWith('\r'))
            body.chop(1);
        const QString text = QString::fromUtf8(body).trimmed();
        // A line starting with '[' is a section even without ']' (then the rest is the name); ';'
        // lines and lines without '=' stay Other.
        if (text.startsWith(u'[')) {
            line.kind = Line::Kind::Section;
            const qsizetype close = text.indexOf(u']');
            line.name = (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
        } else if (!text.startsWith(u';')) {
            // The first '=' splits the line: "k = a=b" gives the name "k" and the value "a=b".
            const qsizetype eq = text.indexOf(u'=');
            if (eq >= 0) {
                line.kind = Line::Kind::Entry;
                line.name = text.left(eq).trimmed();
                line.value = text.mid(eq + 1).trimmed();
            }
        }
        lines.push_back(std::move(line));
        start = end;
    }
    return lines;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Positions of the first matching section's header and of its entry.
struct Match
{
    std::optional<size_t> header;
    std::optional<size_t> entry;
    size_t sectionEnd = 0; // one past the section's last line
};

Match find(const std::vector<Line>& lines, const QString& section, const QString& entry)
{
    Match m;
    size_t i = 0;
    for (; i < lines.size(); ++i) {
        if (lines[i].kind == Line::Kind::Section && sameName(lines[i].name, section)) {
            m.header = i;
            break;
        }
    }
    if (!m.header)
        return m;
    // The scan stops at the next header, so a later section of the same name is not searched;
    // sectionEnd is that header's index, or lines.size().
    for (i = *m.header + 1; i < lines.size() && lines[i].kind != Line::Kind::Section; ++i) {
        if (!m.entry && lines[i].kind == Line::Kind::Entry && sameName(lines[i].name, entry))
            m.entry = i;
    }
    m.sectionEnd = i;
    return m;
}

QString unquote(const QString& value)
{
    // Only a matching pair is removed: "\"x\"" gives x, while "\"x'" stays as it is.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

QString quoteIfNeeded(const QString& value)
{
    if (value.isEmpty())
        return value;
    // Reading trims the value and strips a matching pair of quotes, so a value with blank edges or
    // its own quotes is wrapped in double quotes: " x" is stored as "\" x\"" and reads back as "
    // x".
    const bool blankEdge = value.front().isSpace() || value.back().isSpace();
    const bool looksQuoted = value.size() >= 2 &&
                             (value.front() == u'"' || value.front() == u'\'') &&
                             value.back() == value.front();
    return (blankEdge || looksQuoted) ? u'"' + value + u'"' : value;
}

bool validName(const QString& name, QChar forbidden)
{
    // A ']' in a section name or an '=' in an entry name would make the line parse differently
    // when read back.
    return !name.isEmpty() && !name.contains(u'\n') && !name.contains(u'\r') &&
           !name.contains(forbidden);
}

QByteArray lineEndingOf(const std::vector<Line>& lines)
{
    // The first terminated line decides; a file with no terminated line uses "\n".
    for (const Line& l : lines) {
        if (l.raw.endsWith("\r\n"))
            return "\r\n";
        if (l.raw.endsWith('\n'))
            return "\n";
    }
    return "\n";
}

} // namespace

QString IniFile::readEntry(const QString& section, const QString& entry,
                           const QString& defaultValue, const QString& fileName)
{
    const FileSnapshot snap = AtomicFile::read(fileName);
    if (snap.status != FileSnapshot::Status::Ok)
        return defaultValue;
    const std::vector<Line> lines = splitLines(snap.data);
    // The names are trimmed as writeEntry() trims them, so both find the same entry.
    const Match m = find(lines, section.trimmed(), entry.trimmed());
    return m.entry ? unquote(lines[*m.entry].value) : defaultValue;
}

bool IniFile::writeEntry(const QString& section, const QString& entry, const QString& value,
                         const QString& fileName)
{
    const QString sectionName = section.trimmed();
    const QString entryName = entry.trimmed();
    // An entry name starting with '[' or ';' would be read back as a section or a comment.
    if (!validName(sectionName, u']') || !validName(entryName, u'=') ||
        entryName.startsWith(u'[') || entryName.startsWith(u';'))
        return false;

    // A value is one line: a line break in it would start new lines that are
    // read as entries or sections of their own.
    QString flat = value;
    // "\r\n" goes first, so a CRLF becomes one space and not two.
    flat.replace(QLatin1String("\r\n"), QLatin1String(" "));
    flat.replace(u'\r', u' ');
    flat.replace(u'\n', u' ');
    const QString stored = quoteIfNeeded(flat);

    const AtomicFile::UpdateResult result =
        AtomicFile::update(fileName, [&](const FileSnapshot& snap) -> std::optional<QByteArray> {
            // A missing file starts from no lines; update() returns before calling this for a
            // Failed read.
            std::vector<Line> lines = snap.status == FileSnapshot::Status::Ok
                                          ? splitLines(snap.data)
                                          : std::vector<Line>{};
            const QByteArray eol = lineEndingOf(lines);
            const Match m = find(lines, sectionName, entryName);

            // Gives a line its terminator before another line is placed after it.
            auto terminate = [&](Line& l) {
                if (!l.raw.endsWith('\n'))
                    l.raw += eol;
            };
            if (m.entry) {
                Line& line = lines[*m.entry];
                // Compared with the stored (possibly quoted) form; when they are equal nothing is
                // written and update() still reports ok.
                if (line.value == stored)
                    return std::nullopt;
                const bool hadEnd = line.raw.endsWith('\n');
                const QByteArray ending = line.raw.endsWith("\r\n") ? "\r\n" : hadEnd ? "\n" : "";
                // The name keeps its spelling from the file and the line keeps its own ending;
                // only the part after the name is rebuilt, so spaces around '=' are lost.
                line.raw = (line.name + u'=' + stored).toUtf8() + ending;
            } else if (m.header) {
                // After the section's last non-blank line, so blank lines that
                // separate it from the next section stay where they are.
                size_t at = *m.header + 1;
                // Example: header at 3, "a=1" at 4, a blank line at 5 and the next header at 6
                // give at = 5, so the entry goes in before the blank line.
                for (size_t i = *m.header + 1; i < m.sectionEnd; ++i) {
                    if (!lines[i].raw.trimmed().isEmpty())
                        at = i + 1;
                }
                // lines[at - 1] is the header or the last non-blank line, which may have been the
                // unterminated end of the file.
                terminate(lines[at - 1]);
                Line added;
                added.raw = (entryName + u'=' + stored).toUtf8() + eol;
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(added));
            } else {
                if (!lines.empty()) {
                    terminate(lines.back());
                    // A blank line separates the new section unless the file already ends in a
                    // blank line or its last line is only kBom.
                    if (!lines.back().raw.trimmed().isEmpty() && lines.back().raw != kBom + eol)
                        lines.push_back(Line{eol, Line::Kind::Other, {}, {}});
                }
                lines.push_back(
                    Line{(u'[' + sectionName + u']').toUtf8() + eol, Line::Kind::Section, {}, {}});
                lines.push_back(
                    Line{(entryName + u'=' + stored).toUtf8() + eol, Line::Kind::Entry, {}, {}});
            }
            QByteArray out;
            // Joining the raw bytes reproduces every untouched line exactly.
            for (const Line& l : lines)
                out += l.raw;
            return out;
        });
    // ok is true also when the value was already there and nothing was written.
    return result.ok;
}

} // namespace pinwell::platform
