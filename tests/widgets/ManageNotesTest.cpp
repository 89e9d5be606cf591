// The Manage notes window offscreen against a real notes file: the views and
// what they show, the search box, the buttons, the popup menu, and the one
// window that a second request brings forward.
#include "manage/widgets/ManageNotes.h"

#include "app/widgets/Subsystems.h"
#include "core/FormatPictures.h"
#include "core/NoteFileName.h"
#include "core/NoteKey.h"
#include "core/ProgramState.h"
#include "core/Tables.h"
#include "manage/widgets/GroupHeader.h"
#include "manage/widgets/ManageListModel.h"
#include "manage/widgets/ManageTreeModel.h"
#include "notes/NoteEvents.h"
#include "platform/Clock.h"
#include "platform/WindowRegistry.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ScriptedDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::manage;
using Kind = ManageTreeModel::Kind;
using Scripted = platform::testing::ScriptedDialogs;

namespace {

// The date handed to the scoped clock and stored as each note's entry and change date, so the age
// groupings count days back from it.
constexpr qint32 Today = 80000;

// A window that records the numbered events posted to it (an open note).
class EventSink : public QObject
{
public:
    // Codes of every NumberedEvent the sink received, in arrival order; the tests expect exactly
    // one Restack when the window brings an already open note forward instead of opening it again.
    std::vector<int> codes;
    // Registering on construction gives the sink an id that ProgramState::addOpenNote can point
    // at, so the window finds the sink as the open note's window; the destructor takes the id out
    // again.
    int id = platform::WindowRegistry::instance().add(this);
    ~EventSink() override { platform::WindowRegistry::instance().remove(id); }

protected:
    // Events of any other type are ignored, so only numbered events reach `codes`.
    void customEvent(QEvent* e) override
    {
        if (e->type() == platform::NumberedEvent::type())
            codes.push_back(static_cast<platform::NumberedEvent*>(e)->code());
    }
};

// Each test gets an empty temporary data directory, a fixed clock, the C locale for formatted
// pictures and scripted dialogs. Helpers write subjects and notes straight into the tables before
// the window exists; open, search and settle then drive the window and wait out its background
// loading.
class ManageNotesTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    platform::SettingsStore& settings = platform::SettingsStore::user();
    ProgramState& state = ProgramState::instance();
    platform::ScopedClock clock{Today, 3600001};
    ScopedPictureLocale locale{QLocale::c()};
    Scripted* dialogs = nullptr;
    // Arguments the window passed to services.openNote, one for each note it asked to open.
    std::vector<NoteArgument> opened;
    // A QPointer, so TearDown's delete is a no-op when the window has already gone.
    QPointer<ManageNotes> window;

    void SetUp() override
    {
        // ProgramState is a shared singleton, so it is reset before the test's own values go in.
        state.reset();
        state.DataDirectory = dir.path();
        state.EntryPer = QStringLiteral("TST");
        // Translation n sits at index n-1 as "Mn". An expected string such as "M72" therefore
        // names the message number the window used.
        for (int n = 1; n <= 300; ++n)
            state.Translations << QStringLiteral("M%1").arg(n);
        // Removing the search history (FindNote1 to FindNote16), the stored tab and the
        // hide-details choice keeps settings written by an earlier test from changing what this
        // one sees.
        for (int n = 1; n <= 16; ++n)
            settings.remove(QString(), QStringLiteral("FindNote%1").arg(n));
        settings.remove(QString(), QStringLiteral("ManageNotes"));
        settings.remove(QString(), QStringLiteral("ManageHideDetails"));
        dialogs = Scripted::install();
    }
    void TearDown() override
    {
        delete window.data();
        // Puts logging dialogs back so no scripted answers leak into the next test.
        platform::Dialogs::install(std::make_unique<platform::LoggingDialogs>());
        state.reset();
    }

