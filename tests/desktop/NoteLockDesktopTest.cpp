// One note, one window, across processes: a second jotbox asked for a note
// that another one shows brings that window back (un-minimised, in front,
// active) and ends, without a window of its own.
#include "DesktopHelpers.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::desktop;

namespace {
const QString Title = QStringLiteral("^Shared note$");

QString activeWindow()
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
}
} // namespace

TEST(NoteLockDesktopTest, ASecondJotboxOnAnOpenNoteRaisesTheFirstsWindowAndEnds)
{
    JotboxRun first;
    const QString key = first.addNote(QStringLiteral("Shared note"), "one window only");
    ASSERT_FALSE(key.isEmpty());
    ASSERT_TRUE(first.start({key}));
    ASSERT_TRUE(first.waitForOutput(QStringLiteral("jotbox: note shown ") + key)) << first.output();
    ASSERT_TRUE(waitUntil([] { return visibleWindows(Title).size() == 1; }));
    const QString note = visibleWindows(Title).value(0);

    // Another program in front, and the note minimised.
    XClient other;
    const quint32 cover = other.showWindow(QStringLiteral("Another program"));
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(cover)});
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowminimize"), QStringLiteral("--sync"), note});
    ASSERT_TRUE(waitUntil([] { return visibleWindows(Title).isEmpty(); }));

    JotboxRun second(first);
    ASSERT_TRUE(second.start({key}));
    EXPECT_TRUE(second.waitForCleanExit(20000)) << second.output();
    EXPECT_FALSE(second.output().contains(QLatin1String("note shown"))) << second.output();

    EXPECT_TRUE(waitUntil([&] { return activeWindow() == note; }))
        << "active: " << activeWindow() << ", note: " << note;
    EXPECT_EQ(visibleWindows(Title), QStringList{note});
    EXPECT_TRUE(first.isRunning());

    // Once the first lets go, the note opens in the next process that asks.
    EXPECT_TRUE(first.terminate());
    JotboxRun third(first);
    ASSERT_TRUE(third.start({key}));
    EXPECT_TRUE(third.waitForOutput(QStringLiteral("jotbox: note shown ") + key)) << third.output();
    EXPECT_TRUE(third.terminate());
    other.destroyWindow(cover);
}

TEST(NoteLockDesktopTest, TheControlWindowOpeningANoteAnotherJotboxShowsRaisesThatWindow)
{
    JotboxRun single;
    // A note that opens when the program starts.
    const QString key = single.addNote(QStringLiteral("Shared note"), "opened at start", 2);
    ASSERT_FALSE(key.isEmpty());
    ASSERT_TRUE(single.start({key}));
    ASSERT_TRUE(single.waitForOutput(QStringLiteral("jotbox: note shown ") + key))
        << single.output();
    ASSERT_TRUE(waitUntil([] { return visibleWindows(Title).size() == 1; }));
    const QString note = visibleWindows(Title).value(0);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowminimize"), QStringLiteral("--sync"), note});
    ASSERT_TRUE(waitUntil([] { return visibleWindows(Title).isEmpty(); }));

    JotboxRun control(single);
    ASSERT_TRUE(control.start());
    ASSERT_TRUE(control.waitForOutput(QStringLiteral("jotbox: running"))) << control.output();
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == note; }, 15000))
        << "active: " << activeWindow() << ", note: " << note << "\n"
        << control.output();
    EXPECT_EQ(visibleWindows(Title), QStringList{note});
    EXPECT_FALSE(control.output().contains(QLatin1String("note shown"))) << control.output();
    EXPECT_TRUE(control.terminate());
    EXPECT_TRUE(single.terminate());
}
