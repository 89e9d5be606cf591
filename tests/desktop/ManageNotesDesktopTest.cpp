// Manage notes on a real desktop: its hot key opens one window however often
// it is pressed, the keyboard is in the list, and Enter there opens the note.
#include "DesktopHelpers.h"
#include "support/QtPrint.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::desktop;

namespace {

const QString ManageTitle = QStringLiteral("^Manage Notes - \\[All Notes\\]$");

int manageWindows()
{
    return int(visibleWindows(ManageTitle).size());
}

} // namespace

TEST(ManageNotesDesktopTest, TheHotKeyOpensOneWindowAndEnterOpensTheNote)
{
    JotboxRun jotbox;
    jotbox.setSetting(QStringLiteral("ManageNotes"), QStringLiteral("3"));
    jotbox.addNote(QStringLiteral("Shopping list"), "milk\r\nbread");
    ASSERT_TRUE(jotbox.start());
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: running"))) << jotbox.output();

    pressKeys(QStringLiteral("ctrl+alt+m"));
    ASSERT_TRUE(waitUntil([] { return manageWindows() == 1; })) << jotbox.output();
    pressKeys(QStringLiteral("ctrl+alt+m"));
    QThread::msleep(500);
    EXPECT_EQ(manageWindows(), 1);

    // The window has the keyboard, in its list, on the first note.
    const QString manage = visibleWindows(ManageTitle).value(0);
    ASSERT_TRUE(waitUntil([&] {
        return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed() ==
               manage;
    })) << jotbox.output();
    pressKeys(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil([] {
        return !visibleWindows(QStringLiteral("^Shopping list$")).isEmpty();
    })) << jotbox.output();

    EXPECT_TRUE(jotbox.terminate());
}