    // Adds a subject row to Sticky2Table under the user `per`; passing a user other than "TST"
    // makes a subject that the window must leave out of the tree. A failing ASSERT here returns
    // from this helper only, but still marks the test as failed.
    void subject(const QString& name, const QString& per = QStringLiteral("TST"))
    {
        Sticky2Table t(dir.path());
        ASSERT_EQ(t.open(), 0);
        t.rec.ENTRYPER = per;
        t.rec.SUBJECT = name;
        ASSERT_EQ(t.add(), 0);
    }
    // A note of the user; returns its record number.
    qint64 note(const QString& subjectName, const QString& title, const QByteArray& text, int time,
                const std::function<void(Sticky&)>& more = {})
    {
        // `time` becomes ENTRYTIME. With Today and "TST" it forms the NoteKey that tests use to
        // mark a note as open, so each note in a test gets its own time. `more` runs after the
        // defaults, so it can override any of them, as the age test does with ENTRYDATE.
        StickyTable t(dir.path());
        EXPECT_EQ(t.open(), 0);
        t.rec.ENTRYPER = QStringLiteral("TST");
        t.rec.ENTRYDATE = Today;
        t.rec.ENTRYTIME = time;
        t.rec.CHANGEDATE = Today;
        t.rec.SUBJECT = subjectName;
        t.rec.TITLEBAR = title;
        t.rec.USECOLOR = 1;
        t.rec.NOTETEXT = text;
        if (more)
            more(t.rec);
        EXPECT_EQ(t.add(), 0);
        // Read right after add(), so it is the record number of the row just written.
        return t.handle().currentRecordNumber();
    }
    int noteCount()
    {
        // Counts records straight from the file, independent of anything the window's models hold.
        StickyTable t(dir.path());
        EXPECT_EQ(t.open(), 0);
        qint64 n = 0;
        EXPECT_EQ(t.count(n), 0);
        return int(n);
    }

    ManageNotes* open(int tab = 0)
    {
        // The window reads this setting to pick its starting view: in these tests 0 is the subject
        // tree, 1 an age tree, 2 the change tree and 3 the full list.
        settings.writeNumber(QString(), QStringLiteral("ManageNotes"), tab);
        ManageServices services;
        // Records the request instead of opening a note window.
        services.openNote = [this](NoteMode, const NoteArgument& a) { opened.push_back(a); };
        window = new ManageNotes(services, settings);
        window->show();
        // Waits for the first load, so every test starts from populated models.
        settle();
        return window;
    }
    void settle()
    {
        // Gives the load up to ten seconds. The QPointer makes the lambda false, rather than
        // crash, if the window is gone. The extra processEvents lets signals queued at the end of
        // loading reach the views.
        EXPECT_TRUE(QTest::qWaitFor([this] { return window && !window->isLoading(); }, 10000));
        QCoreApplication::processEvents();
    }
    void search(const QString& text)
    {
        window->searchBox()->setEditText(text);
        // Setting the text alone does not reload at once. After the wait, settle waits for the
        // reload the search started.
        QTest::qWait(400); // the pause after typing
        settle();
    }
    QTreeView* tree() { return window->subjectTree(); }
    // The texts of a tree's rows below `parent`.
    static QStringList texts(QTreeView* view, const QModelIndex& parent)
    {
        QStringList out;
        for (int r = 0; r < view->model()->rowCount(parent); ++r)
            out << view->model()->index(r, 0, parent).data().toString();
        return out;
    }
    QModelIndex subjectRow(const QString& name)
    {
        // Looks only at direct children of the root row, by display text. When no row matches, an
        // invalid index is returned, which tests use to show a subject is gone.
        const QModelIndex root = window->subjectModel()->rootIndex();
        for (int r = 0; r < window->subjectModel()->rowCount(root); ++r) {
            const QModelIndex i = window->subjectModel()->index(r, 0, root);
            if (i.data().toString() == name)
                return i;
        }
        return {};
    }
    QColor searchColour() const
    {
        // The search field's base colour is how the window shows whether the search matched
        // anything.
        return window->searchBox()->lineEdit()->palette().color(QPalette::Base);
    }
    // Runs `answer` on the pop-up menu that the next step opens.
    static void onNextPopup(std::function<void(QMenu*)> answer)
    {
        // A context menu runs its own event loop, so the answer has to come from a timer. It polls
        // every 10 ms, up to 200 times, and `poll` holds itself so each retry can schedule the
        // same function again.
        auto tries = std::make_shared<int>(0);
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [answer, tries, poll] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                answer(menu);
            } else if (++*tries < 200) {
                QTimer::singleShot(10, *poll);
            } else {
                ADD_FAILURE() << "no pop-up menu opened";
            }
        };
        // A zero timeout makes the first poll run once the following step enters the menu's event
        // loop.
        QTimer::singleShot(0, *poll);
    }
};

