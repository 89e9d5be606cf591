/*
 * Writes the public web pages of one user's notes into the data directory and names the pages to
 * upload and to take down. BuildWebPages reads the user's subjects and notes and writes a start
 * page and one page per subject; in the mobile style it writes one start page holding every list
 * instead. It then writes a page per published note, each through Page, so that a failed write
 * leaves the older page whole. Next it clears the web marks of the notes whose pages were written.
 * When both readings succeeded, it deletes the note pages that are no longer public.
 * isWithdrawnPage applies the same rules to names found on the server, and settingsWebPages fills
 * a WebRun from the user's settings.
 */
#include "sync/WebPages.h"

#include "core/FormatPictures.h"
#include "core/NoteText.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "platform/Clock.h"
#include "platform/StdDate.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Blanks.h"
#include "platform/store/StoreError.h"
#include "platform/store/Utf8Cut.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

namespace pinwell::sync {

namespace {

// Longest page name: safeBaseName cuts the base so that base, subject number and ".htm" fit.
// Example: 12 subjects give a three-digit number, so the base keeps at most 24 characters and
// "base012.htm" is at most 31.
constexpr int NameLength = 31;
constexpr int WebMarkAt = 152; // 0-based: the 153rd character of FILENAME
// Copied into the data directory by BuildWebPages when missing there.
const char* const Assets[] = {"pinwell.css", "iphonenav.css", "iphonenav.js"};

// One page being written: pieces appended as they are, elements opened and
// closed; what is still open is closed at the end, innermost first.
class Page
{
public:
    void raw(const QString& text) { m_text += text; }
    // The tag goes on the stack that close() and save() unwind; cls is put in as given, unescaped.
    // Tags written through raw() are not on the stack and must be closed by raw text.
    void open(const char* tag, const char* cls = nullptr)
    {
        m_text += QLatin1Char('<') + QLatin1String(tag);
        if (cls)
            m_text += QStringLiteral(" class=\"") + QLatin1String(cls) + QLatin1Char('"');
        m_text += QLatin1Char('>');
        m_open.push_back(QLatin1String(tag));
    }
    void close()
    {
        if (m_open.empty())
            return;
        m_text += QStringLiteral("</") + m_open.back() + QLatin1Char('>');
        m_open.pop_back();
    }
    // Written whole under a temporary name and renamed over the page: a
    // failed write leaves no page (and an older page whole). Not forced to
    // disk one by one: pages are made again from the notes, and ten
    // thousand syncs would cost minutes.
    bool save(const QString& path)
    {
        while (!m_open.empty())
            close();
        const QString temporary = path + QStringLiteral(".part");
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        const QByteArray bytes = m_text.toLatin1(); // ASCII: every other character is escaped
        // A short write or a failed flush counts as failure, as does an error still on the file
        // after closing.
        const bool written = file.write(bytes) == bytes.size() && file.flush();
        file.close();
        // On any failure the .part file is removed and the page already at path is not touched.
        if (!written || file.error() != QFileDevice::NoError ||
            ::rename(QFile::encodeName(temporary).constData(),
                     QFile::encodeName(path).constData()) != 0) {
            QFile::remove(temporary);
            return false;
        }
        return true;
    }

private:
    QString m_text;
    std::vector<QString> m_open;
};

// Right-trims, then works on code points, so a character beyond 16 bits becomes one reference. CR
// LF, a lone CR and a lone LF each make one break: "<br>" with breaks, else a space. Control
// characters and noncharacters are dropped, the five markup characters become entities and the
// rest above ASCII decimal references, so the output is ASCII and fits inside quoted attributes.
// Example: "a<b\r\n©" gives "a&lt;b<br>&#169;".
QString escaped(const QString& text, bool breaks)
{
    const QString t = store::rightTrimmed(text);
    QString out;
    out.reserve(t.size());
    const QList<uint> points = t.toUcs4();
    for (qsizetype i = 0; i < points.size(); ++i) {
        const uint c = points[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < points.size() && points[i + 1] == '\n')
                ++i;
            out += breaks ? QStringLiteral("<br>") : QStringLiteral(" ");
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0xFFFE || c == 0xFFFF) {
            continue; // control characters and noncharacters are dropped
        } else if (c == '&') {
            out += QStringLiteral("&amp;");
        } else if (c == '<') {
            out += QStringLiteral("&lt;");
        } else if (c == '>') {
            out += QStringLiteral("&gt;");
        } else if (c == '"') {
            out += QStringLiteral("&quot;");
        } else if (c == '\'') {
            out += QStringLiteral("&#39;");
        } else if (c < 0x80) {
            out += QChar(char16_t(c));
        } else {
            out += QStringLiteral("&#%1;").arg(c);
        }
    }
    return out;
}

// isNotePageName expects two of these side by side to give fourteen digits.
QString n07(qint64 value)
{
    return pictures::format(QStringLiteral("n07"), value);
}

// With no base the footer is a plain label, as on the start page itself; with one it links home to
// base.htm.
QString footer(const QString& homeBase)
{
    return QStringLiteral("<table class=\"tcf\"><tr><td>") +
           (homeBase.isEmpty()
                ? QStringLiteral("Pinwell")
                : QStringLiteral("<a href=\"") + homeBase + QStringLiteral(".htm\">Home</a>")) +
           QStringLiteral("</td></tr></table>");
}

const QString StyleLink =
    QStringLiteral("<link rel=\"stylesheet\" href=\"pinwell.css\" type=\"text/css\">");
// The viewport separated by commas: with the semicolons of old pages the
// browser reports a parse error and may drop the values.
const QString MobileHead =
    QStringLiteral("<meta name=\"viewport\" content=\"width=320, initial-scale=1.0, "
                   "maximum-scale=1.0, user-scalable=0\"/>"
                   "<style type=\"text/css\" media=\"screen\">@import \"iphonenav.css\";</style>"
                   "<script type=\"application/x-javascript\" src=\"iphonenav.js\"></script>");

// Escaped without breaks, so a text with line ends still gives a title on one line.
void title(Page& page, const QString& text)
{
    page.open("title");
    page.raw(QStringLiteral("Pinwell / ") + escapedB(text));
    page.close();
}

// A note is on the site only while its STOREDID is blank after trimming; any stored id keeps it
// off.
bool isPublished(const Sticky& note)
{
    return store::rightTrimmed(note.STOREDID).isEmpty();
}

// The web mark is a 'Y' at WebMarkAt; a FILENAME too short to reach it is never marked.
bool hasMark(const Sticky& note)
{
    return note.FILENAME.size() > WebMarkAt && note.FILENAME.at(WebMarkAt) == QLatin1Char('Y');
}

// The user's notes without their texts, in subject order.
std::vector<Sticky> userNotes(const QString& dataDirectory, const QString& user, bool& read)
{
    // Reads only the fields listed below, so no text or contact fields; note pages read each note
    // whole again. read is true only when the table opened and the selection returned NoError.
    std::vector<Sticky> out;
    read = false;
    StickyTable notes(dataDirectory);
    if (notes.open() != store::NoError)
        return out;
    std::vector<int> wanted;
    for (const char* f :
         {"ENTRYPER", "ENTRYDATE", "ENTRYTIME", "WARNDATE", "WARNTIME", "CHANGEDATE", "CHANGETIME",
          "SUBJECT", "TITLEBAR", "FILENAME", "STOREDID"})
        wanted.push_back(StickyTable::field(f));
    notes.rec.ENTRYPER = user;
    read = notes.select(Sticky::SUBJECT_KEY, 1, {}, wanted, out) == store::NoError;
    return out;
}

// The page names of every other user's notes.
QSet<QString> otherUsersPages(const QString& dataDirectory, const QString& user, bool& read)
{
    // Covers all notes whose trimmed ENTRYPER differs from the user's, published or not;
    // BuildWebPages returns them in livePages, so isWithdrawnPage never takes another user's note
    // page.
    QSet<QString> out;
    read = false;
    StickyTable notes(dataDirectory);
    if (notes.open() != store::NoError)
        return out;
    const QString me = store::rightTrimmed(user);
    read = notes.select(Sticky::ENTRY_KEY, 0, {},
                        {StickyTable::field("ENTRYPER"), StickyTable::field("ENTRYDATE"),
                         StickyTable::field("ENTRYTIME")},
                        [&](const Sticky& n) {
                            if (store::rightTrimmed(n.ENTRYPER) != me)
                                out.insert(notePageName(n.ENTRYDATE, n.ENTRYTIME));
                        }) == store::NoError;
    return out;
}

// A table that does not open gives no subjects, and so no subject pages; the selection's result is
// not looked at.
std::vector<QString> userSubjects(const QString& dataDirectory, const QString& user)
{
    std::vector<QString> out;
    Sticky2Table subjects(dataDirectory);
    if (subjects.open() != store::NoError)
        return out;
    subjects.rec.ENTRYPER = user;
    (void)subjects.select(Sticky2::SUBJECTKEY, 1, {},
                          {Sticky2Table::field("ENTRYPER"), Sticky2Table::field("SUBJECT")},
                          [&](const Sticky2& s) { out.push_back(store::rightTrimmed(s.SUBJECT)); });
    return out;
}

// The contact row appears only when the name, street or a phone has text, and then all three phone
// labels show once any phone has one. The reminder row appears when its date or time is non-zero.
void desktopNotePage(Page& page, const Sticky& n, const QString& base)
{
    const QString name = escapedA(n.NAME), street = escapedA(n.STREET);
    const QString phone = escapedA(n.PHONE), phone2 = escapedA(n.PHONE2), cell = escapedA(n.CELL);
    const QString email = escapedA(n.EMAIL), web = escapedA(n.WEB);
    page.open("html");
    page.open("head");
    title(page, n.TITLEBAR);
    page.raw(StyleLink);
    page.close();
    page.open("body");
    page.raw(QStringLiteral("<div><table class=\"tc1\">"));
    page.raw(QStringLiteral("<tr class=\"tr1\"><td>") + escapedA(n.TITLEBAR) +
             QStringLiteral("</td></tr>"));
    page.raw(QStringLiteral("<tr class=\"tr2\"><td class=\"td3\">") +
             escapedA(notes::plainText(n.NOTETEXT, TranslateOr(104, "General"))) +
             QStringLiteral("</td></tr>"));
    if (!name.isEmpty() || !street.isEmpty() || !phone.isEmpty() || !phone2.isEmpty() ||
        !cell.isEmpty()) {
        page.raw(QStringLiteral("<tr class=\"tr2\"><td class=\"td3\">"));
        if (!name.isEmpty())
            page.raw(QStringLiteral("<b>") + escapedA(Translate(120)) + QStringLiteral("</b> ") +
                     name + QStringLiteral("<BR>"));
        if (!street.isEmpty())
            page.raw(QStringLiteral("<b>") + escapedA(Translate(121)) + QStringLiteral("</b><br>") +
                     street + QStringLiteral("<BR>"));
        if (!phone.isEmpty() || !phone2.isEmpty() || !cell.isEmpty())
            page.raw(QStringLiteral("<b>") + escapedA(Translate(122)) + QStringLiteral("</b> ") +
                     phone + QStringLiteral("<BR><b>") + escapedA(Translate(123)) +
                     QStringLiteral("</b> ") + phone2 + QStringLiteral("<BR><b>") +
                     escapedA(Translate(124)) + QStringLiteral("</b> ") + cell);
        page.raw(QStringLiteral("</td></tr>"));
    }
    if (!email.isEmpty() || !web.isEmpty()) {
        page.raw(QStringLiteral("<tr class=\"tr2\"><td class=\"td3\">"));
        if (!email.isEmpty())
            page.raw(QStringLiteral("<b>") + escapedA(Translate(125)) + QStringLiteral("</b> ") +
                     email + QStringLiteral("<BR>"));
        if (!web.isEmpty())
            page.raw(QStringLiteral("<b>") + escapedA(Translate(126)) + QStringLiteral("</b> ") +
                     web);
        page.raw(QStringLiteral("</td></tr>"));
    }
    if (n.WARNDATE != 0 || n.WARNTIME != 0)
        page.raw(QStringLiteral("<tr class=\"tr2\"><td class=\"td3\">") +
                 escapedA(pictures::format(QStringLiteral("D07"), n.WARNDATE)) + QLatin1Char(' ') +
                 escapedA(pictures::format(QStringLiteral("T07"), n.WARNTIME)) +
                 QStringLiteral("</td></tr>"));
    page.raw(QStringLiteral("<tr class=\"tr3\"><td>") + escapedA(Translate(43)) + QLatin1Char(' ') +
             escapedA(pictures::format(QStringLiteral("d017"), n.ENTRYDATE)) + QLatin1Char(' ') +
             escapedA(pictures::format(QStringLiteral("t07"), n.ENTRYTIME)));
    page.raw(QStringLiteral("<br>") + escapedA(Translate(226)) + QStringLiteral(": ") +
             escapedA(pictures::format(QStringLiteral("d017"), n.CHANGEDATE)) + QLatin1Char(' ') +
             escapedA(pictures::format(QStringLiteral("t07"), n.CHANGETIME)) +
             QStringLiteral("</td></tr>"));
    page.raw(QStringLiteral("</table>") + footer(base) + QStringLiteral("</div>"));
}

// The Home button links to base.htm and the note text goes in one panel titled by its subject; the
// body is opened and closed as raw text, and save() closes the html element.
void mobileNotePage(Page& page, const Sticky& n, const QString& base)
{
    page.open("html");
    page.open("head");
    title(page, n.TITLEBAR);
    page.raw(MobileHead);
    page.close();
    page.raw(QStringLiteral("<body><h1 id=\"pageTitle\"></h1>"));
    page.raw(QStringLiteral("<a id=\"homeButton\" class=\"button\" href=\"") + base +
             QStringLiteral(".htm\">Home</a>"));
    page.raw(QStringLiteral("<div class=\"panel\" title=\"") + escapedA(n.SUBJECT) +
             QStringLiteral("\" selected=\"true\">"));
    page.raw(QStringLiteral("<h5>") +
             escapedA(notes::plainText(n.NOTETEXT, TranslateOr(104, "General"))) +
             QStringLiteral("</h5></div></body>"));
}

// Clears the web marks of the notes whose pages were written, in one
// transaction, each only when the note is still as its page shows it: a
// note saved meanwhile keeps its mark for the next run.
void clearMarks(StickyTable& notes, const std::vector<Sticky>& written)
{
    // With no pages written, or no batch to be had, every mark stays for the next run.
    if (written.empty() || notes.beginBatch() != store::NoError)
        return;
    for (const Sticky& w : written) {
        notes.clear();
        notes.rec.ENTRYPER = w.ENTRYPER;
        notes.rec.ENTRYDATE = w.ENTRYDATE;
        notes.rec.ENTRYTIME = w.ENTRYTIME;
        // The note is read again by its key and compared with the copy taken when its page was
        // written. A different change stamp or FILENAME, or a FILENAME too short for the mark,
        // leaves the mark.
        if (notes.get(Sticky::ENTRY_KEY) == store::NoError &&
            notes.rec.CHANGEDATE == w.CHANGEDATE && notes.rec.CHANGETIME == w.CHANGETIME &&
            notes.rec.FILENAME == w.FILENAME && notes.rec.FILENAME.size() > WebMarkAt) {
            notes.rec.FILENAME[WebMarkAt] = QLatin1Char(' ');
            (void)notes.put();
        }
    }
    (void)notes.flush();
}

} // namespace

