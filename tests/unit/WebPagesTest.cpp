// The published web pages on a real notes file, read back with libxml2's
// HTML parser: which pages a run writes and queues, what their elements and
// links are, that nothing typed into a note becomes markup, and which notes
// keep their mark for the next run.
#include "sync/WebPages.h"

#include "core/NoteText.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "platform/Clock.h"
#include "platform/StdDate.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/StoreError.h"
#include "support/QtPrint.h"
#include "support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <map>
#include <set>

using namespace pinwell;
using namespace pinwell::sync;

namespace {

// A fixed date, so which notes count as changed since yesterday does not depend on when the test
// runs.
const qint32 Today = StdDate::fromYmd(2026, 12, 13);
// Markup, both kinds of quote, an ampersand and angle brackets in one text; it goes into titles,
// note text, a name and the user name, and every page must show it as text.
const QString Evil = QStringLiteral("<script>alert(1)</script> \"'&<>");

// What a parsed page holds: its elements by name, its attributes by name,
// every link, and the text of each element carrying a class.
struct Element
{
    std::string name;
    std::map<std::string, std::string> attributes;
    // All text inside the element, its children's included, as xmlNodeGetContent gives it.
    std::string text;
};

struct Parsed
{
    std::vector<Element> all; // in document order
    // A multiset so the number of script elements can be counted.
    std::multiset<std::string> elements;
    std::set<std::string> attributes;
    std::vector<std::string> links;
    // Keyed by the class attribute's value; several elements can share a class, so tests count or
    // range over a key.
    std::multimap<std::string, std::string> textByClass;
    std::string title;
    // Cleared by parse when any byte is 0x80 or above; pages are expected to spell every non-ASCII
    // character as a character reference.
    bool ascii = true;
};

std::string textOf(xmlNode* node)
{
    // libxml2 returns a newly allocated string, freed here with xmlFree; a null result becomes an
    // empty text.
    xmlChar* t = xmlNodeGetContent(node);
    std::string out = t ? reinterpret_cast<const char*>(t) : "";
    xmlFree(t);
    return out;
}

void walk(xmlNode* node, Parsed& out)
{
    // Handles an element, then its children, then the next sibling, so all holds the elements in
    // document order.
    for (xmlNode* n = node; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE) {
            const std::string name = reinterpret_cast<const char*>(n->name);
            out.elements.insert(name);
            Element element{name, {}, textOf(n)};
            for (xmlAttr* a = n->properties; a; a = a->next) {
                out.attributes.insert(reinterpret_cast<const char*>(a->name));
                // The value is built from the attribute's child nodes into a new string, copied
                // and freed at once.
                xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
                const std::string value = v ? reinterpret_cast<const char*>(v) : "";
                xmlFree(v);
                element.attributes[reinterpret_cast<const char*>(a->name)] = value;
                // Links are gathered from every element, so checkLinks sees style sheet links as
                // well as anchors.
                if (std::string(reinterpret_cast<const char*>(a->name)) == "href")
                    out.links.push_back(value);
                // Each class attribute adds the element's whole text under that class's value.
                if (std::string(reinterpret_cast<const char*>(a->name)) == "class")
                    out.textByClass.insert({value, textOf(n)});
            }
            if (name == "title")
                out.title = textOf(n);
            out.all.push_back(std::move(element));
        }
        walk(n->children, out);
    }
}

Parsed parse(const QString& path)
{
    Parsed out;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    const QByteArray bytes = f.readAll();
    // Raw bytes are scanned before parsing, because the parsed tree holds decoded text and no
    // longer shows how a character was spelled.
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            out.ascii = false;
    // Errors and warnings are silenced and the page is judged by what the tree holds; NONET keeps
    // the parser off the network.
    htmlDocPtr doc = htmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr,
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that returns a
    // value; a failed parse leaves out empty.
    EXPECT_NE(doc, nullptr);
    if (doc) {
        walk(xmlDocGetRootElement(doc), out);
        xmlFreeDoc(doc);
    }
    return out;
}

class WebPagesTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ProgramState& state = ProgramState::instance();
    std::map<QString, QString> keyOfTitle;

    void SetUp() override
    {
        // Starts from an empty state, then adds subject records: two for user TST and one for ABC.
        state.reset();
        for (int n = 1; n <= 300; ++n)
            state.Translations << QStringLiteral("Message %1").arg(n);
        for (const auto& [per, name] :
             {std::pair{"TST", "Work & Home"}, {"TST", "Plain"}, {"ABC", "Theirs"}}) {
            Sticky2Table t(dir.path());
            ASSERT_EQ(t.open(), store::NoError);
            t.rec.ENTRYPER = QString::fromLatin1(per);
            t.rec.SUBJECT = QString::fromLatin1(name);
            ASSERT_EQ(t.add(), store::NoError);
        }
        // The note of many fields.
        std::vector<notes::NoteTab> tabs = {
            {1, QStringLiteral("One"), {}, QStringLiteral("first ") + Evil},
            {2, QStringLiteral("Two"), {}, QStringLiteral("zweite Zeile\nÄpfel 雪 🔔")},
            {3, QStringLiteral("Three"), {}, QStringLiteral("third")},
        };
        // Five notes by entry time: 1 full, 2 locked by a STOREDID, 3 another user's, 4 with a
        // blank subject and changed five days ago, 5 under a subject that has no subject record.
        add("TST", 1, QStringLiteral("Work & Home"), QStringLiteral("Full ") + Evil,
            notes::composeStored(tabs, QStringLiteral("/tmp/bell.wav")), [](Sticky& s) {
                s.NAME = Evil;
                s.PHONE = QStringLiteral("555-1234");
                s.EMAIL = QStringLiteral("ann@example.org");
                s.WARNDATE = Today + 3;
            });
        add("TST", 2, QStringLiteral("Work & Home"), QStringLiteral("Locked"), "secret",
            [](Sticky& s) { s.STOREDID = QStringLiteral("pw"); });
        add("ABC", 3, QStringLiteral("Theirs"), QStringLiteral("Not ours"), "theirs");
        add("TST", 4, QString(), QStringLiteral("No subject 雪"), "blank subject",
            [](Sticky& s) { s.CHANGEDATE = Today - 5; });
        add("TST", 5, QStringLiteral("Orphan"), QStringLiteral("Orphaned"), "no subject record");
    }
    void TearDown() override { state.reset(); }

    void add(const char* per, int time, const QString& subject, const QString& title,
             const QByteArray& text, const std::function<void(Sticky&)>& more = {})
    {
        // Every note is made the same day, ten days back, so only the entry time tells them apart;
        // that time also picks each note's page name.
        StickyTable t(dir.path());
        ASSERT_EQ(t.open(), store::NoError);
        t.rec.ENTRYPER = QString::fromLatin1(per);
        t.rec.ENTRYDATE = Today - 10;
        t.rec.ENTRYTIME = time;
        t.rec.CHANGEDATE = Today;
        t.rec.CHANGETIME = time;
        t.rec.SUBJECT = subject;
        t.rec.TITLEBAR = title;
        t.rec.NOTETEXT = text;
        // 152 blanks then 'Y' put the publish mark at index 152, so each note starts marked.
        t.rec.FILENAME = QString(152, QLatin1Char(' ')) + QLatin1Char('Y');
        if (more)
            more(t.rec);
        ASSERT_EQ(t.add(), store::NoError);
        // Page name per title, so tests find a note's page without building the name themselves.
        keyOfTitle[title] = notePageName(Today - 10, time);
    }
    WebRun run(int mode, bool mobile)
    {
        WebRun r;
        // Mode as the tests use it: 3 in the initialisation tests, 4 for web only, 1 for upload.
        r.mode = mode;
        r.dataDirectory = dir.path();
        r.user = QStringLiteral("TST");
        r.userName = Evil;
        r.baseName = QStringLiteral("notes");
        r.mobile = mobile;
        r.today = Today;
        // The style sheets and script copied into the data folder come from here.
        r.assetDirectory = QStringLiteral(PINWELL_SOURCE_DIR "/assets/web");
        return r;
    }
    // The user's note made at `time`, as stored now.
    Sticky stored(int time)
    {
        StickyTable t(dir.path());
        EXPECT_EQ(t.open(), store::NoError);
        t.rec.ENTRYPER = QStringLiteral("TST");
        t.rec.ENTRYDATE = Today - 10;
        t.rec.ENTRYTIME = time;
        // ENTRY_KEY finds the note by user, entry date and entry time, the three fields set above.
        EXPECT_EQ(t.get(Sticky::ENTRY_KEY), store::NoError);
        return t.rec;
    }
    // Saves the note made at `time` after `edit`, as a note window would.
    void change(int time, const std::function<void(Sticky&)>& edit)
    {
        StickyTable t(dir.path());
        ASSERT_EQ(t.open(), store::NoError);
        t.rec.ENTRYPER = QStringLiteral("TST");
        t.rec.ENTRYDATE = Today - 10;
        t.rec.ENTRYTIME = time;
        ASSERT_EQ(t.get(Sticky::ENTRY_KEY), store::NoError); // a put needs its own read
        edit(t.rec);
        ASSERT_EQ(t.put(), store::NoError);
    }
    static void setMark(Sticky& n)
    {
        // leftJustified with truncation makes the field exactly 152 characters, so 'Y' lands at
        // index 152 whatever the length was; an empty field becomes 152 blanks and 'Y'.
        n.FILENAME = n.FILENAME.leftJustified(152, QLatin1Char(' '), true) + QLatin1Char('Y');
    }
    QChar mark(int time)
    {
        const Sticky n = stored(time);
        // The store keeps the field without trailing blanks: a short one is blank there.
        return n.FILENAME.size() > 152 ? n.FILENAME.at(152) : QLatin1Char(' ');
    }
    void checkLinks(const Parsed& page, const QStringList& files)
    {
        for (const std::string& link : page.links) {
            const QString l = QString::fromStdString(link);
            // In-page anchors such as "#top" point into the page, not to a file.
            if (l.startsWith(QLatin1Char('#')))
                continue;
            EXPECT_TRUE(files.contains(l)) << "a link to a file the run did not write: " << link;
        }
    }
};