// Subjects of user TST appear sorted by name under one root row; "Theirs" belongs to OTH and is
// not listed. Only a subject that has notes passing the current search gets an expand box.
TEST_F(ManageNotesTest, SubjectTreeShowsSubjectsWithExpandBoxesOnlyWhereNotesPass)
{
    subject(QStringLiteral("Work"));
    subject(QStringLiteral("Empty"));
    subject(QStringLiteral("Theirs"), QStringLiteral("OTH"));
    note(QStringLiteral("Work"), QStringLiteral("Plan"), "first line\r\nsecond", 1);
    note(QStringLiteral("Work"), QStringLiteral("Budget"), "numbers", 2);
    open(0);

    EXPECT_EQ(window->windowTitle(), QStringLiteral("M72 - [M195]"));
    const QModelIndex root = window->subjectModel()->rootIndex();
    EXPECT_EQ(root.data().toString(), QStringLiteral("M79"));
    EXPECT_EQ(texts(tree(), root), (QStringList{QStringLiteral("Empty"), QStringLiteral("Work")}));
    EXPECT_FALSE(window->subjectModel()->hasChildren(subjectRow(QStringLiteral("Empty"))));
    EXPECT_TRUE(window->subjectModel()->hasChildren(subjectRow(QStringLiteral("Work"))));

    // A search that only the subject's notes fail takes the box away.
    search(QStringLiteral("nowhere"));
    EXPECT_FALSE(window->subjectModel()->hasChildren(subjectRow(QStringLiteral("Work"))));
    // A search that matches nothing turns the field this red; a matching one turns it white again.
    EXPECT_EQ(searchColour(), QColor(255, 128, 128));
    // Matches the note text "numbers", so the match ignores case. A note row shows its title with
    // the start of its text in parentheses.
    search(QStringLiteral("NUMBERS"));
    EXPECT_EQ(texts(tree(), subjectRow(QStringLiteral("Work"))),
              QStringList{QStringLiteral("Budget (numbers)")});
    EXPECT_EQ(searchColour(), QColor(Qt::white));
    // Clear empties the box and reloads with no filter, which brings Work's expand box back.
    window->clearButton()->click();
    settle();
    EXPECT_EQ(window->searchBox()->currentText(), QString());
    EXPECT_EQ(searchColour(), QColor(Qt::white));
    EXPECT_TRUE(window->subjectModel()->hasChildren(subjectRow(QStringLiteral("Work"))));
}

