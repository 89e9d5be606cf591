// The help pages as shipped: every page well formed and on its own (no
// loads from outside), every link landing on a file and anchor that exist,
// every page reachable from the index, and every window of the program with
// a page; and which file a window's help opens.
#include "core/HelpPages.h"

#include "support/QtPrint.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <map>

namespace {

const QString HelpDir = QStringLiteral(PINWELL_SOURCE_DIR "/assets/help");

// What one page holds that the checks need.
struct Page
{
    QString error; // why the page is not well formed, empty when it is
    QString lang;
    int titles = 0;
    QString title;
    int headings = 0; // h1
    bool styleSheet = false;
    QSet<QString> ids;
    QStringList links;     // href and src values
    QStringList forbidden; // elements that run or embed something
};

// The pages are written so that an XML reader takes them (closed elements,
// no named entities beyond XML's own): a missing end tag or a stray "&"
// shows here rather than in some browser's repair.
Page readPage(const QString& path)
{
    Page page;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        page.error = file.errorString();
        return page;
    }
    QXmlStreamReader xml(&file);
    bool inTitle = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            const QXmlStreamAttributes a = xml.attributes();
            if (name == QLatin1String("html"))
                page.lang = a.value(QLatin1String("lang")).toString();
            if (name == QLatin1String("title")) {
                ++page.titles;
                inTitle = true;
            }
            if (name == QLatin1String("h1"))
                ++page.headings;
            if (name == QLatin1String("link") && a.value(QLatin1String("rel")) == u"stylesheet" &&
                a.value(QLatin1String("href")) == u"help.css")
                page.styleSheet = true;
            for (const char* forbidden : {"script", "iframe", "object", "embed", "base"})
                if (name == QLatin1String(forbidden))
                    page.forbidden << name;
            if (a.hasAttribute(QLatin1String("id")))
                page.ids.insert(a.value(QLatin1String("id")).toString());
            for (const char* attribute : {"href", "src", "action", "srcset", "poster"})
                if (a.hasAttribute(QLatin1String(attribute)))
                    page.links << a.value(QLatin1String(attribute)).toString();
            if (a.hasAttribute(QLatin1String("style")))
                page.forbidden << name + QStringLiteral("[style]");
        } else if (xml.isCharacters() && inTitle) {
            page.title += xml.text().toString();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("title")) {
            inTitle = false;
        }
    }
    if (xml.hasError())
        page.error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return page;
}

std::map<QString, Page> readAllPages()
{
    std::map<QString, Page> pages;
    for (const QString& name : QDir(HelpDir).entryList({QStringLiteral("*.html")}, QDir::Files))
        pages[name] = readPage(QDir(HelpDir).filePath(name));
    return pages;
}

// A link's target page inside the help folder ("" for the page itself),
// its anchor, and why it may not be followed.
struct Target
{
    QString file;
    QString anchor;
    QString refusal;
};

Target resolve(const QString& link)
{
    const QUrl url(link);
    if (!url.scheme().isEmpty() || link.startsWith(QLatin1String("//")))
        return {{}, {}, QStringLiteral("not a file of the help folder")};
    Target t{url.path(), url.fragment(), {}};
    if (!t.file.isEmpty()) {
        const QString full = QDir::cleanPath(QDir(HelpDir).filePath(t.file));
        if (!full.startsWith(HelpDir + QLatin1Char('/')))
            t.refusal = QStringLiteral("outside the help folder");
        else if (!QFileInfo(full).isFile())
            t.refusal = QStringLiteral("no such file");
    }
    return t;
}

TEST(HelpPages, EveryPageIsWellFormedAndStandsAlone)
{
    const auto pages = readAllPages();
    ASSERT_TRUE(pages.count(QStringLiteral("index.html")));
    for (const auto& [name, page] : pages) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(page.error, QString());
        EXPECT_EQ(page.lang, QStringLiteral("en"));
        EXPECT_EQ(page.titles, 1);
        EXPECT_FALSE(page.title.trimmed().isEmpty());
        EXPECT_EQ(page.headings, 1);
        EXPECT_TRUE(page.styleSheet);
        EXPECT_EQ(page.forbidden, QStringList());
        EXPECT_TRUE(page.links.contains(QStringLiteral("index.html")))
            << "no way back to the index";
    }

    // The one style sheet loads nothing either.
    QFile css(QDir(HelpDir).filePath(QStringLiteral("help.css")));
    ASSERT_TRUE(css.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromUtf8(css.readAll());
    EXPECT_FALSE(sheet.contains(QLatin1String("@import")));
    EXPECT_FALSE(sheet.contains(QLatin1String("url(")));
}

