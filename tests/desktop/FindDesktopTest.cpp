// Find on a real desktop: its hot key brings the window up ready for typing,
// Enter opens the notes holding the text, and a click on another program's
// window closes it without a search.
#include "DesktopHelpers.h"
#include "support/QtPrint.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::desktop;

namespace {

// Anchored at both ends, so only a window titled exactly "Find Notes" counts and not a note whose
// title merely holds those words.
const QString FindTitle = QStringLiteral("^Find Notes$");

// xdotool prints the id with a line break after it; trimming lets it compare equal to the ids
// visibleWindows returns.
QString activeWindow()
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
}

// Types through xdotool with a 20 ms pause between keys, on the session's display like every run
// call.
void type(const QString& text)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

// The line jotbox writes to standard error when it shows the note with that key; the tests search
// its output for it.
QString shown(const QString& key)
{
    return QStringLiteral("jotbox: note shown ") + key;
}

} // namespace

TEST(FindDesktopTest, TheHotKeyATextAndEnterOpenTheMatchingNotes)
{
    JotboxRun jotbox;
    // Shopping holds "Apples" in its text, Apple pie has "Apple" in its title, Pears has neither:
    // a search for "apple" must open the first two only, whatever the letter case.
    const QString apples = jotbox.addNote(QStringLiteral("Shopping"), "buy Apples today");
    const QString pie = jotbox.addNote(QStringLiteral("Apple pie"), "flour, butter");
    const QString pears = jotbox.addNote(QStringLiteral("Pears"), "nothing to see");
    ASSERT_TRUE(jotbox.start());
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: running"))) << jotbox.output();

    pressKeys(QStringLiteral("ctrl+alt+f"));
    ASSERT_TRUE(waitUntil([] { return visibleWindows(FindTitle).size() == 1; })) << jotbox.output();
    const QString find = visibleWindows(FindTitle).value(0);
    // Active at once: what is typed goes into its entry.
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == find; }))
        << "active: " << activeWindow() << ", find: " << find;
    type(QStringLiteral("apple"));
    pressKeys(QStringLiteral("Return"));

    EXPECT_TRUE(jotbox.waitForOutput(shown(apples))) << jotbox.output();
    EXPECT_TRUE(jotbox.waitForOutput(shown(pie))) << jotbox.output();
    EXPECT_TRUE(waitUntil([] { return visibleWindows(FindTitle).isEmpty(); }));
    // Half a second more, so that a late show of Pears would already be in the output when its
    // absence is checked.
    QThread::msleep(500);
    EXPECT_FALSE(jotbox.output().contains(shown(pears))) << jotbox.output();
    EXPECT_TRUE(jotbox.terminate());
}

TEST(FindDesktopTest, AClickOnAnotherWindowClosesFindWithoutASearch)
{
    JotboxRun jotbox;
    const QString note = jotbox.addNote(QStringLiteral("Needle"), "a needle in here");
    jotbox.setSetting(QStringLiteral("FindNote1"), QStringLiteral("needle"));
    jotbox.setSetting(QStringLiteral("FindNote2"), QStringLiteral("haystack"));
    ASSERT_TRUE(jotbox.start());
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: running"))) << jotbox.output();
    // The test's own X client supplies the other program's window that the click will land on.
    XClient other;
    const quint32 cover = other.showWindow(QStringLiteral("Another program"));
    ASSERT_TRUE(
        waitUntil([] { return !visibleWindows(QStringLiteral("^Another program$")).isEmpty(); }));
    // In a corner, where Find (in the middle) does not cover it.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowmove"), QStringLiteral("--sync"), QString::number(cover),
         QStringLiteral("0"), QStringLiteral("0")});

    pressKeys(QStringLiteral("ctrl+alt+f"));
    ASSERT_TRUE(waitUntil([] { return visibleWindows(FindTitle).size() == 1; })) << jotbox.output();
    const QString find = visibleWindows(FindTitle).value(0);
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == find; }));

    // Its own drop list is no other window: Find stays.
    pressKeys(QStringLiteral("alt+Down"));
    // Gives Find time to close if the drop list had counted as another window.
    QThread::msleep(400);
    EXPECT_EQ(visibleWindows(FindTitle), QStringList{find}) << "closed by its drop list";
    pressKeys(QStringLiteral("Escape"));
    QThread::msleep(300);
    ASSERT_EQ(visibleWindows(FindTitle), QStringList{find});

    // Read before the click only for the failure message.
    const QString geometry = run(QStringLiteral("xdotool"),
                                 {QStringLiteral("getwindowgeometry"), QString::number(cover)});
    // 20,20 is relative to the cover window, whose corner is now at the screen's origin.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(cover),
         QStringLiteral("20"), QStringLiteral("20"), QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitUntil([] { return visibleWindows(FindTitle).isEmpty(); }))
        << "the Find window stayed; cover: " << geometry;
    QThread::msleep(500);
    // Needle matches the stored text "needle", so its note being shown would mean a search ran.
    EXPECT_FALSE(jotbox.output().contains(shown(note))) << jotbox.output();
    EXPECT_TRUE(jotbox.isRunning());
    EXPECT_TRUE(jotbox.terminate());
    other.destroyWindow(cover);
}
