// A note's attach window and the search form, offscreen over a desktop the
// test makes up; and the note window around it: nothing writes the note
// while the window is open, and a close-down ends the window first.
#include "notes/widgets/AttachNote.h"

#include "NoteTestHelpers.h"
#include "WhenShown.h"
#include "core/AttachScan.h"
#include "core/NoteFileName.h"
#include "core/ProgramState.h"
#include "notes/widgets/SearchValue.h"
#include "platform/WindowRegistry.h"
#include "platform/testing/ScriptedDialogs.h"
#include "support/QtPrint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace pinwell;
using notes::AttachNoteWindow;
using notes::SearchValueWindow;
using platform::DesktopWindow;

using pinwell::testing::whenShown;

namespace {

// The same host name goes into testContext and into each made-up desktop window, so the context
// and every listed window name the same machine.
const QString Host = QStringLiteral("testhost");
// The search test expects a stored search attachment to be this character followed by the trimmed
// search text.
const QChar Mark(notes::AttachmentSearchMark);

// Stands in for the desktop's window list and always reports itself available. topLevelWindows
// returns the windows vector by value, so a test can change windows and the next Refresh sees the
// change.
class FakeWindows : public platform::WindowList
{
public:
    bool available() const override { return true; }
    std::vector<DesktopWindow> topLevelWindows() override { return windows; }
    // Filled in SetUp. Each entry gives an id, a title, a flag, a process id and a host, in
    // DesktopWindow's field order.
    std::vector<DesktopWindow> windows;
};

// Builds the context handed to the attach window. Process 100 is this program, and executable maps
// any other pid to /usr/bin/prog<pid>, so the list's second column reads prog200 and prog300 for
// the fake windows.
notes::AttachContext testContext()
{
    notes::AttachContext c;
    // Matches the pid of the "My own note" window, which the list must leave out.
    c.ownPid = 100;
    c.hostName = Host;
    c.executable = [](qint64 pid) {
        return pid == 100 ? QStringLiteral("/opt/jotbox")
                          : QStringLiteral("/usr/bin/prog%1").arg(pid);
    };
    return c;
}

// Reads one column of every top-level row in display order, so sorting can be checked against a
// plain list.
QStringList column(QTreeWidget* list, int c)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(c);
    return out;
}

// ProgramState and AttachScan are process-wide singletons, so SetUp and TearDown reset them to
// keep each test from seeing another's state.
class AttachNoteTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ProgramState& state = ProgramState::instance();
    FakeWindows desktop;
    Sticky record;
    QString search;

    void SetUp() override
    {
        state.reset();
        state.DataDirectory = dir.path();
        state.EntryPer = QStringLiteral("TST");
        // Texts 1 to 300 each carry their own number, so an expectation such as "Message 204"
        // shows which text the window took.
        for (int n = 1; n <= 300; ++n)
            state.Translations << QStringLiteral("Message %1").arg(n);
        // Puts collecting, excludedWindow and skipFlag back to their defaults before each test.
        AttachScan::instance() = AttachScan{};
        // Listed out of order, with this program's own window (pid 100) and a title holding markup
        // among them, so sorting, the leaving out and plain-text display are all exercised.
        desktop.windows = {
            {0x7001, QStringLiteral("zeta"), true, 300, Host},
            {0x7002, QStringLiteral("My own note"), true, 100, Host},
            {0x7003, QStringLiteral("<i>Alpha</i>"), true, 200, Host},
        };
        // The trailing spaces are there to show that the window title trims them: it reads
        // [Shopping].
        record.TITLEBAR = QStringLiteral("Shopping   ");
        // Packs a geometry with an empty attachment; the attach test checks that attaching leaves
        // this rectangle as it was.
        record.FILENAME = notes::packFileName(QRect(10, 20, 300, 200), QString());
    }
    void TearDown() override { state.reset(); }

    // The window writes into record and search directly, so the tests read those fields back after
    // each click.
    std::unique_ptr<AttachNoteWindow> make()
    {
        return std::make_unique<AttachNoteWindow>(record, desktop, search, nullptr, testContext());
    }
    // Unpacks only the attachment part of the packed FILENAME.
    QString attachment() const { return notes::attachmentText(record.FILENAME); }
};

} // namespace