TEST_F(ManageNotesTest, ExpandedSubjectsSurviveRefreshAndCollapseDropsTheirRows)
{
    subject(QStringLiteral("Alpha"));
    subject(QStringLiteral("Beta"));
    note(QStringLiteral("Alpha"), QStringLiteral("A1"), "a", 1);
    note(QStringLiteral("Beta"), QStringLiteral("B1"), "b", 2);
    open(0);

    const QModelIndex alpha = subjectRow(QStringLiteral("Alpha"));
    tree()->setCurrentIndex(alpha);
    // Ctrl+Right expands the current subject. Its note rows arrive later, so the test waits up to
    // five seconds for the single child.
    QTest::keyClick(tree(), Qt::Key_Right, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->subjectModel()->rowCount(subjectRow(QStringLiteral("Alpha"))) == 1; },
        5000));
    EXPECT_EQ(texts(tree(), subjectRow(QStringLiteral("Alpha"))),
              QStringList{QStringLiteral("A1 (a)")});

    // A refresh rebuilds the model but re-expands Alpha and loads its row again; Beta, never
    // expanded, stays closed.
    window->refreshButton()->click();
    settle();
    EXPECT_TRUE(tree()->isExpanded(subjectRow(QStringLiteral("Alpha"))));
    EXPECT_EQ(window->subjectModel()->rowCount(subjectRow(QStringLiteral("Alpha"))), 1);
    EXPECT_FALSE(tree()->isExpanded(subjectRow(QStringLiteral("Beta"))));

    tree()->setCurrentIndex(subjectRow(QStringLiteral("Alpha")));
    // Ctrl+Left collapses Alpha and drops its child rows at once, without waiting for a load.
    QTest::keyClick(tree(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(window->subjectModel()->rowCount(subjectRow(QStringLiteral("Alpha"))), 0);
    window->refreshButton()->click();
    settle();
    EXPECT_FALSE(tree()->isExpanded(subjectRow(QStringLiteral("Alpha"))));

    // Expand all and contract all act on every subject, whether or not it was open before.
    window->expandButton()->click();
    settle();
    EXPECT_TRUE(tree()->isExpanded(subjectRow(QStringLiteral("Alpha"))));
    EXPECT_TRUE(tree()->isExpanded(subjectRow(QStringLiteral("Beta"))));
    window->contractButton()->click();
    settle();
    EXPECT_FALSE(tree()->isExpanded(subjectRow(QStringLiteral("Beta"))));
}

TEST_F(ManageNotesTest, AgeTreesGroupNotesByDays)
{
    // Each case dates one note `age` days before Today and names the group it must land in. The
    // future date (-1) joins today's group, and the six-day group's label is the number followed
    // by message 82.
    const struct
    {
        int age; // days before today; -1 a date after today
        QString group;
    } cases[] = {
        {0, QStringLiteral("M80")},  {1, QStringLiteral("M81")},  {6, QStringLiteral("6 M82")},
        {7, QStringLiteral("M83")},  {14, QStringLiteral("M84")}, {21, QStringLiteral("M85")},
        {-1, QStringLiteral("M80")},
    };
    int time = 1;
    for (const auto& c : cases)
        note(QString(), QStringLiteral("Age %1").arg(c.age), "x", time++,
             [&](Sticky& r) { r.ENTRYDATE = Today - c.age; });
    open(1);
    // Expanding everything loads the note rows under every age group, so the loop below can find
    // each note.
    window->expandButton()->click();
    settle();
    QTreeView* ages = window->ageTree();
    const QModelIndex root = window->ageModel()->rootIndex();
    for (const auto& c : cases) {
        bool found = false;
        for (int g = 0; g < window->ageModel()->rowCount(root); ++g) {
            const QModelIndex group = window->ageModel()->index(g, 0, root);
            // Scans every group for the note's row, "Age n (x)", and checks the label of the group
            // that holds it.
            if (texts(ages, group).contains(QStringLiteral("Age %1 (x)").arg(c.age))) {
                EXPECT_EQ(group.data().toString(), c.group) << c.age;
                found = true;
            }
        }
        EXPECT_TRUE(found) << c.age;
    }
    // Never changed: the oldest group on the change tree.
    window->tabs()->setCurrentIndex(2);
    settle();
    // The change tree's title names message 202 where the other views name their own message.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("M72 - [M202]"));
}

TEST_F(ManageNotesTest, ListSortsByTheClickedColumnAndPreviewsTheFirstTab)
{
    // Zebra has two tabs; the preview must show only the first tab's text.
    note(QStringLiteral("b"), QStringLiteral("Zebra"),
         "zebra text\xFC\xFBOne\xFDsecond tab\xFC\xFBTwo\xFD", 1);
    note(QStringLiteral("a"), QStringLiteral("Apple"), "apple text", 2);
    // A STOREDID makes the note locked: its preview is hidden and the lock image shown in its
    // place.
    note(QStringLiteral("c"), QStringLiteral("Locked"), "secret", 3,
         [](Sticky& r) { r.STOREDID = QStringLiteral("pw"); });
    // FILED set: the note is listed on tab 3's list but left out of tab 4's active list.
    note(QStringLiteral("d"), QStringLiteral("Filed"), "filed", 4, [](Sticky& r) { r.FILED = 1; });
    open(3);
    ManageListModel* m = window->listModel();
    ASSERT_EQ(m->rowCount(), 4);
    // Display texts of one column, top to bottom.
    auto column = [m](int c) {
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, c).data().toString();
        return out;
    };
    // Clicks just inside column 2's header section (the title), sorting the list by title in
    // ascending order.
    QTest::mouseClick(window->list()->header()->viewport(), Qt::LeftButton, {},
                      QPoint(window->list()->header()->sectionViewportPosition(2) + 5, 5));
    EXPECT_EQ(column(2), (QStringList{"Apple", "Filed", "Locked", "Zebra"}));

    // After the sort, row 3 is Zebra. Its record number is mapped back to a row through indexOf,
    // as a lookup after sorting must do.
    window->list()->setCurrentIndex(m->indexOf(m->row(m->index(3, 0))->recno));
    EXPECT_EQ(window->preview()->toPlainText(), QStringLiteral("zebra text"));
    // After the sort, row 2 is Locked.
    window->list()->setCurrentIndex(m->index(2, 0));
    EXPECT_TRUE(window->preview()->isHidden());
    EXPECT_FALSE(window->lockImage()->isHidden());

    // Hide details hides both the preview and the lock image, whatever row is current.
    window->hideDetailsBox()->setChecked(true);
    settle();
    EXPECT_TRUE(window->preview()->isHidden());
    EXPECT_TRUE(window->lockImage()->isHidden());

    // The active list leaves the filed note out.
    window->tabs()->setCurrentIndex(4);
    settle();
    EXPECT_FALSE(column(2).contains(QStringLiteral("Filed")));
    EXPECT_EQ(m->rowCount(), 3);
}