// Keeps ASCII letters, digits, '-' and '_' and turns every other character into '_'; an empty
// result becomes "pinwell". The number's width depends only on whether there are more than 999
// subjects, so room is 24 or 23. Example: " My Notes!" with 12 subjects gives "My_Notes_".
QString safeBaseName(const QString& setting, int subjects)
{
    QString base;
    for (const QChar c : store::rightTrimmed(setting).trimmed())
        base += (c.isLetterOrNumber() && c.unicode() < 0x80) || c == QLatin1Char('-') ||
                        c == QLatin1Char('_')
                    ? c
                    : QLatin1Char('_');
    if (base.isEmpty())
        base = QStringLiteral("pinwell");
    const int room = NameLength - int(subjectNumber(std::max(1, subjects), subjects).size()) - 4;
    return base.left(std::max(1, room));
}

// Zero-padded to three digits, or to four when there are more than 999 subjects: 7 of 12 gives
// "007", 7 of 1200 gives "0007".
QString subjectNumber(int k, int subjects)
{
    return QStringLiteral("%1").arg(k, subjects > 999 ? 4 : 3, 10, QLatin1Char('0'));
}

QString notePageName(qint32 entryDate, qint32 entryTime)
{
    return QStringLiteral("pwl") + n07(entryDate) + n07(entryTime) + QStringLiteral(".htm");
}

