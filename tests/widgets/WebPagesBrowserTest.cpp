// The published pages in a real browser: headless Chromium loads each kind
// of page from a folder with the style sheets and script, as a visitor's
// browser would. It must load them without a console error, build no
// element from a note's text, draw something, and on the phone start page
// the script must show the list a link names.
#include "core/ProgramState.h"
#include "core/Tables.h"
#include "platform/StdDate.h"
#include "platform/store/StoreError.h"
#include "support/QtPrint.h"
#include "sync/WebPages.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::sync;

namespace {

const qint32 Today = StdDate::fromYmd(2026, 12, 13);
// The notes are entered three days before this date and changed on it; build passes it as the
// run's today, and notePageName(Today - 3, 1) names the first note's page from it.
const QString Evil = QStringLiteral("<img src=x onerror=alert(1)><script>alert(2)</script>");
// Used as a second subject and, in the last test, as the fragment the phone page is opened at.
const QString Percent = QStringLiteral("100%");

// What one page gave back from the two browser runs in load().
struct Loaded
{
    // The browser's exit code, or -1 when it did not exit normally, as after being killed at the
    // time limit.
    int exitCode = -1;
    // The document Chromium printed with --dump-dom, after the page's scripts ran.
    QString dom;
    // Chromium's standard error; with --enable-logging=stderr, messages from the page's console
    // appear here marked CONSOLE, which every test looks for.
    QString log;
    // Stays null when the screenshot run wrote no file.
    QImage shot;
};

class WebPagesBrowserTest : public ::testing::Test
{
protected:
    // dir holds the tables and the pages built beside them; profile gives Chromium a fresh
    // user-data directory, so no earlier browser state affects a load.
    QTemporaryDir dir, profile;
    QString chromium;

    void SetUp() override
    {
        chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        // Without a chromium executable on the path, each test is skipped rather than failed.
        if (chromium.isEmpty())
            GTEST_SKIP() << "chromium is not installed (scripts/deps installs it)";
        // Clears program-wide state so an earlier test cannot leak into the build; TearDown clears
        // it again afterwards.
        ProgramState::instance().reset();
        // "100%": a "%" that starts no escape, as a link's target.
        for (const QString& subject : {QStringLiteral("Work & Home"), Percent}) {
            // Each pass opens the same directory with a new table object and adds one subject
            // record, giving two subjects.
            Sticky2Table t(dir.path());
            ASSERT_EQ(t.open(), store::NoError);
            t.rec.ENTRYPER = QStringLiteral("TST");
            t.rec.SUBJECT = subject;
            ASSERT_EQ(t.add(), store::NoError);
        }
        // Two notes, one under each subject: the first carries the markup in its title bar, name
        // and text, the second is a plain note under "100%".
        StickyTable t(dir.path());
        ASSERT_EQ(t.open(), store::NoError);
        t.rec.ENTRYPER = QStringLiteral("TST");
        t.rec.ENTRYDATE = Today - 3;
        // Both notes share an entry date, so ENTRYTIME tells them apart; notePageName(Today - 3,
        // 1) picks this first one.
        t.rec.ENTRYTIME = 1;
        t.rec.CHANGEDATE = Today;
        t.rec.SUBJECT = QStringLiteral("Work & Home");
        t.rec.TITLEBAR = Evil.left(35);
        t.rec.NAME = Evil.left(40);
        // The markup sits inside the text beside a CRLF line break, stored as UTF-8 bytes.
        t.rec.NOTETEXT = ("A note " + Evil + "\r\nwith two lines").toUtf8();
        ASSERT_EQ(t.add(), store::NoError);
        // Emptying the record keeps the first note's NAME and other fields out of the second note.
        t.clear();
        t.rec.ENTRYPER = QStringLiteral("TST");
        t.rec.ENTRYDATE = Today - 3;
        t.rec.ENTRYTIME = 2;
        t.rec.CHANGEDATE = Today;
        t.rec.SUBJECT = Percent;
        t.rec.TITLEBAR = QStringLiteral("Done");
        t.rec.NOTETEXT = "all of it";
        ASSERT_EQ(t.add(), store::NoError);
    }
    void TearDown() override { ProgramState::instance().reset(); }

