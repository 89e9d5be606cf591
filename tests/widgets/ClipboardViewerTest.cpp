// The clipboard log window offscreen, with the recorder hooked to the
// process's clipboard as the control window hooks it and the clock set: what
// its buttons do to the log, the clipboard and the notes, how it lays itself
// out, and the control window's alarms going on while it is open.
#include "cliplog/widgets/ClipboardViewer.h"

#include "ControlWindowFixture.h"
#include "cliplog/ClipboardState.h"
#include "cliplog/widgets/ClipboardListModel.h"
#include "control/HotKeySetting.h"
#include "core/NoteKey.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "platform/Clock.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/StoreError.h"
#include "platform/widgets/ClipboardWatch.h"
#include "platform/widgets/DialogUnits.h"
#include "support/QtPrint.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::cliplog;

namespace {

// A fixed date for the scoped clock, so logged dates and alarm checks do not depend on the real
// day.
const qint32 Today = StdDate::fromYmd(2026, 12, 13);

class ClipboardViewerTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ProgramState& state = ProgramState::instance();
    // The settings file lives in the temporary directory, so values such as the splitter offset
    // persist only within one test.
    std::unique_ptr<platform::SettingsStore> settings;
    std::unique_ptr<platform::ScopedClock> clock;
    std::unique_ptr<platform::ClipboardWatch> watch;
    // The note arguments passed to the viewer's open-note callback, in call order.
    std::vector<QString> opened;

    void SetUp() override
    {
        state.reset();
        state.DataDirectory = dir.path();
        state.EntryPer = QStringLiteral("TST");
        state.ClipboardFilterA = QStringLiteral("Websites");
        state.ClipboardFilterC = QStringLiteral("Chat & more");
        // Filter patterns by position. The favourites test finds only "Bob said (hi)" under the
        // tab captioned "Chat & more", which matches the "said (" pattern.
        state.ClipboardFilters = {QString(), QStringLiteral("www.|http"), QString(),
                                  QStringLiteral("said (")};
        for (int n = 1; n <= 300; ++n)
            state.Translations << QStringLiteral("Message %1").arg(n);
        settings = std::make_unique<platform::SettingsStore>(dir.filePath("settings.conf"));
        ClipboardState::instance() = ClipboardState{};
        clock = std::make_unique<platform::ScopedClock>(Today, StdTime::fromHms(9, 0));
        // Put on the clipboard before the hook joins; the first test expects this starting text
        // never to be logged.
        QGuiApplication::clipboard()->setText(QStringLiteral("on the clipboard at start"));
        // As the control window does: the hook joins, then hears every change.
        auto hook = clipboardRecorder();
        watch = std::make_unique<platform::ClipboardWatch>(hook);
        // Called once by hand, as on joining, so the recorder sees the starting clipboard before
        // any change.
        hook();
    }
    void TearDown() override
    {
        // Deletes any viewer still open. The Enter and double-click cases release ownership and
        // leave the window to delete itself.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ClipboardViewer*>(w))
                delete w;
        watch.reset();
        clock.reset();
        ClipboardState::instance() = ClipboardState{};
        state.reset();
    }

    // Advances the fake clock one second before each copy, so entries get distinct times and list
    // newest first. It then lets the watch deliver the change.
    void copy(const QString& text)
    {
        platform::Clock::advance(1000);
        QGuiApplication::clipboard()->setText(text);
        QCoreApplication::processEvents();
    }
    std::unique_ptr<ClipboardViewer> open()
    {
        // The callback records each note argument instead of opening a note.
        auto w = std::make_unique<ClipboardViewer>(
            [this](NoteMode, const NoteArgument& a) { opened.push_back(a.toString()); }, *settings);
        w->show();
        QCoreApplication::processEvents();
        return w;
    }
    // Returns each model row's sortField; for these entries that is the copied text.
    static QStringList rows(ClipboardViewer& w)
    {
        QStringList out;
        for (int r = 0; r < w.model()->rowCount(); ++r)
            out << w.model()->row(r)->sortField;
        return out;
    }
    static void choose(ClipboardViewer& w, int row)
    {
        w.list()->selectionModel()->setCurrentIndex(w.model()->index(row, 0),
                                                    QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    }
    // Counts every row in the log table on disk, for all users.
    int logged()
    {
        Sticky5Table t(dir.path());
        EXPECT_EQ(t.open(), store::NoError);
        qint64 n = 0;
        EXPECT_EQ(t.count(n), store::NoError);
        return int(n);
    }
};

// The log window opened by the running control window.
class ClipboardViewerBesideTheControlWindow : public pinwell::testing::ControlWindowFixture
{
protected:
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ClipboardViewer*>(w))
                delete w;
        ControlWindowFixture::TearDown();
        ClipboardState::instance() = ClipboardState{};
    }
    // Returns the first visible viewer, or null if none is showing.
    static ClipboardViewer* logWindow()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<ClipboardViewer*>(w); v && v->isVisible())
                return v;
        return nullptr;
    }
};

} // namespace