// No element or attribute a note could have brought in.
void expectOnlyOurMarkup(const Parsed& p, const char* page)
{
    // What the program's own pages use; anything else found would have come from note or user
    // text.
    static const std::set<std::string> elements = {
        "html", "head", "title", "link",  "body",   "div", "table", "tr", "td", "a",
        "b",    "br",   "meta",  "style", "script", "h1",  "ul",    "li", "h5", "p"};
    static const std::set<std::string> attributes = {"class",   "href",  "rel",      "type",
                                                     "id",      "title", "selected", "name",
                                                     "content", "media", "src"};
    for (const std::string& e : p.elements)
        EXPECT_TRUE(elements.count(e)) << page << ": element " << e;
    for (const std::string& a : p.attributes)
        EXPECT_TRUE(attributes.count(a)) << page << ": attribute " << a;
    EXPECT_LE(p.elements.count("script"), 1u) << page; // the page's own script alone
    for (const Element& e : p.all) {
        // A script without src compares as an empty text and fails, so an inline script brought in
        // by a note is caught as well.
        if (e.name == "script") {
            EXPECT_EQ(e.attributes.count("src") ? e.attributes.at("src") : "", "iphonenav.js")
                << page;
        }
    }
    EXPECT_TRUE(p.ascii) << page;
}

// The elements named `name` for which `match` holds.
std::vector<const Element*> found(const Parsed& p, const std::string& name,
                                  const std::function<bool(const Element&)>& match)
{
    std::vector<const Element*> out;
    for (const Element& e : p.all)
        if (e.name == name && match(e))
            out.push_back(&e);
    return out;
}