TEST_F(ManageNotesTest, OpeningANoteStartsItOrBringsItsWindowForward)
{
    note(QString(), QStringLiteral("One"), "one", 11);
    note(QString(), QStringLiteral("Two"), "two", 12);
    EventSink openWindow;
    // The sink stands in for Two's window: Two's key (Today, time 12, TST) is registered as open
    // under the sink's id.
    state.addOpenNote(NoteKey(Today, 12, QStringLiteral("TST")).toString(), openWindow.id);
    open(3);
    ManageListModel* m = window->listModel();
    // Return on each row. One is not open, so openNote is asked once, with time 11. Two is open,
    // so its window gets one Restack event instead.
    for (int r = 0; r < m->rowCount(); ++r) {
        window->list()->setCurrentIndex(m->index(r, 1));
        QTest::keyClick(window->list(), Qt::Key_Return);
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].key.time(), 11);
    EXPECT_EQ(openWindow.codes, std::vector<int>{notes::NoteEvent::Restack});
}

TEST_F(ManageNotesTest, DeleteAsksAndLeavesOpenNotesAlone)
{
    note(QString(), QStringLiteral("Keep"), "k", 21);
    note(QString(), QStringLiteral("Go"), "g", 22);
    note(QString(), QStringLiteral("Open"), "o", 23);
    EventSink openWindow;
    state.addOpenNote(NoteKey(Today, 23, QStringLiteral("TST")).toString(), openWindow.id);
    open(3);
    ManageListModel* m = window->listModel();
    // Makes current the row whose title column equals `title`; the current index is set in column
    // 1.
    auto select = [&](const QString& title) {
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 2).data().toString() == title)
                window->list()->setCurrentIndex(m->index(r, 1));
    };

    select(QStringLiteral("Keep"));
    // No to the question leaves all three notes in the file.
    dialogs->answerMessageBox(platform::Dialogs::No);
    window->deleteButton()->click();
    settle();
    EXPECT_EQ(noteCount(), 3);

    select(QStringLiteral("Go"));
    // Yes deletes Go from the file and removes its row from the list. The last question asked is
    // message 11.
    dialogs->answerMessageBox(platform::Dialogs::Yes);
    window->deleteButton()->click();
    settle();
    EXPECT_EQ(noteCount(), 2);
    EXPECT_EQ(m->rowCount(), 2);
    EXPECT_EQ(dialogs->calls().back().text, QStringLiteral("M11"));

    // Open has a window. Deleting it leaves the note in the file and sends that window a Restack;
    // no answer was queued for this step.
    select(QStringLiteral("Open"));
    window->deleteButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(noteCount(), 2);
    EXPECT_EQ(openWindow.codes, std::vector<int>{notes::NoteEvent::Restack});
    EXPECT_EQ(dialogs->unusedAnswers(), 0);
}

TEST_F(ManageNotesTest, AStaleRowWhoseRecordNowHoldsAnotherNoteChangesNothing)
{
    const qint64 first = note(QString(), QStringLiteral("First"), "1", 31);
    open(3);
    // Deleted and replaced elsewhere while the list shows it.
    {
        // Removes First by its entry key while the list still shows its row. Other is then added,
        // and the stale row's record is taken to hold Other now. Deleting through the stale row
        // must leave Other in the file.
        StickyTable t(dir.path());
        ASSERT_EQ(t.open(), 0);
        t.rec.ENTRYPER = QStringLiteral("TST");
        t.rec.ENTRYDATE = Today;
        t.rec.ENTRYTIME = 31;
        ASSERT_EQ(t.get(Sticky::ENTRY_KEY), 0);
        ASSERT_EQ(t.remove(), 0);
    }
    const qint64 other = note(QString(), QStringLiteral("Other"), "2", 32);
    (void)first;
    (void)other;
    // Row 0 is the stale row for First.
    window->list()->setCurrentIndex(window->listModel()->index(0, 1));
    dialogs->answerMessageBox(platform::Dialogs::Yes);
    window->deleteButton()->click();
    settle();
    // Other survives, and the reloaded list shows only Other.
    EXPECT_EQ(noteCount(), 1);
    EXPECT_EQ(window->listModel()->rowCount(), 1);
    EXPECT_EQ(window->listModel()->index(0, 2).data().toString(), QStringLiteral("Other"));
}

