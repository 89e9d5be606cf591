// The Find window: what its first opening shows, what Find writes to the
// history, Clear List, what it returns, and closing when another window
// takes the focus (but not when its own drop list opens).
#include "manage/widgets/FindWindow.h"

#include "core/ProgramState.h"
#include "platform/settings/SettingsStore.h"
#include "support/QtPrint.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::manage;

namespace {

// Each test gets its own settings store in a fresh temporary directory, so the FindNote history
// never reaches a real store. The process-wide ProgramState is reset before and after each test.
class FindWindowTest : public ::testing::Test
{
protected:
    // Declared before settings on purpose: members are built in declaration order, and settings
    // needs dir.path() while it is being constructed.
    QTemporaryDir dir;
    platform::SettingsStore settings{QDir(dir.path()).filePath(QStringLiteral("Pinwell.conf"))};
    // A reference to the single program-wide state. FindWhat and MatchCase written by one window
    // stay there for the next window, which is why SetUp and TearDown reset it.
    ProgramState& state = ProgramState::instance();

    void SetUp() override
    {
        state.reset();
        // Fills the language table with placeholders so that any text the window takes from it
        // shows its position: entry n reads "Message n", so a title of "Message 50" came from the
        // 50th entry.
        for (int n = 1; n <= 294; ++n)
            state.Translations << QStringLiteral("Message %1").arg(n);
    }
    void TearDown() override { state.reset(); }