    // The pages are written into the data directory itself, which is why load() finds them with
    // dir.filePath.
    WebPagesResult build(bool mobile)
    {
        WebRun run;
        run.mode = 3;
        run.dataDirectory = dir.path();
        run.user = QStringLiteral("TST");
        // The user's name is the markup too, so any page that shows the user is checked as well.
        run.userName = Evil;
        run.baseName = QStringLiteral("notes");
        run.mobile = mobile;
        run.today = Today;
        // The style sheets and script come from the source tree; pages loaded without them would
        // log errors.
        run.assetDirectory = QStringLiteral(PINWELL_SOURCE_DIR "/assets/web");
        return BuildWebPages(run);
    }
    // Loads a page (with an optional "#fragment") headless, once for its
    // document as the script left it and once for a picture.
    Loaded load(const QString& page)
    {
        Loaded out;
        const QString url = QStringLiteral("file://") + dir.filePath(page);
        // Flags for both runs: no sandbox, GPU, background network, extensions or first-run setup,
        // logging to stderr so console lines can be read, and the shared profile.
        const QStringList common = {QStringLiteral("--headless"),
                                    QStringLiteral("--no-sandbox"),
                                    QStringLiteral("--disable-gpu"),
                                    QStringLiteral("--disable-background-networking"),
                                    QStringLiteral("--disable-extensions"),
                                    QStringLiteral("--no-first-run"),
                                    QStringLiteral("--enable-logging=stderr"),
                                    QStringLiteral("--v=0"),
                                    QStringLiteral("--user-data-dir=") + profile.path()};
        QProcess p;
        p.start(chromium, common + QStringList{QStringLiteral("--dump-dom"), url});
        // Waits up to 60 seconds; on timeout the process is killed and reaped, so exitStatus is
        // not NormalExit and exitCode is recorded as -1.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
        }
        out.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        out.dom = QString::fromUtf8(p.readAllStandardOutput());
        out.log = QString::fromUtf8(p.readAllStandardError());
        // Removing the previous picture means a screenshot run that writes nothing leaves shot
        // null, instead of passing with an earlier page's image.
        const QString shot = dir.filePath(QStringLiteral("shot.png"));
        QFile::remove(shot);
        QProcess s;
        // A second, separate run draws the page in a fixed 480 by 640 window.
        s.start(chromium, common + QStringList{QStringLiteral("--screenshot=") + shot,
                                               QStringLiteral("--window-size=480,640"), url});
        if (!s.waitForFinished(60000)) {
            s.kill();
            s.waitForFinished();
        }
        out.shot.load(shot);
        return out;
    }
};