TEST(HelpPages, EveryLinkLandsOnAFileAndAnchorThatExist)
{
    const auto pages = readAllPages();
    for (const auto& [name, page] : pages) {
        for (const QString& link : page.links) {
            SCOPED_TRACE((name + QStringLiteral(" -> ") + link).toStdString());
            const Target t = resolve(link);
            EXPECT_EQ(t.refusal, QString());
            if (!t.refusal.isEmpty() || t.anchor.isEmpty())
                continue;
            const QString target = t.file.isEmpty() ? name : t.file;
            ASSERT_TRUE(pages.count(target)) << "an anchor into a file that is not a page";
            EXPECT_TRUE(pages.at(target).ids.contains(t.anchor)) << "no such anchor";
        }
    }
}

TEST(HelpPages, EveryPageIsReachableFromTheIndex)
{
    const auto pages = readAllPages();
    QSet<QString> reached{QStringLiteral("index.html")};
    QStringList queue{QStringLiteral("index.html")};
    while (!queue.isEmpty()) {
        const QString name = queue.takeFirst();
        for (const QString& link : pages.at(name).links) {
            const Target t = resolve(link);
            if (t.refusal.isEmpty() && pages.count(t.file) && !reached.contains(t.file)) {
                reached.insert(t.file);
                queue << t.file;
            }
        }
    }
    for (const auto& [name, page] : pages)
        EXPECT_TRUE(reached.contains(name)) << name.toStdString();
}