    static QString name(int n) { return QStringLiteral("FindNote%1").arg(n); }
    // Writes values[0] to FindNote1, values[1] to FindNote2, and so on. A blank string is written
    // as a blank value, which is how the tests put gaps into the history. Keys past the end of the
    // list are left as they were.
    void seed(const QStringList& values)
    {
        for (int i = 0; i < values.size(); ++i)
            settings.write(QString(), name(i + 1), values[i]);
    }
    QString value(int n) const { return settings.read(QString(), name(n)); }
    static QStringList items(const FindWindow& w)
    {
        QStringList out;
        for (int i = 0; i < w.findEntry()->count(); ++i)
            out << w.findEntry()->itemText(i);
        return out;
    }
    // Runs the window as the control window does; `act` works on it once it
    // is up and active. Returns what the window returned.
    int run(const std::function<void(FindWindow&)>& act)
    {
        // Queued with a zero delay, so it runs only once runFindWindow has the window up and its
        // event loop turning. act is captured by reference, which holds because runFindWindow does
        // not return before this has run.
        QTimer::singleShot(0, [&] {
            FindWindow* w = nullptr;
            // If several are visible, the last visible FindWindow among the top-level widgets is
            // taken.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* f = qobject_cast<FindWindow*>(top); f && f->isVisible())
                    w = f;
            if (!w) {
                ADD_FAILURE() << "no Find window";
                return;
            }
            // The action must wait for activation: key clicks must reach an active window, and the
            // window closes when it loses activation, so acting earlier could race with it.
            EXPECT_TRUE(QTest::qWaitForWindowActive(w));
            // A window the action leaves open fails the test rather than hanging it.
            QTimer::singleShot(3000, w, [w] {
                ADD_FAILURE() << "the Find window was still open";
                w->done(QDialog::Rejected);
            });
            act(*w);
        });
        // Blocks until the window is closed and passes back its result, which is 1 or 0 in the
        // tests below.
        return runFindWindow(settings);
    }
};

TEST_F(FindWindowTest, TheFirstOpeningShowsTheLastSearchAndTheHistory)
{
    // The blank second value shows that gaps are skipped: the list ends up with three entries, not
    // four.
    seed({QStringLiteral("beta"), QString(), QStringLiteral("alpha"), QStringLiteral("gamma")});
    {
        FindWindow w(settings);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Message 50"));
        EXPECT_EQ(w.findEntry()->currentText(), QStringLiteral("beta"));
        // Opening with an empty FindWhat copies the first history value into FindWhat as well as
        // into the entry.
        EXPECT_EQ(state.FindWhat, QStringLiteral("beta"));
        EXPECT_EQ(items(w), (QStringList{QStringLiteral("beta"), QStringLiteral("alpha"),
                                         QStringLiteral("gamma")}));
        EXPECT_EQ(w.findEntry()->lineEdit()->maxLength(), 35);
    }
    // The first value may be blank: the first text read stands in for it.
    settings.write(QString(), name(1), QString());
    // An empty FindWhat makes the next window behave as a first opening again.
    state.FindWhat.clear();
    {
        FindWindow w(settings);
        // FindNote1 and FindNote2 are both blank now, so "alpha", the first text read, is shown.
        EXPECT_EQ(w.findEntry()->currentText(), QStringLiteral("alpha"));
    }
    // Later in the run the text typed last stays, whatever the history says.
    state.FindWhat = QStringLiteral("typed before");
    FindWindow w(settings);
    EXPECT_EQ(w.findEntry()->currentText(), QStringLiteral("typed before"));
}

TEST_F(FindWindowTest, TheEntryAndCheckBoxEditTheProgramWideValues)
{
    FindWindow w(settings);
    // Forty characters are offered and the entry keeps 35. FindWhat follows the edit at once,
    // without Find being pressed.
    w.findEntry()->setEditText(QString(40, QLatin1Char('x')));
    EXPECT_EQ(state.FindWhat, QString(35, QLatin1Char('x')));
    EXPECT_EQ(state.MatchCase, 0);
    w.matchCaseBox()->setChecked(true);
    EXPECT_EQ(state.MatchCase, 1);
    w.matchCaseBox()->setChecked(false);
    EXPECT_EQ(state.MatchCase, 0);
}

TEST_F(FindWindowTest, FindWritesTheHistory)
{
    struct Case
    {
        const char* name;
        QStringList before;
        QString text;
        QStringList after; // values 1..4
    };
    // Traced: with "pear", "apple", "fig" and "fig" typed, the text goes to FindNote1 and "pear"
    // takes the slot "fig" came from, so no value appears twice. Against "Pear", the text "pear"
    // is a different value because the match is case-sensitive, so "Pear" moves to FindNote3. A
    // blank text only blanks FindNote1, and "pear" is dropped.
    const Case cases[] = {
        {"a blank text: a blank first value, the rest untouched",
         {"pear", "apple", "fig"},
         QString(),
         {"", "apple", "fig", ""}},
        {"a case twin is kept",
         {"Pear", "apple"},
         QStringLiteral("pear"),
         {"pear", "apple", "Pear", ""}},
        {"the text is not written twice",
         {"pear", "apple", "fig"},
         QStringLiteral("fig"),
         {"fig", "apple", "pear", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One store serves every case, so the history keys left by the previous case are removed
        // first.
        for (int n = 1; n <= 16; ++n)
            settings.remove(QString(), name(n));
        seed(c.before);
        // Cleared so that each window opens as a first opening; the typed text then replaces what
        // the entry shows.
        state.FindWhat.clear();
        FindWindow w(settings);
        w.findEntry()->setEditText(c.text);
        w.pressFind();
        // Find counts as found even for a blank text.
        EXPECT_TRUE(w.found());
        EXPECT_EQ(state.FindWhat, c.text);
        EXPECT_EQ((QStringList{value(1), value(2), value(3), value(4)}), c.after);
    }
}

TEST_F(FindWindowTest, ClearListRemovesEveryValueAndKeepsTheWindowOpen)
{
    seed({QStringLiteral("a"), QStringLiteral("b"), QString(), QStringLiteral("d")});
    // A value at FindNote16, far past the seeded ones, shows that Clear List removes every key up
    // to 16 and not just the run of filled ones.
    settings.write(QString(), name(16), QStringLiteral("left by an old version"));
    const int result = run([&](FindWindow& w) {
        w.clearListButton()->click();
        // Lets queued events, such as the focus moving back to the entry, be handled before the
        // checks.
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.findEntry()->count(), 0);
        EXPECT_EQ(w.findEntry()->currentText(), QString());
        EXPECT_EQ(state.FindWhat, QString());
        EXPECT_TRUE(w.findEntry()->lineEdit()->hasFocus());
        for (int n = 1; n <= 16; ++n)
            EXPECT_EQ(value(n), QString()) << n;
        w.cancelButton()->click();
    });
    // Clear List does not count as Find: Cancel after it still gives 0.
    EXPECT_EQ(result, 0);
}

TEST_F(FindWindowTest, ItReturnsOneOnlyWhenFindWasPressed)
{
    struct Case
    {
        const char* name;
        std::function<void(FindWindow&)> act;
        int result;
    };
    const Case cases[] = {
        {"Find", [](FindWindow& w) { w.findButton()->click(); }, 1},
        {"Enter in the entry",
         [](FindWindow& w) { QTest::keyClick(w.findEntry()->lineEdit(), Qt::Key_Return); }, 1},
        {"Cancel", [](FindWindow& w) { w.cancelButton()->click(); }, 0},
        {"Escape",
         [](FindWindow& w) { QTest::keyClick(w.findEntry()->lineEdit(), Qt::Key_Escape); }, 0},
        {"Clear List, then Cancel",
         [](FindWindow& w) {
             w.clearListButton()->click();
             w.cancelButton()->click();
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before every run because a Clear List case empties it; this way each case opens with
        // the same text.
        state.FindWhat = QStringLiteral("needle");
        EXPECT_EQ(run(c.act), c.result);
    }
}

TEST_F(FindWindowTest, AnotherWindowTakingTheFocusClosesItItsDropListDoesNot)
{
    seed({QStringLiteral("one"), QStringLiteral("two")});
    // A plain top-level widget that takes activation away from the Find window at the end of the
    // action.
    QWidget other;
    other.resize(100, 100);
    const int result = run([&](FindWindow& w) {
        w.findEntry()->showPopup();
        // Gives the popup time to show, and gives any activation change it causes time to be
        // handled, before checking that the window is still open.
        QTest::qWait(50);
        EXPECT_TRUE(w.isVisible()) << "closed by its own drop list";
        // Escape closes the drop list, not the window.
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        // The key goes to the popup's focus widget when it has one, and to the popup itself
        // otherwise.
        QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
        QTest::qWait(20);
        EXPECT_FALSE(w.findEntry()->view()->isVisible());
        EXPECT_TRUE(w.isVisible());
        other.show();
        // Losing activation to another window closes the Find window with 0, the Cancel result. If
        // the window stayed open, the three-second timer in run would fail the test.
        other.activateWindow();
    });
    EXPECT_EQ(result, 0);
}

} // namespace