// A picture of more than one colour: the page drew something.
bool drawsSomething(const QImage& image)
{
    if (image.isNull())
        return false;
    // Compares every seventh pixel across and down with the top-left one; a 480 by 640 shot
    // samples 69 by 92 points. A page of one colour, or a null image, gives false.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace

TEST_F(WebPagesBrowserTest, EveryPageKindLoadsCleanAndBuildsNothingFromANote)
{
    const WebPagesResult desktop = build(false);
    ASSERT_GE(desktop.queue.size(), 3);
    const QString notePage = notePageName(Today - 3, 1);
    // The four page kinds built for the desktop, each loaded in turn and checked the same way.
    for (const QString& page : {QStringLiteral("notes.htm"), QStringLiteral("notes001.htm"),
                                notePage, QStringLiteral("index.htm")}) {
        SCOPED_TRACE(page.toStdString());
        const Loaded l = load(page);
        EXPECT_EQ(l.exitCode, 0) << l.log.toStdString();
        EXPECT_FALSE(l.dom.isEmpty());
        // No "<img" in the document means no image element was built from the markup; its text
        // would appear only escaped.
        EXPECT_FALSE(l.dom.contains(QStringLiteral("<img"))) << l.dom.toStdString();
        EXPECT_FALSE(l.dom.contains(QStringLiteral("<script>alert")));
        // Any console message, error or not, fails the page.
        EXPECT_FALSE(l.log.contains(QStringLiteral("CONSOLE"))) << l.log.toStdString();
        EXPECT_TRUE(drawsSomething(l.shot));
    }
    // The note page is loaded again to show the markup survives as escaped text rather than being
    // dropped.
    const Loaded note = load(notePage);
    EXPECT_TRUE(note.dom.contains(QStringLiteral("&lt;img src=x onerror=alert(1)&gt;")))
        << note.dom.toStdString();
}

TEST_F(WebPagesBrowserTest, ThePhoneScriptShowsTheListALinkNames)
{
    (void)build(true);
    const Loaded top = load(QStringLiteral("notes.htm"));
    EXPECT_EQ(top.exitCode, 0) << top.log.toStdString();
    EXPECT_FALSE(top.log.contains(QStringLiteral("CONSOLE"))) << top.log.toStdString();
    EXPECT_FALSE(top.dom.contains(QStringLiteral("<img")));
    EXPECT_TRUE(drawsSomething(top.shot));
    // Opened at a subject, the script shows that list in place of the top one.
    const Loaded subject = load(QStringLiteral("notes.htm#Work___Home"));
    // The script marks the named list selected="true", and the top list must lose that mark.
    EXPECT_TRUE(subject.dom.contains(QStringLiteral("<ul id=\"Work___Home\" title=\"Work &amp; "
                                                    "Home\" selected=\"true\">")))
        << subject.dom.toStdString();
    EXPECT_FALSE(subject.dom.contains(
        QStringLiteral("<ul id=\"top\" title=\"Pinwell\" selected=\"true\">")));
    const Loaded note = load(notePageName(Today - 3, 1));
    EXPECT_EQ(note.exitCode, 0);
    EXPECT_FALSE(note.dom.contains(QStringLiteral("<img")));
}

TEST_F(WebPagesBrowserTest, ASubjectWithAPercentSignShowsItsList)
{
    (void)build(true);
    // The id, title and link keep "100%" unchanged, and the fragment's "%" starts no percent
    // escape, so the script must still find this list.
    const QString shown = QStringLiteral("<ul id=\"100%\" title=\"100%\" selected=\"true\">");
    const QString topShown = QStringLiteral("<ul id=\"top\" title=\"Pinwell\" selected=\"true\">");
    // Opened at the subject.
    const Loaded opened = load(QStringLiteral("notes.htm#100%"));
    EXPECT_EQ(opened.exitCode, 0) << opened.log.toStdString();
    EXPECT_FALSE(opened.log.contains(QStringLiteral("CONSOLE"))) << opened.log.toStdString();
    EXPECT_TRUE(opened.dom.contains(shown)) << opened.dom.toStdString();
    EXPECT_FALSE(opened.dom.contains(topShown));
    // Its link clicked on the top list: a copy of the page whose last
    // script clicks it once the page's own script listens.
    QFile page(dir.filePath(QStringLiteral("notes.htm")));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    QByteArray bytes = page.readAll();
    page.close();
    // Checks the link exists before the click depends on it.
    ASSERT_TRUE(bytes.contains("<a href=\"#100%\">100%</a>")) << bytes.toStdString();
    bytes += "<script>document.querySelector('ul#top a[href=\"#100%\"]').click();</script>";
    QFile clicking(dir.filePath(QStringLiteral("clicked.htm")));
    ASSERT_TRUE(clicking.open(QIODevice::WriteOnly));
    clicking.write(bytes);
    clicking.close();
    const Loaded clicked = load(QStringLiteral("clicked.htm"));
    EXPECT_EQ(clicked.exitCode, 0) << clicked.log.toStdString();
    EXPECT_FALSE(clicked.log.contains(QStringLiteral("CONSOLE"))) << clicked.log.toStdString();
    EXPECT_TRUE(clicked.dom.contains(shown)) << clicked.dom.toStdString();
    EXPECT_FALSE(clicked.dom.contains(topShown));
}