TEST_F(ManageNotesTest, PopupGreysCopyAndPrintForALockedNoteAndCopiesPlainText)
{
    // Two tabs, the second with trailing spaces. The copy joins the tabs' texts with a blank line
    // and drops the trailing spaces, which gives "line one\n\nsecond".
    note(QString(), QStringLiteral("Plain"),
         "line one\xFC\xFBTab\xFDsecond  \xFC\xFB"
         "B\xFD",
         41);
    note(QString(), QStringLiteral("Locked"), "secret", 42,
         [](Sticky& r) { r.STOREDID = QStringLiteral("pw"); });
    open(3);
    ManageListModel* m = window->listModel();
    QTreeView* list = window->list();
    // Opens the row's context menu at the centre of its cell. The queued poll inspects and answers
    // the menu before the emit returns.
    for (int r = 0; r < m->rowCount(); ++r) {
        const bool locked = m->row(m->index(r, 0))->locked;
        const QPoint at = list->visualRect(m->index(r, 1)).center();
        onNextPopup([locked](QMenu* menu) {
            QStringList names;
            std::vector<bool> enabled;
            for (QAction* a : menu->actions())
                if (!a->isSeparator()) {
                    names << a->text();
                    enabled.push_back(a->isEnabled());
                }
            // Four entries, named by message number. M25, the copy entry, is greyed for a locked
            // note, and M34 is greyed for both notes here.
            EXPECT_EQ(names, (QStringList{"M110", "M23", "M25", "M34"}));
            EXPECT_EQ(enabled, (std::vector<bool>{true, true, !locked, false}));
            // On the unlocked note, M25 is made active and Return triggers it; the locked note's
            // menu is closed with Escape, so only Plain reaches the clipboard.
            for (QAction* a : menu->actions())
                if (!locked && a->text() == QStringLiteral("M25"))
                    menu->setActiveAction(a);
            QTest::keyClick(menu, locked ? Qt::Key_Escape : Qt::Key_Return);
        });
        emit list->customContextMenuRequested(at);
    }
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("line one\n\nsecond"));
}

TEST_F(ManageNotesTest, ASecondRequestBringsTheOpenWindowForwardAndReloads)
{
    note(QString(), QStringLiteral("Before"), "b", 51);
    settings.writeNumber(QString(), QStringLiteral("ManageNotes"), 3);
    // As the tray menu and the hot key start it.
    app::controlServices().manageNotes();
    // The running window is found through the registry, under the id kept in
    // state.ManageNotesThread.
    window = qobject_cast<ManageNotes*>(
        platform::WindowRegistry::instance().find(state.ManageNotesThread));
    ASSERT_TRUE(window);
    settle();
    EXPECT_EQ(window->listModel()->rowCount(), 1);

    note(QString(), QStringLiteral("After"), "a", 52);
    // A second start while the window is open leaves one visible ManageNotes window, which has
    // reloaded and now lists both notes.
    ManageNotes::start({});
    QCoreApplication::processEvents();
    settle();
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows += qobject_cast<ManageNotes*>(w) && w->isVisible() ? 1 : 0;
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(window->listModel()->rowCount(), 2);

    window->hideDetailsBox()->setChecked(true);
    // Closing clears ManageNotesThread and saves the current tab and the hide-details choice to
    // settings.
    window->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(state.ManageNotesThread, 0);
    EXPECT_EQ(settings.readInt(QString(), QStringLiteral("ManageNotes")), 3);
    EXPECT_EQ(settings.readInt(QString(), QStringLiteral("ManageHideDetails")), 1);
}

TEST_F(ManageNotesTest, NewNoteGoesUnderTheSelectedSubject)
{
    subject(QStringLiteral("Home"));
    note(QStringLiteral("Home"), QStringLiteral("Chores"), "c", 61);
    open(0);
    tree()->setCurrentIndex(subjectRow(QStringLiteral("Home")));
    // With a subject current, New asks openNote for a blank note (key date 0) and leaves the
    // subject's name in FolderForNextNote.
    window->newButton()->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].key.date(), 0);
    EXPECT_EQ(state.FolderForNextNote, QStringLiteral("Home"));

    // On a list, the selected note's subject.
    state.FolderForNextNote.clear();
    window->tabs()->setCurrentIndex(3);
    settle();
    window->list()->setCurrentIndex(window->listModel()->index(0, 1));
    window->newButton()->click();
    EXPECT_EQ(state.FolderForNextNote, QStringLiteral("Home"));
}