TEST_F(ClipboardViewerTest, APastedBackEntryIsNotLoggedAgainAndEnterOrADoubleClickCloses)
{
    copy(QStringLiteral("alpha"));
    copy(QStringLiteral("beta"));
    auto w = open();
    // The list is "beta", "alpha": newest first, with the starting text absent.
    EXPECT_EQ(rows(*w), (QStringList{"beta", "alpha"})); // the text at start is not logged
    choose(*w, 1);
    EXPECT_EQ(w->contents()->toPlainText(), QStringLiteral("alpha"));
    w->button("PASTE")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alpha"));
    // The count stays at 2, so putting "alpha" back on the clipboard was not logged as a new
    // entry.
    EXPECT_EQ(logged(), 2);
    w.reset();

    // Either way the entry chosen goes back on the clipboard and the window
    // closes a moment later.
    struct Way
    {
        const char* name;
        int row;
        const char* pasted;
        std::function<void(QTableView*, int)> act;
    };
    const Way ways[] = {
        {"Enter", 0, "beta", [](QTableView* list, int) { QTest::keyClick(list, Qt::Key_Return); }},
        {"double-click", 1, "alpha",
         [](QTableView* list, int row) {
             // The centre of the row's column-2 cell.
             const QPoint at = list->visualRect(list->model()->index(row, 2)).center();
             // A double click as the system sends it: a click, then the
             // second press.
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Released to the window, which deletes itself after the paste; the QPointer turns null at
        // that point.
        QPointer<ClipboardViewer> window(open().release());
        choose(*window, way.row);
        ASSERT_NE(QGuiApplication::clipboard()->text(), QString::fromLatin1(way.pasted));
        way.act(window->list(), way.row);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(way.pasted));
        // The window still exists right after the action; the close comes a moment later.
        EXPECT_TRUE(window);
        QTRY_VERIFY_WITH_TIMEOUT(!window, 2000);
        EXPECT_EQ(logged(), 2);
        // The viewer thread marker is cleared once the window has gone.
        EXPECT_EQ(state.ClipboardViewerThread, 0);
    }
}

TEST_F(ClipboardViewerTest, FavouritesAndNotesFromEntries)
{
    copy(QStringLiteral("keep me"));
    copy(QStringLiteral("Bob said (hi)"));
    auto w = open();
    choose(*w, 1);
    // Row 1 is "keep me", since the newest entry comes first.
    w->button("FAVORITE")->click();
    // Tab 6 shows only favourites; tab 5 shows only entries matching its filter.
    w->tabs()->setCurrentIndex(6);
    EXPECT_EQ(rows(*w), QStringList{"keep me"});
    w->tabs()->setCurrentIndex(5);
    EXPECT_EQ(rows(*w), QStringList{"Bob said (hi)"});

    choose(*w, 0);
    w->button("TONOTE")->click();
    // Two clicks give two open calls, yet the subjects table ends up with a single row.
    w->button("TONOTE")->click();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(state.NotesChanged, 1);
    StickyTable notes(dir.path());
    ASSERT_EQ(notes.open(), store::NoError);
    // The argument parses as a note key, whose user, date and time fields locate the stored note.
    const auto key = NoteKey::parse(opened[0]);
    ASSERT_TRUE(key.has_value());
    notes.rec.ENTRYPER = key->per();
    notes.rec.ENTRYDATE = key->date();
    notes.rec.ENTRYTIME = key->time();
    ASSERT_EQ(notes.get(Sticky::ENTRY_KEY), store::NoError);
    EXPECT_EQ(notes.rec.NOTETEXT, QByteArray("Bob said (hi)"));
    // The new note's subject is text 250.
    EXPECT_EQ(notes.rec.SUBJECT, QStringLiteral("Message 250"));
    Sticky2Table subjects(dir.path());
    ASSERT_EQ(subjects.open(), store::NoError);
    qint64 count = 0;
    ASSERT_EQ(subjects.count(count), store::NoError);
    EXPECT_EQ(count, 1);
}

TEST_F(ClipboardViewerTest, DeleteAfterARefreshRemovesTheChosenEntry)
{
    copy(QStringLiteral("one"));
    copy(QStringLiteral("two"));
    auto w = open();
    choose(*w, 1);                 // "one"
    copy(QStringLiteral("three")); // the recorder's refresh reloads the list
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(*w), (QStringList{"three", "two", "one"}));
    // The selection follows "one" through the reload, which moves it from row 1 to row 2.
    ASSERT_NE(w->selected(), nullptr);
    EXPECT_EQ(w->selected()->sortField, QStringLiteral("one"));
    w->button("DELETE")->click();
    EXPECT_EQ(rows(*w), (QStringList{"three", "two"}));

    // Empty removes every user's entries, favourites too; logging goes on.
    {
        Sticky5Table t(dir.path());
        ASSERT_EQ(t.open(), store::NoError);
        // Another user's favourite entry, to show that Empty is limited neither to this user nor
        // to non-favourites.
        t.rec.LOGUSER = QStringLiteral("ABC");
        t.rec.LOGDATE = Today;
        t.rec.LOGTIME = 5;
        t.rec.FAVORITE = 1;
        t.rec.SORTFIELD = QStringLiteral("theirs");
        ASSERT_EQ(t.add(), store::NoError);
    }
    w->button("EMPTY")->click();
    EXPECT_EQ(logged(), 0);
    EXPECT_TRUE(rows(*w).isEmpty());
    // After Empty, the recorder still logs new copies.
    copy(QStringLiteral("four"));
    EXPECT_EQ(rows(*w), QStringList{"four"});
}