// Exactly "pwl", fourteen digits and ".htm", in the case written.
bool isNotePageName(const QString& name)
{
    static const QRegularExpression page(QStringLiteral("^pwl[0-9]{14}\\.htm$"));
    return page.match(name).hasMatch();
}

QString escapedA(const QString& text)
{
    return escaped(text, true);
}

QString escapedB(const QString& text)
{
    return escaped(text, false);
}

// The subject cut to 25 characters, with '&', quotes, '#' and spaces turned into '_', then
// escaped. The mobile start page uses it both as a list's id and in the link to that list, so the
// two match.
QString identifierForm(const QString& subject)
{
    QString id = store::cutToCharacters(store::rightTrimmed(subject), 25);
    for (QChar& c : id)
        if (c == QLatin1Char('&') || c == QLatin1Char('\'') || c == QLatin1Char('#') ||
            c == QLatin1Char('"') || c == QLatin1Char(' '))
            c = QLatin1Char('_');
    return escapedB(id);
}

// A note page goes when it is not in livePages. A subject page goes when it is the base, digits of
// exactly this run's width and ".htm", with a number above subjectPages. Example, base "notes"
// with 12 subjects: "notes013.htm" goes, while "notes012.htm", "notes2.htm" and "notes.htm" stay.
// A mobile run has subjectPages 0, so every numbered page of its base goes.
bool isWithdrawnPage(const WebPagesResult& run, const QString& name)
{
    if (isNotePageName(name))
        return !run.livePages.contains(name);
    if (run.baseName.isEmpty() || !name.startsWith(run.baseName) ||
        !name.endsWith(QLatin1String(".htm")))
        return false;
    // Subject pages carry the width this run writes, so a page of another
    // base that starts with this one ("notes" and "notes2") is not taken.
    const QString digits = name.mid(run.baseName.size(), name.size() - run.baseName.size() - 4);
    const int width = int(subjectNumber(1, run.subjectPages).size());
    if (digits.size() != width ||
        !std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c.isDigit(); }))
        return false;
    return digits.toInt() > run.subjectPages;
}