std::string attribute(const Element& e, const std::string& name)
{
    const auto it = e.attributes.find(name);
    // An absent attribute reads as empty, which the matches below treat as no match.
    return it == e.attributes.end() ? std::string() : it->second;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // Empty bytes when the file can't be opened, which differs from any asset's content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(WebPagesTest, AnInitialisationWritesEveryDesktopPageSafely)
{
    // Mode 3 in the desktop style, the initialisation run.
    const WebPagesResult result = BuildWebPages(run(3, false));
    const QString full = keyOfTitle[QStringLiteral("Full ") + Evil];
    // Seven pages: index, the start page, two subject pages and the pages of notes 1, 4 and 5.
    // Note 4 was last changed five days ago yet gets a page in this run.
    const QStringList expected = {QStringLiteral("index.htm"),
                                  QStringLiteral("notes.htm"),
                                  QStringLiteral("notes001.htm"),
                                  QStringLiteral("notes002.htm"),
                                  full,
                                  keyOfTitle[QStringLiteral("No subject 雪")],
                                  keyOfTitle[QStringLiteral("Orphaned")]};
    // Sorted copies, since only which pages are queued is checked here, not their order.
    QStringList queued = result.queue;
    QStringList wanted = expected;
    queued.sort();
    wanted.sort();
    EXPECT_EQ(queued, wanted);
    // Three note pages; the locked note and the other user's get none, as the two checks after
    // show.
    EXPECT_EQ(result.notePages, 3);
    EXPECT_FALSE(QFile::exists(dir.filePath(keyOfTitle[QStringLiteral("Locked")])));
    EXPECT_FALSE(QFile::exists(dir.filePath(keyOfTitle[QStringLiteral("Not ours")])));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("pinwell.css"))));

    QStringList files = expected;
    files << QStringLiteral("pinwell.css");
    for (const QString& name : expected) {
        SCOPED_TRACE(name.toStdString());
        const Parsed page = parse(dir.filePath(name));
        expectOnlyOurMarkup(page, name.toUtf8().constData());
        // Desktop pages hold no script element at all.
        EXPECT_EQ(page.elements.count("script"), 0u);
        checkLinks(page, files);
    }
    const Parsed start = parse(dir.filePath(QStringLiteral("notes.htm")));
    EXPECT_EQ(start.title, "Pinwell / " + Evil.toStdString());
    EXPECT_EQ(start.textByClass.count("tr2"), 2u); // the user's two subjects
    const Parsed subject = parse(dir.filePath(QStringLiteral("notes002.htm")));
    // "Work & Home": its published note only, not the locked one.
    EXPECT_EQ(subject.textByClass.count("td2"), 1u);
    // The link text is the first 35 characters of the title.
    EXPECT_EQ(subject.textByClass.find("td2")->second,
              (QStringLiteral("Full ") + Evil).left(35).toStdString()); // the stored title
    const Parsed note = parse(dir.filePath(full));
    const auto cells = note.textByClass.equal_range("td3");
    std::vector<std::string> texts;
    for (auto it = cells.first; it != cells.second; ++it)
        texts.push_back(it->second);
    // td3 cells in document order: the first holds every tab's text, the second the name.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_NE(texts[0].find("first " + Evil.toStdString()), std::string::npos);
    EXPECT_NE(texts[0].find("Äpfel 雪 🔔"), std::string::npos);
    // The sound path stored with the tabs is not shown.
    EXPECT_EQ(texts[0].find("bell.wav"), std::string::npos);
    EXPECT_NE(texts[1].find(Evil.toStdString()), std::string::npos); // the name, as typed
    // Publishing clears the mark of a note whose page it wrote.
    EXPECT_EQ(mark(1), QLatin1Char(' '));
    EXPECT_EQ(mark(2), QLatin1Char('Y')); // locked: no page, mark untouched
}

TEST_F(WebPagesTest, LaterRunsWriteOnlyMarkedNotesChangedSinceYesterday)
{
    (void)BuildWebPages(run(3, false));
    // Marked again: the note of today and the one last changed five days ago.
    for (int time : {1, 4})
        change(time, setMark);
    // A page that cannot be written (a directory stands in its place).
    const QString blocked = keyOfTitle[QStringLiteral("Full ") + Evil];
    // A folder under the page's name makes writing that note's page fail.
    QFile::remove(dir.filePath(blocked));
    ASSERT_TRUE(QDir(dir.path()).mkdir(blocked));
    // Mode 1 writes marked notes changed since yesterday only: note 4 is too old and note 1's page
    // cannot be written, so no note page counts.
    const WebPagesResult result = BuildWebPages(run(1, false));
    EXPECT_EQ(result.notePages, 0);
    EXPECT_EQ(mark(1), QLatin1Char('Y')); // kept for the next run
    EXPECT_EQ(mark(4), QLatin1Char('Y')); // older than yesterday: not this run's
    // Unlike the initialisation run, this run does not queue index.htm.
    EXPECT_FALSE(result.queue.contains(QStringLiteral("index.htm")));
    QDir(dir.path()).rmdir(blocked);
    // With the folder gone, note 1 is written on the next run and only then loses its mark.
    EXPECT_EQ(BuildWebPages(run(1, false)).notePages, 1);
    EXPECT_EQ(mark(1), QLatin1Char(' '));
}