// The link checks themselves: each fault they are meant to catch, in a page
// of its own.
TEST(HelpPages, TheChecksCatchBrokenPages)
{
    QTemporaryDir dir;
    const auto page = [&](const char* body) {
        const QString path = dir.filePath(QStringLiteral("p.html"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("<!DOCTYPE html>\n<html lang=\"en\"><head><title>T</title>"
                           "<link rel=\"stylesheet\" href=\"help.css\" /></head><body>") +
                body + "</body></html>\n");
        f.close();
        return readPage(path);
    };
    EXPECT_NE(page("<p>unclosed").error, QString());
    EXPECT_NE(page("<p>Tom &nbsp; Jerry</p>").error, QString());
    EXPECT_EQ(page("<h1>a</h1><h1>b</h1>").headings, 2);
    EXPECT_EQ(page("<script>x()</script>").forbidden, QStringList{QStringLiteral("script")});
    EXPECT_TRUE(page("<img src=\"https://example.org/a.png\" alt=\"\" />")
                    .links.contains(QStringLiteral("https://example.org/a.png")));
    EXPECT_NE(resolve(QStringLiteral("https://example.org/font.woff")).refusal, QString());
    EXPECT_NE(resolve(QStringLiteral("//example.org/x.png")).refusal, QString());
    EXPECT_NE(resolve(QStringLiteral("../../README.md")).refusal, QString());
    EXPECT_NE(resolve(QStringLiteral("NoSuchPage.html")).refusal, QString());
    EXPECT_EQ(resolve(QStringLiteral("Main.html#keys")).refusal, QString());
}

// The window names the program gives its windows, read from the sources:
// the names windows set on themselves, the window-name constants and the
// names of the small dialogs asked through the dialog facade.
QSet<QString> windowNamesInSources()
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(
            QStringLiteral(R"re(^\s+setObjectName\(QStringLiteral\("([^"]+)"\)\);)re"),
            QRegularExpression::MultilineOption),
        QRegularExpression(QStringLiteral(R"re(\bWindowName = (?:QStringLiteral\()?"([^"]+)")re")),
        QRegularExpression(QStringLiteral(R"re(\bwindowName = QStringLiteral\("([^"]+)"\))re")),
    };
    QSet<QString> names;
    QDirIterator it(QStringLiteral(PINWELL_SOURCE_DIR "/src"), {QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        for (const QRegularExpression& re : patterns)
            for (auto m = re.globalMatch(text); m.hasNext();)
                names.insert(m.next().captured(1));
    }
    return names;
}

// Dialog classes: each must be known by its window name or by its class.
QStringList dialogClassesWithoutPage()
{
    static const QRegularExpression declaration(
        QStringLiteral(R"re(^class (\w+) : public (?:QDialog|QMenu)\b)re"),
        QRegularExpression::MultilineOption);
    const QSet<QString> names = windowNamesInSources();
    QStringList missing;
    QDirIterator it(QStringLiteral(PINWELL_SOURCE_DIR "/src"), {QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString header = it.next();
        QFile f(header);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (auto m = declaration.globalMatch(QString::fromUtf8(f.readAll())); m.hasNext();) {
            const QString cls = m.next().captured(1);
            if (!pinwell::help::pageForWindow(cls).isEmpty())
                continue;
            // Known by the name its own source file gives it?
            QFile source(header.chopped(2) + QStringLiteral(".cpp"));
            bool named = false;
            if (source.open(QIODevice::ReadOnly)) {
                const QString text = QString::fromUtf8(source.readAll());
                for (const QString& name : names)
                    if (text.contains(QLatin1Char('"') + name + QLatin1Char('"')) &&
                        !pinwell::help::pageForWindow(name).isEmpty())
                        named = true;
            }
            if (!named)
                missing << cls;
        }
    }
    return missing;
}

TEST(HelpPages, EveryWindowHasAPage)
{
    // Every entry of the table names a page that is there.
    for (const pinwell::help::HelpPage& p : pinwell::help::helpPages()) {
        SCOPED_TRACE(p.window);
        EXPECT_TRUE(QFileInfo(QDir(HelpDir).filePath(QString::fromLatin1(p.page))).isFile());
    }
    // And every window of the program is in the table.
    const QSet<QString> names = windowNamesInSources();
    EXPECT_TRUE(names.contains(QStringLiteral("Main"))) << "the source scan found nothing";
    for (const QString& name : names)
        EXPECT_FALSE(pinwell::help::pageForWindow(name).isEmpty()) << name.toStdString();
    EXPECT_EQ(dialogClassesWithoutPage(), QStringList());
}

class HelpFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString help = dir.filePath(QStringLiteral("help"));
    QString index = help + QStringLiteral("/index.html");

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(help)); }
    void touch(const QString& name)
    {
        QFile f(QDir(help).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

TEST_F(HelpFileTest, AWindowOpensItsPageOrElseTheIndex)
{
    touch(QStringLiteral("index.html"));
    touch(QStringLiteral("Main.html"));
    touch(QStringLiteral("TrayMenu.html"));
    const struct
    {
        const char* window;
        const char* opens;
    } cases[] = {
        {"Main", "Main.html"},
        {"NoteMenu", "Main.html"},        // shares the note's page
        {"EntryWindow", "TrayMenu.html"}, // the hidden control window: the tray's page
        {"ManageNotes", "index.html"},    // its page is missing here
        {"SomethingElse", "index.html"},  // a window without a page
        {"", "index.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        const pinwell::help::HelpTarget t =
            pinwell::help::resolveHelpFile(index, QString::fromLatin1(c.window));
        EXPECT_EQ(t.error, QString());
        EXPECT_EQ(t.file, QDir(help).filePath(QString::fromLatin1(c.opens)));
    }
}

TEST_F(HelpFileTest, AMissingFolderOrIndexIsSaidAndOpensNothing)
{
    const struct
    {
        QString indexPath;
        const char* window;
        const char* saysMissing;
    } cases[] = {
        {dir.filePath(QStringLiteral("gone/index.html")), "Main", "help folder"},
        {QString(), "Main", "help folder"},
        {index, "ManageNotes", "help index"}, // the folder is there, empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.indexPath.toStdString());
        const pinwell::help::HelpTarget t =
            pinwell::help::resolveHelpFile(c.indexPath, QString::fromLatin1(c.window));
        EXPECT_EQ(t.file, QString());
        EXPECT_TRUE(t.error.contains(QLatin1String(c.saysMissing))) << t.error.toStdString();
    }
}

} // namespace