TEST_F(AttachNoteTest, OpensOnTheListAndTheAttachmentAndPausesTheScanHoweverItEnds)
{
    enum class End { CloseButton, Escape, CloseBox, Destroyed };
    // The same checks run once for each way the window can end, including destruction without any
    // close.
    for (End end : {End::CloseButton, End::Escape, End::CloseBox, End::Destroyed}) {
        SCOPED_TRACE(int(end));
        // A search attachment for "inv", which the attachment line shows as *inv*.
        record.FILENAME =
            notes::packFileName(std::nullopt, notes::searchAttachment(QStringLiteral("inv")));
        // Set before opening so that the end of each pass can show the window never touches it.
        AttachScan::instance().skipFlag = true;
        auto w = make();
        w->show();
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Message 204 - [Shopping]"));
        EXPECT_EQ(w->attachmentLine()->text(), QStringLiteral("Message 205: *inv*"));
        EXPECT_EQ(w->attachmentLine()->textFormat(), Qt::PlainText);
        // Sorted, this program's own window left out, markup shown as typed.
        EXPECT_EQ(column(w->list(), 0), (QStringList{"<i>Alpha</i>", "zeta"}));
        EXPECT_EQ(column(w->list(), 1), (QStringList{"prog200", "prog300"}));
        EXPECT_TRUE(w->list()->topLevelItem(0)->toolTip(0).contains("&lt;i&gt;Alpha"));
        EXPECT_TRUE(w->list()->topLevelItem(0)->isSelected());
        // While the window is open, the scan is collecting and has this window's own id as
        // excludedWindow.
        EXPECT_TRUE(AttachScan::instance().collecting);
        EXPECT_EQ(AttachScan::instance().excludedWindow, quint64(w->winId()));

        switch (end) {
        case End::CloseButton:
            w->closeButton()->click();
            break;
        case End::Escape:
            QTest::keyClick(w.get(), Qt::Key_Escape);
            break;
        case End::CloseBox:
            w->close();
            break;
        case End::Destroyed:
            // Destroying the window without a close must undo the scan state just as the other
            // three endings do.
            w.reset();
            break;
        }
        EXPECT_FALSE(AttachScan::instance().collecting);
        EXPECT_EQ(AttachScan::instance().excludedWindow, 0u);
        EXPECT_TRUE(AttachScan::instance().skipFlag); // left alone
        // Nothing was changed by looking.
        EXPECT_EQ(attachment(), notes::searchAttachment(QStringLiteral("inv")));
    }
}

TEST_F(AttachNoteTest, AttachDetachAndRefreshChangeOnlyTheAttachmentInTheRecord)
{
    auto w = make();
    // With no attachment, the line shows text 206 after the label.
    EXPECT_EQ(w->attachmentLine()->text(), QStringLiteral("Message 205: Message 206"));

    // The chosen row, not the first.
    w->list()->setCurrentItem(w->list()->topLevelItem(1));
    // After sorting, row 1 is zeta, so this attaches the current item and not the first one.
    w->attachButton()->click();
    EXPECT_EQ(attachment(), QStringLiteral("zeta"));
    // Attaching rewrites only the attachment; the geometry packed in SetUp survives.
    EXPECT_EQ(notes::storedGeometry(record.FILENAME), QRect(10, 20, 300, 200));
    EXPECT_EQ(w->attachmentLine()->text(), QStringLiteral("Message 205: zeta"));

    w->detachButton()->click();
    EXPECT_EQ(attachment(), QString());
    EXPECT_EQ(w->attachmentLine()->text(), QStringLiteral("Message 205: Message 206"));

    // A long title is kept to 100 characters; Refresh finds it.
    desktop.windows.push_back({0x7004, QString(120, QLatin1Char('a')), true, 400, Host});
    // Refresh rereads the desktop. The 120-character title is kept as 100 characters and sorts
    // between "<i>Alpha</i>" and "zeta", because '<' sorts before 'a'. The selection goes back to
    // row 0.
    w->refreshButton()->click();
    ASSERT_EQ(w->list()->topLevelItemCount(), 3);
    EXPECT_TRUE(w->list()->topLevelItem(0)->isSelected());
    EXPECT_EQ(column(w->list(), 0)[1], QString(100, QLatin1Char('a')));
    w->list()->setCurrentItem(w->list()->topLevelItem(1));
    w->attachButton()->click();
    EXPECT_EQ(attachment(), QString(100, QLatin1Char('a')));

    // Nothing to attach: the attachment stays.
    desktop.windows.clear();
    // After Refresh the list is empty, so this click has no row to take.
    w->refreshButton()->click();
    w->attachButton()->click();
    EXPECT_EQ(attachment(), QString(100, QLatin1Char('a')));
}