TEST_F(WebPagesTest, ANoteSavedWhileItsPageIsWrittenKeepsItsMarkAndItsSave)
{
    (void)BuildWebPages(run(3, false));
    // Both marked again; the first is saved once more after its page was
    // written, before the marks are cleared.
    const auto remark = [&](int time, const QString& title, qint32 changeTime) {
        change(time, [&](Sticky& n) {
            n.TITLEBAR = title;
            n.CHANGETIME = changeTime;
            setMark(n);
        });
    };
    remark(1, QStringLiteral("Before"), 100);
    remark(5, QStringLiteral("Orphaned"), 100);
    WebRun r = run(1, false);
    // Called once the pages are on disk and before any mark is cleared, so this save falls between
    // the two steps.
    r.pagesWritten = [&] { remark(1, QStringLiteral("Saved meanwhile"), 200); };
    EXPECT_EQ(BuildWebPages(r).notePages, 2);
    EXPECT_EQ(mark(1), QLatin1Char('Y')); // its page shows the older text: sent again next run
    EXPECT_EQ(mark(5), QLatin1Char(' '));
    // The later save survives the clearing of marks: title and change time are those of the second
    // save.
    EXPECT_EQ(stored(1).TITLEBAR, QStringLiteral("Saved meanwhile"));
    EXPECT_EQ(stored(1).CHANGETIME, 200);
}

TEST(WebPagesWithdrawTest, OnlyPagesOfThisSiteThatAreNoLongerPublishedGo)
{
    WebPagesResult site;
    site.baseName = QStringLiteral("notes");
    site.subjectPages = 2;
    // notePageName gives "pwl", then entry date and time zero-padded to seven digits each, so
    // these are pwl00800000000001.htm and pwl00800000000002.htm.
    site.livePages = {notePageName(80000, 1), notePageName(80000, 2)};
    const struct
    {
        const char* name;
        bool goes;
    } cases[] = {
        {"pwl00800000000001.htm", false}, // published
        {"pwl00800000000003.htm", true},  // locked, gone or never ours
        {"notes.htm", false},             // the start page
        {"notes001.htm", false},
        {"notes002.htm", false},
        {"notes003.htm", true}, // past the subject count
        {"notes999.htm", true},
        {"notes0003.htm", false}, // another width: not a page this site writes
        {"notes2001.htm", false}, // the pages of a base "notes2"
        {"notesabc.htm", false},
        {"notes003.html", false},
        {"other003.htm", false},
        {"pwl0080000000000.htm", false}, // one digit short
        {"JOTBOX.TPS", false},
        {"pinwell.css", false},
    };
    // Only names this site writes can go: note pages not in livePages, and subject pages at the
    // three-digit width numbered past subjectPages.
    for (const auto& c : cases)
        EXPECT_EQ(isWithdrawnPage(site, QString::fromLatin1(c.name)), c.goes) << c.name;
    // The phone style writes no subject pages: the desktop style's go.
    site.subjectPages = 0;
    EXPECT_TRUE(isWithdrawnPage(site, QStringLiteral("notes001.htm")));
    EXPECT_FALSE(isWithdrawnPage(site, QStringLiteral("notes.htm")));
}