TEST_F(ClipboardViewerTest, TheWebsiteButtonWorksOnlyForAnAddressAlone)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/x", true},         {"www.x.org", true},
        {"https://example.org and more", false}, {"https://example.org\nsecond line", false},
        {"file:///etc/passwd", false},           {"notes/http.desktop", false},
    };
    // Copied in order, so the last case is newest and sits at row 0; case i is therefore at row
    // n-1-i. For example, with n = 6, case 0 is at row 5.
    for (const auto& [text, enabled] : cases)
        copy(QString::fromUtf8(text));
    auto w = open();
    const int n = int(std::size(cases));
    for (int i = 0; i < n; ++i) {
        choose(*w, n - 1 - i); // newest first
        EXPECT_EQ(w->button("GO")->isEnabled(), cases[i].second) << cases[i].first;
    }
}

TEST_F(ClipboardViewerTest, CaptionsDetailsAndTheSplitterAreKept)
{
    // A large negative offset stored before opening; the window limits it so the list keeps at
    // least 75 dialog units.
    settings::writeNumber(*settings, Setting::ClipboardAdjust, -1000);
    copy(QStringLiteral("text"));
    auto w = open();
    w->resize(600, 400);
    QCoreApplication::processEvents();
    // A blank caption hides its tab; "&" in a user's caption is shown.
    EXPECT_TRUE(w->tabs()->isTabVisible(3));
    EXPECT_FALSE(w->tabs()->isTabVisible(4));
    EXPECT_EQ(w->tabs()->tabText(5), QStringLiteral("Chat && more"));
    // The stored offset cannot squeeze the list under 75 units.
    const platform::DialogUnits du(w->font());
    EXPECT_GE(w->splitter()->sizes().value(0), du.y(75) - 1);

    w->button("HIDEDETAILS")->click();
    EXPECT_FALSE(w->contents()->isVisible());
    w->button("HIDEDETAILS")->click();
    EXPECT_TRUE(w->contents()->isVisible());
    w->splitter()->setSizes({300, 60});
    // The offset after setSizes; closing the window writes it to ClipboardAdjust.
    const int offset = w->splitterOffset();
    EXPECT_LE(offset, 0);
    w->close();
    EXPECT_EQ(settings::readInt(*settings, Setting::ClipboardAdjust), offset);
}

TEST_F(ClipboardViewerBesideTheControlWindow, AnAlarmFiresWhileTheLogWindowIsOpen)
{
    // The alarm is due at 10:01, and the clock starts 40 seconds earlier.
    const QString key = addNote({.warnDate = Today, .warnTime = hm(10, 1)});
    setClock(Today, hm(10, 0, 20));
    start();
    // Waits until the control window has planned its next minute check for today.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->commands().nextMinuteDate() == platform::Clock::today(); }, 2000));
    deliver();
    EXPECT_TRUE(noteWindows().empty()); // due at 10:01

    // Opened by its hot key, the log window leaves the control window's
    // timer running.
    keys->press(control::ClipboardHotKeyNumber);
    deliver();
    QPointer<ClipboardViewer> log(logWindow());
    ASSERT_TRUE(log);
    EXPECT_NE(state.ClipboardViewerThread, 0);
    // The minute-check timer is still scheduled while the log window is open.
    EXPECT_GE(window->msecsToMinuteCheck(), 0);

    setClock(Today, hm(10, 1));
    // With the clock now at 10:01, clockMoved lets the control window check at once. The alarm
    // note then opens in AlarmDue mode while the log stays visible.
    window->clockMoved();
    ASSERT_TRUE(QTest::qWaitFor([&] { return openKeys() == QStringList{key}; }, 5000));
    ASSERT_NE(noteWindow(key), nullptr);
    EXPECT_EQ(noteWindow(key)->mode(), NoteMode::AlarmDue);
    EXPECT_TRUE(log && log->isVisible());
    // The next check is planned for 10:02.
    EXPECT_EQ(window->commands().nextMinuteTime(), hm(10, 2));
}
