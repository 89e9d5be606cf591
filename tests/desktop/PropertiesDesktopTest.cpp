// The properties window from a real note: Ctrl+R opens it over the note with
// the title ready to type over, and Enter takes what was typed.
#include "DesktopHelpers.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::desktop;

TEST(PropertiesDesktopTest, CtrlROpensThePropertiesAndEnterRenamesTheNote)
{
    JotboxRun jotbox;
    const QString key = jotbox.addNote(QStringLiteral("Before"), "a note to rename");
    ASSERT_FALSE(key.isEmpty());
    ASSERT_TRUE(jotbox.start({key}));
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: note shown ") + key))
        << jotbox.output();
    // The anchored pattern matches only a window titled exactly "Before", and waiting for exactly
    // one rules out a duplicate window for the note.
    ASSERT_TRUE(waitUntil([] { return visibleWindows(QStringLiteral("^Before$")).size() == 1; }));
    const QString note = visibleWindows(QStringLiteral("^Before$")).value(0);
    // With --sync, xdotool returns only once the note is active, so the Ctrl+R below reaches the
    // note and not another window.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), note});

    pressKeys(QStringLiteral("ctrl+r"));
    ASSERT_TRUE(waitUntil([] {
        return !visibleWindows(QStringLiteral("^Note Properties$")).isEmpty();
    })) << jotbox.output();
    // Nothing is clicked first, so the text goes wherever the properties window puts its focus.
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                    QStringLiteral("20"), QStringLiteral("After")});
    pressKeys(QStringLiteral("Return"));
    EXPECT_TRUE(
        waitUntil([] { return visibleWindows(QStringLiteral("^Note Properties$")).isEmpty(); }));
    EXPECT_TRUE(waitUntil([] { return visibleWindows(QStringLiteral("^After$")).size() == 1; }))
        << jotbox.output();

    // The stored notes are read only after the program has ended, so the rename is checked in the
    // file as well as on screen.
    EXPECT_TRUE(jotbox.terminate());
    const std::vector<Sticky> notes = jotbox.notes();
    // Renaming must change the one note in place, not add a second.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].TITLEBAR, QStringLiteral("After"));
}