TEST_F(WebPagesTest, APageOfANoteNowLockedIsWithdrawn)
{
    (void)BuildWebPages(run(3, false));
    const QString page = keyOfTitle[QStringLiteral("Orphaned")];
    ASSERT_TRUE(QFile::exists(dir.filePath(page)));
    // A locked note is no longer published.
    change(5, [](Sticky& n) { n.STOREDID = QStringLiteral("now secret"); });
    // A file with the "pwl" prefix that does not fit the note page pattern.
    QFile other(dir.filePath(QStringLiteral("pwl-my-own-page.htm")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    const WebPagesResult result = BuildWebPages(run(1, false));
    // withdrawn lists exactly the page of the note locked above.
    EXPECT_EQ(result.withdrawn, QStringList{page});
    EXPECT_FALSE(QFile::exists(dir.filePath(page)));
    EXPECT_FALSE(result.queue.contains(page));
    // Only our own page names are taken: the user's file stays and is not sent.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("pwl-my-own-page.htm"))));
    EXPECT_FALSE(result.queue.contains(QStringLiteral("pwl-my-own-page.htm")));
}

TEST_F(WebPagesTest, ThePhonePagesListSubjectsByIdentifier)
{
    const WebPagesResult result = BuildWebPages(run(3, true));
    // The phone style writes no index.htm.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("index.htm"))));
    EXPECT_TRUE(result.queue.contains(QStringLiteral("notes.htm")));
    const Parsed start = parse(dir.filePath(QStringLiteral("notes.htm")));
    expectOnlyOurMarkup(start, "notes.htm");
    QStringList files = result.queue;
    checkLinks(start, files);
    std::set<std::string> links(start.links.begin(), start.links.end());
    // "#Work___Home" is identifierForm of the subject "Work & Home"; "#top" is the other in-page
    // link checked.
    EXPECT_TRUE(links.count("#Work___Home"));
    EXPECT_TRUE(links.count("#top"));
    const Parsed note = parse(dir.filePath(keyOfTitle[QStringLiteral("Full ") + Evil]));
    expectOnlyOurMarkup(note, "note page");
    EXPECT_EQ(note.textByClass.count("panel"), 1u);
    EXPECT_NE(note.textByClass.find("panel")->second.find("first " + Evil.toStdString()),
              std::string::npos);
}

TEST(WebPagesNamesTest, BaseNamesAndPageNamesAreSafe)
{
    const struct
    {
        const char* setting;
        int subjects;
        const char* base;
    } cases[] = {
        {"", 3, "pinwell"},
        {"   ", 3, "pinwell"},
        {"../x", 3, "___x"},
        {"a b", 3, "a_b"},
        {"Mein Ästhetik", 3, "Mein__sthetik"},
        {"abcdefghijklmnopqrstuvwxyzABCD", 3, "abcdefghijklmnopqrstuvwx"}, // 24 + 3 + 4 = 31
        {"abcdefghijklmnopqrstuvwxyzABCD", 1200, "abcdefghijklmnopqrstuvw"},
    };
    // The base is cut so base, subject number and ".htm" fit 31 characters: with 1200 subjects the
    // number takes four digits, so 23 + 4 + 4 = 31. Empty or blank settings give "pinwell", and
    // each character other than a plain letter or digit becomes '_', so "../x" gives "___x".
    for (const auto& c : cases)
        EXPECT_EQ(safeBaseName(QString::fromUtf8(c.setting), c.subjects), QString::fromUtf8(c.base))
            << c.setting;
    EXPECT_EQ(subjectNumber(7, 12), QStringLiteral("007"));
    EXPECT_EQ(subjectNumber(1000, 1200), QStringLiteral("1000"));
    // Entry date 79000 and time 4567 take seven digits each after "pwl".
    EXPECT_EQ(notePageName(79000, 4567), QStringLiteral("pwl00790000004567.htm"));
    EXPECT_TRUE(isNotePageName(QStringLiteral("pwl00790000004567.htm")));
    // One digit short fails the pattern.
    EXPECT_FALSE(isNotePageName(QStringLiteral("pwl0079000000456.htm")));
    EXPECT_FALSE(isNotePageName(QStringLiteral("pwlabc.htm")));
    // The blank, '&' and blank each become '_'.
    EXPECT_EQ(identifierForm(QStringLiteral("Work & Home")), QStringLiteral("Work___Home"));
    // A double quote becomes '_', while angle brackets are escaped.
    EXPECT_EQ(identifierForm(QStringLiteral("a\"<b>")), QStringLiteral("a_&lt;b&gt;"));
    // CRLF becomes <br>, é a numeric character reference, angle brackets are escaped and the
    // trailing blanks are gone.
    EXPECT_EQ(escapedA(QStringLiteral("a\r\nb\x01 <é>  ")),
              QStringLiteral("a<br>b &lt;&#233;&gt;"));
    // escapedB turns a line break into a blank.
    EXPECT_EQ(escapedB(QStringLiteral("a\nb")), QStringLiteral("a b"));
}

TEST_F(WebPagesTest, HostileSubjectNamesStayTextOnEveryPage)
{
    // Each subject name as typed, and the list id the phone page makes of it.
    const struct
    {
        QString subject;
        std::string id;
    } cases[] = {
        {QStringLiteral("<script>alert(1)</script>"), "<script>alert(1)</script>"},
        {QStringLiteral("\"'&<>"), "___<>"},
    };
    // Entry times from 11 up, so these notes don't share keys with the five from SetUp.
    int time = 10;
    for (const auto& c : cases) {
        // A subject record per name, so each gets a subject page and a phone list of its own.
        Sticky2Table t(dir.path());
        ASSERT_EQ(t.open(), store::NoError);
        t.rec.ENTRYPER = QStringLiteral("TST");
        t.rec.SUBJECT = c.subject;
        ASSERT_EQ(t.add(), store::NoError);
        add("TST", ++time, c.subject, QStringLiteral("In ") + c.subject, "text");
    }

    const WebPagesResult desktop = BuildWebPages(run(3, false));
    const Parsed start = parse(dir.filePath(QStringLiteral("notes.htm")));
    expectOnlyOurMarkup(start, "desktop start page");
    for (const auto& c : cases) {
        const std::string subject = c.subject.toStdString();
        SCOPED_TRACE(subject);
        // The start page links the subject's page by the name as text.
        const auto links = found(start, "a", [&](const Element& e) { return e.text == subject; });
        ASSERT_EQ(links.size(), 1u);
        const QString subjectPage = QString::fromStdString(attribute(*links[0], "href"));
        EXPECT_TRUE(desktop.queue.contains(subjectPage)) << subjectPage;
        const Parsed page = parse(dir.filePath(subjectPage));
        expectOnlyOurMarkup(page, "subject page");
        EXPECT_EQ(page.elements.count("script"), 0u);
        EXPECT_EQ(page.title, "Pinwell / " + subject);
        // tr1 is the subject page's head row, expected once, with the name as its text.
        const auto heads =
            found(page, "tr", [](const Element& e) { return attribute(e, "class") == "tr1"; });
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_EQ(heads[0]->text, subject);
        const auto notes =
            found(page, "a", [&](const Element& e) { return e.text == "In " + subject; });
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(QString::fromStdString(attribute(*notes[0], "href")),
                  keyOfTitle[QStringLiteral("In ") + c.subject]);
    }

    (void)BuildWebPages(run(3, true));
    const Parsed phone = parse(dir.filePath(QStringLiteral("notes.htm")));
    expectOnlyOurMarkup(phone, "phone start page");
    for (const auto& c : cases) {
        const std::string subject = c.subject.toStdString();
        SCOPED_TRACE(subject);
        // The top list's link and the subject's own list, by the same id.
        const auto links = found(phone, "a", [&](const Element& e) { return e.text == subject; });
        ASSERT_EQ(links.size(), 1u);
        // The ids as parsed: "\"'&<>" becomes "___<>", since quote, apostrophe and ampersand turn
        // into '_' while < and > are escaped and read back by the parser.
        EXPECT_EQ(attribute(*links[0], "href"), "#" + c.id);
        const auto lists =
            found(phone, "ul", [&](const Element& e) { return attribute(e, "id") == c.id; });
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(attribute(*lists[0], "title"), subject);
        const Parsed note = parse(dir.filePath(keyOfTitle[QStringLiteral("In ") + c.subject]));
        expectOnlyOurMarkup(note, "phone note page");
        const auto panels =
            found(note, "div", [](const Element& e) { return attribute(e, "class") == "panel"; });
        ASSERT_EQ(panels.size(), 1u);
        EXPECT_EQ(attribute(*panels[0], "title"), subject);
        EXPECT_EQ(panels[0]->text, "text");
    }
}

TEST_F(WebPagesTest, WebOnlyAndPhoneRunsWriteAndQueueTheirPages)
{
    const QString full = keyOfTitle[QStringLiteral("Full ") + Evil];
    const QString orphan = keyOfTitle[QStringLiteral("Orphaned")];
    const struct
    {
        const char* what;
        int mode;
        bool mobile;
        QStringList queue;
    } cases[] = {
        {"web only, desktop",
         4,
         false,
         {QStringLiteral("notes.htm"), QStringLiteral("notes001.htm"),
          QStringLiteral("notes002.htm"), full, orphan}},
        {"web only, phone", 4, true, {QStringLiteral("notes.htm"), full, orphan}},
        {"upload, phone", 1, true, {QStringLiteral("notes.htm"), full, orphan}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No page left from the case before, and the notes marked again.
        for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("*.htm")}))
            ASSERT_TRUE(QFile::remove(dir.filePath(name)));
        for (int time : {1, 4, 5})
            change(time, setMark);
        const WebPagesResult result = BuildWebPages(run(c.mode, c.mobile));
        // Start page, subject pages, then the note pages: the marked notes
        // changed since yesterday, not the locked one nor another user's.
        EXPECT_EQ(result.queue, c.queue);
        QStringList written = QDir(dir.path()).entryList({QStringLiteral("*.htm")}, QDir::Files);
        QStringList queued = c.queue;
        written.sort();
        queued.sort();
        // Every .htm file on disk is queued, and every queued page is on disk.
        EXPECT_EQ(written, queued);
        // Notes 1 and 5; note 4 is too old and note 2 locked.
        EXPECT_EQ(result.notePages, 2);
        EXPECT_TRUE(result.withdrawn.isEmpty());
        // Every case, the desktop one first, expects all three assets to be there.
        for (const char* asset : {"pinwell.css", "iphonenav.css", "iphonenav.js"})
            EXPECT_TRUE(QFile::exists(dir.filePath(QLatin1String(asset)))) << asset;
        EXPECT_EQ(mark(1), QLatin1Char(' '));
        EXPECT_EQ(mark(5), QLatin1Char(' '));
        EXPECT_EQ(mark(4), QLatin1Char('Y')); // changed five days ago
        EXPECT_EQ(mark(2), QLatin1Char('Y')); // locked
        if (c.mobile) {
            const Parsed note = parse(dir.filePath(full));
            expectOnlyOurMarkup(note, "phone note page");
            EXPECT_EQ(note.textByClass.count("panel"), 1u);
        }
    }
}