WebPagesResult BuildWebPages(const WebRun& run)
{
    WebPagesResult result;
    const QDir dir(run.dataDirectory);
    const std::vector<QString> subjects = userSubjects(run.dataDirectory, run.user);
    const int count = int(subjects.size());
    const QString base = safeBaseName(run.baseName, count);
    bool notesRead = false, othersRead = false;
    const std::vector<Sticky> notes = userNotes(run.dataDirectory, run.user, notesRead);
    result.baseName = base;
    result.subjectPages = run.mobile ? 0 : count;
    result.livePages = otherUsersPages(run.dataDirectory, run.user, othersRead);
    // Only a complete reading says which pages are no longer public: a file
    // that could not be read must not take the whole site down.
    result.listed = notesRead && othersRead;

    // The style sheets and script, when the data directory has none yet.
    for (const char* asset : Assets) {
        const QString name = QString::fromLatin1(asset);
        // An asset already in the data directory is never replaced, and a failed copy is ignored.
        if (!dir.exists(name) && !run.assetDirectory.isEmpty())
            QFile::copy(QDir(run.assetDirectory).filePath(name), dir.filePath(name));
    }
    // Each name is queued once, in the order it was first queued.
    const auto queue = [&](const QString& name) {
        if (!result.queue.contains(name))
            result.queue << name;
    };

    if (!run.mobile) {
        bool startWritten = true;
        // An initialisation (mode 3) first writes the index.htm placeholder; if that fails the
        // start page is skipped too, though the subject pages are still written.
        if (run.mode == 3) {
            Page index;
            index.open("html");
            index.raw(QStringLiteral("<b>Sorry. This is not a public website/directory.</b>"));
            startWritten = index.save(dir.filePath(QStringLiteral("index.htm")));
            if (startWritten)
                queue(QStringLiteral("index.htm"));
        }
        if (startWritten) {
            Page start;
            start.open("html");
            start.open("head");
            start.raw(StyleLink);
            title(start, run.userName);
            start.close();
            start.open("body");
            start.raw(QStringLiteral("<div><table class=\"tc1\"><tr><td><table class=\"tc2\">"));
            for (int k = 1; k <= count; ++k) {
                start.open("tr", "tr2");
                start.raw(QStringLiteral("<td class=\"td1\"><a href=\"") + base +
                          subjectNumber(k, count) + QStringLiteral(".htm\">") +
                          escapedB(subjects[size_t(k - 1)]) + QStringLiteral("</a></td>"));
                start.close();
            }
            start.raw(QStringLiteral("</table></table>") + footer(QString()) +
                      QStringLiteral("</div>"));
            if (start.save(dir.filePath(base + QStringLiteral(".htm"))))
                queue(base + QStringLiteral(".htm"));
        }
        // The published notes of each subject, in subject order, found once.
        std::map<QString, std::vector<const Sticky*>> bySubject;
        // Keyed by the trimmed, case-folded subject so notes find their subject page whatever the
        // case. The pointers point into notes, which outlives the map. A subject with no published
        // notes gets a page with its heading alone.
        for (const Sticky& n : notes)
            if (isPublished(n))
                bySubject[store::rightTrimmed(n.SUBJECT).toCaseFolded()].push_back(&n);
        for (int k = 1; k <= count; ++k) {
            const QString& subject = subjects[size_t(k - 1)];
            Page page;
            page.open("html");
            page.open("head");
            page.raw(StyleLink);
            title(page, subject);
            page.close();
            page.open("body");
            page.raw(QStringLiteral("<div><table class=\"tc1\"><tr><td><table class=\"tc2\">"));
            page.raw(QStringLiteral("<tr class=\"tr1\"><td>") + escapedB(subject) +
                     QStringLiteral("</td></tr>"));
            if (const auto found = bySubject.find(subject.toCaseFolded()); found != bySubject.end())
                for (const Sticky* n : found->second)
                    page.raw(QStringLiteral("<tr class=\"tr2\"><td class=\"td2\"><a href=\"") +
                             notePageName(n->ENTRYDATE, n->ENTRYTIME) + QStringLiteral("\">") +
                             escapedB(n->TITLEBAR) + QStringLiteral("</a></td></tr>"));
            page.raw(QStringLiteral("</table></table>") + footer(base) + QStringLiteral("</div>"));
            const QString name = base + subjectNumber(k, count) + QStringLiteral(".htm");
            if (!page.save(dir.filePath(name)))
                break; // the remaining subject pages wait for the next run
            queue(name);
        }
    } else {
        // Mobile: one page holds the subject list and, below it, one list of notes per subject.
        Page start;
        start.open("html");
        start.open("head");
        title(start, run.userName);
        start.raw(MobileHead);
        start.close();
        start.open("body");
        start.raw(QStringLiteral("<h1 id=\"pageTitle\">Pinwell</h1>"));
        start.raw(QStringLiteral("<a id=\"homeButton\" class=\"button\" href=\"#top\">Pinwell</a>"
                                 "<ul id=\"top\" title=\"Pinwell\" selected=\"true\">"));
        for (const QString& subject : subjects)
            start.raw(QStringLiteral("<li><a href=\"#") + identifierForm(subject) +
                      QStringLiteral("\">") + escapedB(subject) + QStringLiteral("</a></li>"));
        start.raw(QStringLiteral("</ul>"));
        QString current;
        // Relies on notes coming in subject order, so that each subject's notes follow one
        // another; subjects are compared exactly, after trimming. A change of subject closes the
        // list before and opens the next, and notes with a blank subject get no list of their own.
        for (const Sticky& n : notes) {
            if (!isPublished(n))
                continue;
            const QString subject = store::rightTrimmed(n.SUBJECT);
            if (subject != current) {
                if (!current.isEmpty())
                    start.raw(QStringLiteral("</ul>"));
                if (!subject.isEmpty())
                    start.raw(QStringLiteral("<ul id=\"") + identifierForm(subject) +
                              QStringLiteral("\" title=\"") + escapedB(subject) +
                              QStringLiteral("\">"));
                current = subject;
            }
            start.raw(QStringLiteral(" <li><a href=\"") + notePageName(n.ENTRYDATE, n.ENTRYTIME) +
                      QStringLiteral("\">") + escapedB(n.TITLEBAR) + QStringLiteral("</a></li>"));
        }
        if (!current.isEmpty())
            start.raw(QStringLiteral("</ul>"));
        if (start.save(dir.filePath(base + QStringLiteral(".htm"))))
            queue(base + QStringLiteral(".htm"));
    }

    // Note pages: every published note in an initialisation, else the marked
    // ones changed since yesterday.
    StickyTable table(run.dataDirectory);
    // A marked note is written again only when changed yesterday or later; older marks stay until
    // an initialisation writes every published note.
    const qint32 yesterday = StdDate::addDays(run.today, -1);
    std::vector<Sticky> written;
    // Without the table no note pages are written, and clearMarks gets none to clear.
    if (table.open() == store::NoError)
        for (const Sticky& listed : notes) {
            if (!isPublished(listed))
                continue;
            if (run.mode != 3 && (!hasMark(listed) || listed.CHANGEDATE < yesterday))
                continue;
            table.clear();
            table.rec.ENTRYPER = listed.ENTRYPER;
            table.rec.ENTRYDATE = listed.ENTRYDATE;
            table.rec.ENTRYTIME = listed.ENTRYTIME;
            // Each note is read again whole by its key: the listing lacks the text and contact
            // fields, and the note may have changed or been locked since, hence the second test.
            if (table.get(Sticky::ENTRY_KEY) != store::NoError)
                continue;
            const Sticky note = table.rec;
            if (!isPublished(note))
                continue;
            Page page;
            if (run.mobile)
                mobileNotePage(page, note, base);
            else
                desktopNotePage(page, note, base);
            if (!page.save(dir.filePath(notePageName(note.ENTRYDATE, note.ENTRYTIME))))
                continue; // keeps its mark
            ++result.notePages;
            Sticky stamp = note;
            stamp.NOTETEXT.clear(); // only the key, the stamps and the field are compared
            written.push_back(std::move(stamp));
        }
    // Called once the pages are written and before any mark is cleared, even when no page was
    // written.
    if (run.pagesWritten)
        run.pagesWritten();
    clearMarks(table, written);

    // Pages waiting from an earlier run go again unless their note is now
    // locked or gone: those are withdrawn here and, by the upload, from the
    // server, together with whatever else isWithdrawnPage finds there.
    std::set<QString> published;
    // This user's published notes join livePages, so isWithdrawnPage keeps their pages too.
    for (const Sticky& n : notes)
        if (isPublished(n)) {
            published.insert(notePageName(n.ENTRYDATE, n.ENTRYTIME));
            result.livePages.insert(notePageName(n.ENTRYDATE, n.ENTRYTIME));
        }
    if (!result.listed)
        return result; // the waiting pages stay for a run that can tell
    // Each well-formed local note page of a published note of this user is queued again; every
    // other one is deleted and listed in withdrawn.
    const QStringList local = dir.entryList({QStringLiteral("pwl*.htm")}, QDir::Files, QDir::Name);
    for (const QString& name : local) {
        if (!isNotePageName(name))
            continue;
        if (published.count(name)) {
            queue(name);
        } else {
            QFile::remove(dir.filePath(name));
            result.withdrawn << name;
        }
    }
    return result;
}

// The builder reads the settings at each call: no web pages unless FTPAsWebpage is 1, and a style
// starting with '1' selects the mobile pages. The user is the program's current EntryPer, and
// today comes from the clock.
WebPagesBuilder settingsWebPages(const QString& assetDirectory)
{
    return [assetDirectory](const QString& dataDirectory, const QString& style, int mode) {
        const platform::SettingsStore& settings = platform::SettingsStore::user();
        if (settings::readInt(settings, Setting::FTPAsWebpage) != 1)
            return WebPagesResult();
        WebRun run;
        run.mode = mode;
        run.dataDirectory = dataDirectory;
        run.user = ProgramState::instance().EntryPer;
        run.userName = settings::readText(settings, Setting::UserName);
        run.baseName = settings::readText(settings, Setting::FTPWebpageName);
        run.mobile = style.startsWith(QLatin1Char('1'));
        run.today = platform::Clock::today();
        run.assetDirectory = assetDirectory;
        return BuildWebPages(run);
    };
}

} // namespace pinwell::sync
