// The attachment text of a note: its search form, how it is stored (the
// marker byte in the file, a noncharacter in memory), how window titles
// match it, and which windows a note can be attached to.
#include "core/NoteFileName.h"
#include "core/Tables.h"
#include "notes/AttachWindows.h"
#include "platform/store/Database.h"
#include "platform/store/KeyScan.h"
#include "platform/store/StoredText.h"
#include "support/QtPrint.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pinwell;
using notes::AttachableWindow;
using platform::DesktopWindow;

namespace {

// The in-memory attachment search mark as a QChar, used to build expected strings.
const QChar Mark(notes::AttachmentSearchMark);

TEST(StoredText, MarkerIsTheByteFEhAndComesBackAsTheNoncharacter)
{
    struct
    {
        QString text;
        QByteArray stored;
    } const cases[] = {
        {QStringLiteral("plain"), "plain"},
        {QString(Mark) + QStringLiteral("invoice"), "\xFEinvoice"},
        {QStringLiteral("a") + Mark + QStringLiteral("b") + Mark, "a\xFE"
                                                                  "b\xFE"},
        {QString(Mark) + QStringLiteral("Grüße €"), "\xFEGr\xC3\xBC\xC3\x9F"
                                                    "e \xE2\x82\xAC"},
        {QString(), ""},
    };
    // Each case is checked in both directions, so the mapping is a round trip; other characters
    // stay UTF-8, only the mark changes form, and an empty text stays empty.
    for (const auto& c : cases) {
        EXPECT_EQ(store::toStoredText(c.text), c.stored) << c.text;
        EXPECT_EQ(store::fromStoredText(c.stored), c.text) << c.text;
    }
}

// Writes one sticky record through the table, reads it back, then inspects the raw file bytes of
// its FILENAME field.
TEST(StoredText, TheStoreKeepsTheMarkerByteAndReadsItBack)
{
    QTemporaryDir dir;
    StickyTable sti(dir.path());
    ASSERT_EQ(sti.open(), 0);
    sti.rec.ENTRYPER = QStringLiteral("TST");
    sti.rec.ENTRYDATE = 80000;
    sti.rec.ENTRYTIME = 1;
    const QString attachment = notes::searchAttachment(QStringLiteral("Grüße"));
    // packFileName puts the geometry and the attachment into one field; attachmentText and
    // storedGeometry take them apart again below.
    sti.rec.FILENAME = notes::packFileName(QRect(1, 2, 3, 4), attachment);
    ASSERT_EQ(sti.add(), 0);

    // After clear(), only the three fields set here are filled before get() looks the record up by
    // ENTRY_KEY, so the checked values come from the file and not from the earlier record.
    sti.clear();
    sti.rec.ENTRYPER = QStringLiteral("TST");
    sti.rec.ENTRYDATE = 80000;
    sti.rec.ENTRYTIME = 1;
    ASSERT_EQ(sti.get(Sticky::ENTRY_KEY), 0);
    EXPECT_EQ(notes::attachmentText(sti.rec.FILENAME), attachment);
    EXPECT_EQ(notes::storedGeometry(sti.rec.FILENAME), QRect(1, 2, 3, 4));

    // In the file the mark is the single byte FEh, never its UTF-8 form.
    store::KeyScan scan(store::Database::forThread(sti.filePath()), Sticky::definition(),
                        Sticky::ENTRY_KEY,
                        {Sticky::definition().fieldIndex(QStringLiteral("FILENAME"))});
    QByteArray raw;
    bool atEnd = false;
    ASSERT_EQ(scan.readChunk(
                  10,
                  [&](const store::KeyScan::Record& r) {
                      // Field 0 is FILENAME, the only field the scan asked for.
                      raw = r.bytes(0).toByteArray();
                      return true;
                  },
                  &atEnd),
              0);
    const QByteArray expected = QByteArray("\xFEGr\xC3\xBC\xC3\x9F") + "e ";
    // The attachment is expected 24 bytes into the field, after what packFileName stores first; on
    // failure the hex dump shows the whole field.
    EXPECT_TRUE(raw.mid(24).startsWith(expected)) << raw.toHex().toStdString();
    EXPECT_FALSE(raw.contains("\xEF\xBF\xBE"));
}

TEST(AttachmentText, SearchFormIsTheMarkAndAtMost32Characters)
{
    struct
    {
        QString typed;
        QString stored; // without the mark; empty: refused
    } const cases[] = {
        {QStringLiteral("invoice"), QStringLiteral("invoice")},
        {QStringLiteral("  lead and trail  "), QStringLiteral("  lead and trail")},
        {QString(40, QLatin1Char('x')), QString(32, QLatin1Char('x'))},
        {QStringLiteral("a") + Mark + QStringLiteral("b"), QStringLiteral("ab")},
        {QStringLiteral("   "), QString()},
        {QString(Mark), QString()},
        {QString(), QString()},
    };
    // An empty stored value means searchAttachment refuses the input and gives an empty form.
    // Otherwise the form is the mark plus the stored text: trailing blanks cut, leading blanks
    // kept, any inner mark removed, and length capped at 32 (40 x become 32).
    for (const auto& c : cases) {
        const QString form = notes::searchAttachment(c.typed);
        if (c.stored.isEmpty()) {
            EXPECT_TRUE(form.isEmpty()) << c.typed;
            continue;
        }
        EXPECT_EQ(form, QString(Mark) + c.stored) << c.typed;
        EXPECT_EQ(notes::attachmentSearchText(form), c.stored) << c.typed;
        // Search forms are displayed between asterisks.
        EXPECT_EQ(notes::attachmentForDisplay(form),
                  QLatin1Char('*') + c.stored + QLatin1Char('*'));
    }
    // Text without the mark is not a search form, so it has no search text (nullopt); its display
    // form only loses trailing blanks.
    EXPECT_EQ(notes::attachmentSearchText(QStringLiteral("Some title")), std::nullopt);
    EXPECT_EQ(notes::attachmentSearchText(QString()), std::nullopt);
    EXPECT_EQ(notes::attachmentForDisplay(QStringLiteral("Some title  ")),
              QStringLiteral("Some title"));
}

// A plain attachment matches a title exactly, case included, but only over the first 100
// characters, so long100 matches whatever follows; an empty one matches nothing. A search form
// matches any title that contains its text, ignoring case, anywhere in the title, including past
// character 100.
TEST(AttachmentText, WindowTitlesMatchByTheFirst100CharactersOrContainTheSearch)
{
    const QString long100 = QString(100, QLatin1Char('t'));
    struct
    {
        QString attachment;
        QString title;
        bool matches;
    } const cases[] = {
        {QStringLiteral("Invoice 42 - Viewer"), QStringLiteral("Invoice 42 - Viewer"), true},
        {QStringLiteral("Invoice 42 - Viewer"), QStringLiteral("invoice 42 - viewer"), false},
        {QStringLiteral("Invoice 42 - Viewer"), QStringLiteral("Invoice 42 - Viewer 2"), false},
        {long100, long100 + QStringLiteral("different tail"), true},
        {QString(), QStringLiteral("Anything"), false},
        {notes::searchAttachment(QStringLiteral("VOICE 4")), QStringLiteral("Invoice 42"), true},
        {notes::searchAttachment(QStringLiteral("voice 5")), QStringLiteral("Invoice 42"), false},
        {notes::searchAttachment(QStringLiteral("tail")), long100 + QStringLiteral(" tail"), true},
        // A window titled like a search form is still only a title.
        {notes::searchAttachment(QStringLiteral("abc")),
         notes::readableWindowTitle(QString(Mark) + QStringLiteral("ab")), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(notes::attachmentMatches(c.attachment, c.title), c.matches)
            << c.attachment << " / " << c.title;

    // Readable titles lose a leading mark and trailing blanks and are cut to 128 characters (130
    // become 128); the last case above relies on this to turn a mark-led title into plain "ab",
    // which does not contain "abc".
    EXPECT_EQ(notes::readableWindowTitle(QString(Mark) + QStringLiteral("Title  ")),
              QStringLiteral("Title"));
    EXPECT_EQ(notes::readableWindowTitle(QString(130, QLatin1Char('w'))).size(), 128);
}

TEST(AttachWindows, ProgramNameIsTheBaseNameOfTheExecutable)
{
    // The name is the last path part without a trailing " (deleted)", the suffix Linux adds to the
    // link of a removed executable; an empty path gives an empty name.
    EXPECT_EQ(notes::programName(QStringLiteral("/usr/bin/xmessage")), QStringLiteral("xmessage"));
    EXPECT_EQ(notes::programName(QStringLiteral("/opt/app/bin/app (deleted)")),
              QStringLiteral("app"));
    EXPECT_EQ(notes::programName(QString()), QString());
}

// A desktop with every kind of window the list must sort out.
TEST(AttachWindows, ListsOtherProgramsWindowsSortedAndNeverThisProgramsOwn)
{
    const QString host = QStringLiteral("thishost");
    const QString other = QStringLiteral("farhost");
    // Each entry holds a window id, title, visibility, process id and host name.
    const std::vector<DesktopWindow> desktop = {
        {10, QStringLiteral("the attach dialog"), true, 100, host},
        {11, QStringLiteral("My note"), true, 100, host},      // this process
        {12, QStringLiteral("Another note"), true, 200, host}, // another jotbox
        {13, QStringLiteral("zeta editor"), true, 300, host},
        {14, QStringLiteral("Alpha viewer"), true, 400, host},
        {15, QStringLiteral("Hidden"), false, 300, host},
        {16, QString(), true, 300, host},                           // no title
        {17, QStringLiteral("Remote"), true, 100, other},           // pid 100 is not ours there
        {18, QStringLiteral("No host said"), true, 200, QString()}, // pid unusable
        {19, QString(130, QLatin1Char('L')), true, 300, host},
        {20, QStringLiteral("<b>beta</b>") + Mark, true, 400, host},
    };
    notes::AttachContext context;
    context.ownPid = 100;
    context.hostName = host;
    // Maps a process id to its executable path; pids 100 and 200 run the same program, and any
    // other pid gives an empty path.
    context.executable = [](qint64 pid) {
        switch (pid) {
        case 100:
        case 200:
            return QStringLiteral("/home/u/pinwell/build/jotbox");
        case 300:
            return QStringLiteral("/usr/bin/zeditor");
        case 400:
            return QStringLiteral("/usr/lib/viewer/viewer (deleted)");
        }
        return QString();
    };
    // Window 10 is passed as the attach dialog itself and is left out.
    const auto rows = notes::attachableWindows(desktop, 10, context);
    std::vector<std::pair<QString, QString>> got;
    for (const AttachableWindow& r : rows)
        got.emplace_back(r.title, r.program);
    // Left out: the dialog, both windows of the jotbox executable on this host (own pid 100 and
    // another at 200), and the hidden and untitled windows. Kept with no program name: windows
    // from another host or with no host, whose pid means nothing here. The long title is cut to
    // 100 characters, and the beta title loses its mark while its markup stays as text.
    const std::vector<std::pair<QString, QString>> expected = {
        {QStringLiteral("<b>beta</b>"), QStringLiteral("viewer")},
        {QStringLiteral("Alpha viewer"), QStringLiteral("viewer")},
        {QString(100, QLatin1Char('L')), QStringLiteral("zeditor")},
        {QStringLiteral("No host said"), QString()},
        {QStringLiteral("Remote"), QString()},
        {QStringLiteral("zeta editor"), QStringLiteral("zeditor")},
    };
    EXPECT_EQ(got, expected);
}

} // namespace