TEST_F(WebPagesTest, AUsersOwnStyleSheetIsKept)
{
    const QByteArray own = "td { color: teal; }\n";
    {
        QFile css(dir.filePath(QStringLiteral("pinwell.css")));
        ASSERT_TRUE(css.open(QIODevice::WriteOnly));
        // The block's end closes the file, so the bytes are on disk before the builds.
        css.write(own);
    }
    // Both styles run, so neither may overwrite an existing pinwell.css.
    for (const bool mobile : {false, true})
        (void)BuildWebPages(run(3, mobile));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("pinwell.css"))), own);
    // The ones missing come from the program.
    for (const char* asset : {"iphonenav.css", "iphonenav.js"})
        EXPECT_EQ(readAll(dir.filePath(QLatin1String(asset))),
                  readAll(QStringLiteral(PINWELL_SOURCE_DIR "/assets/web/") + QLatin1String(asset)))
            << asset;
}

TEST_F(WebPagesTest, PublishingOffInTheSettingsWritesNothing)
{
    pinwell::testing::TestHome home;
    platform::SettingsStore& settings = platform::SettingsStore::user();
    state.EntryPer = QStringLiteral("TST");
    settings::writeText(settings, Setting::FTPWebpageName, QStringLiteral("site"));
    settings::writeText(settings, Setting::UserName, QStringLiteral("Ann & Bob"));
    // The builder takes the publishing switch, base name and user name from the settings written
    // here.
    const WebPagesBuilder build =
        settingsWebPages(QStringLiteral(PINWELL_SOURCE_DIR "/assets/web"));
    // The files before any run, to show later that none was made or removed.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    // Unset or 0: not a page, not a style sheet, no mark cleared, nothing
    // to send or withdraw.
    for (const char* value : {static_cast<const char*>(nullptr), "0"}) {
        SCOPED_TRACE(value ? value : "unset");
        if (value)
            settings::writeText(settings, Setting::FTPAsWebpage, QLatin1String(value));
        for (const int mode : {1, 3, 4})
            for (const char* style : {"0", "1"}) {
                // Every mode used in these tests and both style values "0" and "1".
                const WebPagesResult result = build(dir.path(), QLatin1String(style), mode);
                EXPECT_TRUE(result.queue.isEmpty());
                EXPECT_TRUE(result.withdrawn.isEmpty());
                EXPECT_FALSE(result.listed); // so the server's pages stay
                EXPECT_EQ(result.notePages, 0);
            }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), before);
        EXPECT_EQ(mark(1), QLatin1Char('Y'));
    }
    // On: the settings' base name, title and user.
    settings::writeText(settings, Setting::FTPAsWebpage, QStringLiteral("1"));
    // With the switch on, the base is FTPWebpageName's "site" and the title carries UserName.
    const WebPagesResult result = build(dir.path(), QStringLiteral("0"), 3);
    EXPECT_TRUE(result.queue.contains(QStringLiteral("site.htm")));
    EXPECT_TRUE(result.queue.contains(QStringLiteral("site001.htm")));
    EXPECT_EQ(result.notePages, 3);
    EXPECT_EQ(parse(dir.filePath(QStringLiteral("site.htm"))).title, "Pinwell / Ann & Bob");
    EXPECT_EQ(mark(1), QLatin1Char(' '));
}