TEST_F(AttachNoteTest, SearchTextIsRefusedBlankAndKeptForTheNextSearch)
{
    auto w = make();
    w->show();

    // Blank is refused; Cancel changes nothing.
    whenShown<SearchValueWindow>([](SearchValueWindow* s) {
        EXPECT_EQ(s->windowTitle(), QStringLiteral("Window Title Search (Sub Search)"));
        // The entry accepts at most 32 characters.
        EXPECT_EQ(s->entry()->maxLength(), 32);
        EXPECT_FALSE(s->okButton()->isEnabled());
        QTest::keyClicks(s->entry(), QStringLiteral("   "));
        EXPECT_FALSE(s->okButton()->isEnabled());
        // Return with only spaces in the entry leaves the search window open.
        QTest::keyClick(s->entry(), Qt::Key_Return);
        EXPECT_TRUE(s->isVisible()); // Enter does not get round the refusal
        QTest::keyClicks(s->entry(), QStringLiteral("x"));
        EXPECT_TRUE(s->okButton()->isEnabled());
        s->cancelButton()->click();
    });
    // The script queued above runs when the search window shows. The click returns only after that
    // window ends, so the checks below see its outcome.
    w->searchButton()->click();
    EXPECT_EQ(attachment(), QString());
    // Cancel also leaves the kept search text blank.
    EXPECT_EQ(search, QString());

    whenShown<SearchValueWindow>([](SearchValueWindow* s) {
        QTest::keyClicks(s->entry(), QStringLiteral("Invoice "));
        // The mark typed into the entry does not survive. The stored value is a single leading
        // mark, then "Invoice" with its trailing space trimmed.
        s->entry()->insert(QString(Mark));
        QTest::keyClick(s->entry(), Qt::Key_Return);
    });
    w->searchButton()->click();
    EXPECT_EQ(attachment(), QString(Mark) + QStringLiteral("Invoice"));
    EXPECT_EQ(w->attachmentLine()->text(), QStringLiteral("Message 205: *Invoice*"));

    // The next search starts with the last text; a listed window replaces it.
    whenShown<SearchValueWindow>([](SearchValueWindow* s) {
        // Checked with startsWith because the kept text is the entry as typed, trailing space and
        // mark included.
        EXPECT_TRUE(s->entry()->text().startsWith(QStringLiteral("Invoice ")));
        s->cancelButton()->click();
    });
    w->searchButton()->click();
    // Cancelling keeps the search attachment. Attaching the first listed row then replaces it.
    w->attachButton()->click();
    EXPECT_EQ(attachment(), QStringLiteral("<i>Alpha</i>"));
    EXPECT_EQ(w->attachmentLine()->text(), QStringLiteral("Message 205: <i>Alpha</i>"));
}

// The hand-over as the program fills it, on a real note window.
class AttachFromNoteTest : public AttachNoteTest
{
protected:
    // Note windows opened through openNoteWindow are not owned by the test, so every top-level
    // NoteWindow is deleted before the base fixture resets the state.
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<NoteWindow*>(w))
                delete w;
        AttachNoteTest::TearDown();
    }
    // Stores a note in the temporary directory and opens it. It then points the note's attach
    // service at the fake desktop, so the Attach command opens over the made-up windows.
    NoteWindow* openAttached()
    {
        const QString key = pinwell::testing::storeNote(dir.path(), "stored text", 1, 3);
        NoteWindow* w = pinwell::testing::openNoteWindow(key, QStringLiteral("0"));
        if (w)
            w->services().attach = [this](notes::NoteDocument& note, QWidget* parent) {
                notes::AttachNote(note, parent, &desktop);
            };
        return w;
    }
    // Reads the note from disk, not from the window, so a test can tell whether anything has been
    // written yet.
    std::optional<Sticky> stored(NoteWindow* w) const
    {
        return pinwell::testing::loadNote(dir.path(), w->noteKey());
    }
};