TEST_F(ManageNotesTest, AcceptedSearchesBecomeTheHistory)
{
    note(QString(), QStringLiteral("T"), "alpha beta", 71);
    open(3);
    // Three accepted searches, with "beta" repeated. The history keeps the newest first without
    // duplicates: FindNote1 beta, FindNote2 alpha, and two entries in the box.
    for (const char* text : {"beta", "alpha", "beta"}) {
        window->searchBox()->setEditText(QString::fromLatin1(text));
        QTest::keyClick(window->searchBox()->lineEdit(), Qt::Key_Return);
        settle();
    }
    EXPECT_EQ(settings.read(QString(), QStringLiteral("FindNote1")), QStringLiteral("beta"));
    EXPECT_EQ(settings.read(QString(), QStringLiteral("FindNote2")), QStringLiteral("alpha"));
    EXPECT_EQ(window->searchBox()->count(), 2);
}

TEST_F(ManageNotesTest, ANewSubjectIsSelectedAfterTheFormAddsIt)
{
    subject(QStringLiteral("Home"));
    open(0);
    // With the root row current, New shows the GroupHeader form modally instead of opening a note.
    // The timer fills in and accepts the form from inside its event loop.
    tree()->setCurrentIndex(window->subjectModel()->rootIndex());
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<GroupHeader*>(QApplication::activeModalWidget());
        ASSERT_TRUE(form);
        form->subjectEntry()->setText(QStringLiteral("Travel"));
        form->okButton()->click();
    });
    window->newButton()->click();
    settle();
    // The added subject is listed in order and made current, and no note was opened.
    EXPECT_EQ(texts(tree(), window->subjectModel()->rootIndex()),
              (QStringList{QStringLiteral("Home"), QStringLiteral("Travel")}));
    EXPECT_EQ(tree()->currentIndex().data().toString(), QStringLiteral("Travel"));
    EXPECT_TRUE(opened.empty());
}

TEST_F(ManageNotesTest, DeletingASubjectWithNotesLeavesTheNotesOnTheOtherViews)
{
    subject(QStringLiteral("Old"));
    note(QStringLiteral("Old"), QStringLiteral("Kept"), "k", 81);
    open(0);
    tree()->setCurrentIndex(subjectRow(QStringLiteral("Old")));
    // Yes removes the subject from the tree. Its note stays in the file and still shows on the
    // list, with the old subject name in column 1.
    dialogs->answerMessageBox(platform::Dialogs::Yes);
    window->deleteButton()->click();
    settle();
    EXPECT_FALSE(subjectRow(QStringLiteral("Old")).isValid());
    EXPECT_EQ(noteCount(), 1);

    window->tabs()->setCurrentIndex(3);
    settle();
    ASSERT_EQ(window->listModel()->rowCount(), 1);
    EXPECT_EQ(window->listModel()->index(0, 1).data().toString(), QStringLiteral("Old"));
}

TEST_F(ManageNotesTest, TheListShowsWhatANoteIsAttachedToAsTheUserReadsIt)
{
    // FILENAME packs what the note is attached to. Column 5 shows a window-title attachment as it
    // was stored, and a search attachment between asterisks.
    note(QString(), QStringLiteral("By title"), "t", 91, [](Sticky& r) {
        r.FILENAME = notes::packFileName(std::nullopt, QStringLiteral("Inbox - Mail"));
    });
    note(QString(), QStringLiteral("By search"), "s", 92, [](Sticky& r) {
        r.FILENAME =
            notes::packFileName(std::nullopt, notes::searchAttachment(QStringLiteral("Invoice")));
    });
    open(3);
    QStringList attached;
    for (int r = 0; r < window->listModel()->rowCount(); ++r)
        attached << window->listModel()->index(r, 5).data().toString();
    // Sorted, because the list's row order is not what is being checked.
    attached.sort();
    EXPECT_EQ(attached, (QStringList{QStringLiteral("*Invoice*"), QStringLiteral("Inbox - Mail")}));
}

} // namespace