TEST_F(AttachFromNoteTest, ACloseDownEndsTheWindowThenSavesTheNoteWithItsAttachment)
{
    // Scripted dialogs stay installed for this test; its last line installs logging dialogs again.
    platform::testing::ScriptedDialogs::install();
    // The QPointer turns null when the note window is deleted, which is how the loop below sees it
    // go.
    QPointer<NoteWindow> w = openAttached();
    ASSERT_TRUE(w);
    const QString key = w->noteKey();
    const int id = w->windowId();
    whenShown<AttachNoteWindow>([id](AttachNoteWindow* a) {
        a->attachButton()->click(); // the first row
        // Posted while the attach window is still open; the note window must not close until the
        // attach window has ended.
        platform::WindowRegistry::instance().post(id, platform::Event::CloseDown);
    });
    w->runCommand(notes::NoteCommand::Attach);
    // Flushes deferred deletes and waits up to about 200 ms for the note window to disappear.
    for (int i = 0; i < 20 && w; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(10);
    }
    EXPECT_FALSE(w); // closed once the window had ended
    EXPECT_FALSE(AttachScan::instance().collecting);
    const auto rec = pinwell::testing::loadNote(dir.path(), key);
    ASSERT_TRUE(rec);
    // The first sorted row was "<i>Alpha</i>", and the close-down save wrote it to disk.
    EXPECT_EQ(notes::attachmentText(rec->FILENAME), QStringLiteral("<i>Alpha</i>"));
    platform::Dialogs::install(std::make_unique<platform::LoggingDialogs>());
}

TEST_F(AttachFromNoteTest, ThePeriodicSaveWaitsWhileTheWindowIsOpen)
{
    NoteWindow* w = openAttached();
    ASSERT_NE(w, nullptr);
    w->textBox()->setFocus();
    QTest::keyClicks(w->textBox(), QStringLiteral(" typed"));
    // Unsaved typing gives a periodic save something to write.
    ASSERT_TRUE(w->isDirty());
    QByteArray duringDialog;
    whenShown<AttachNoteWindow>([&](AttachNoteWindow* a) {
        // Past the save period with the window open.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 13000)
            QTest::qWait(100);
        // Read from disk before the close, to catch any write made while the attach window was
        // open.
        duringDialog = stored(w)->NOTETEXT;
        a->closeButton()->click();
    });
    w->runCommand(notes::NoteCommand::Attach);
    // Disk still has the old text and the window is still dirty, so the save was held off, not
    // dropped.
    EXPECT_EQ(duringDialog, QByteArray("stored text"));
    EXPECT_TRUE(w->isDirty());
    const QString key = w->noteKey();
    // Closing the window writes the held text.
    w->close(); // and then it is written
    const auto rec = pinwell::testing::loadNote(dir.path(), key);
    ASSERT_TRUE(rec);
    EXPECT_TRUE(rec->NOTETEXT.contains("typed"));
}

TEST_F(AttachFromNoteTest, TheSearchTextIsKeptPerNoteWindow)
{
    NoteWindow* first = openAttached();
    ASSERT_NE(first, nullptr);
    // Queues nested scripts. When the attach window shows, a search script is queued that records
    // the entry's starting text, types the new text and confirms; then the attach window is
    // closed.
    const auto searchThenClose = [](const QString& type, QString* seen) {
        whenShown<AttachNoteWindow>([type, seen](AttachNoteWindow* a) {
            whenShown<SearchValueWindow>([type, seen](SearchValueWindow* s) {
                *seen = s->entry()->text();
                s->entry()->setText(type);
                s->okButton()->click();
            });
            a->searchButton()->click();
            a->closeButton()->click();
        });
    };
    QString seen = QStringLiteral("unset");
    searchThenClose(QStringLiteral("report"), &seen);
    first->runCommand(notes::NoteCommand::Attach);
    // The first search in a note window starts blank.
    EXPECT_EQ(seen, QString());
    // The kept search text is written into this window's record as a search attachment.
    EXPECT_EQ(notes::attachmentText(first->record().FILENAME), QString(Mark) + "report");

    searchThenClose(QStringLiteral("ledger"), &seen);
    first->runCommand(notes::NoteCommand::Attach);
    EXPECT_EQ(seen, QStringLiteral("report")); // this window's last search

    // Another note window starts blank.
    const QString key = pinwell::testing::storeNote(dir.path(), "second", 2, 3);
    NoteWindow* second = pinwell::testing::openNoteWindow(key, QStringLiteral("0"));
    ASSERT_NE(second, nullptr);
    // Shares the same attach service, so only the note window differs. The blank start shows that
    // the kept text belongs to each note window.
    second->services().attach = first->services().attach;
    searchThenClose(QStringLiteral("other"), &seen);
    second->runCommand(notes::NoteCommand::Attach);
    EXPECT_EQ(seen, QString());
}
