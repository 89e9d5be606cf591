// The real jotbox on a desktop with a window manager and a tray host: its
// icon in the tray (and back after the tray host restarts), its hot keys
// pressed as a user presses them, a hot key another program holds, the tray
// menu's Exit, and a note that opens when the window it is attached to shows
// (by its title, or by a text the title holds) and, once the user closed it,
// only when that window shows again.
#include "DesktopHelpers.h"
#include "core/NoteFileName.h"
#include "support/QtPrint.h"

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::desktop;

namespace {

const QString NewNoteTitle = QStringLiteral("New Note");

int visibleNotes()
{
    return int(visibleWindows(QStringLiteral("^") + NewNoteTitle + QStringLiteral("$")).size());
}

QString activeWindow()
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
}

bool anyNoteContains(const JotboxRun& jotbox, const QByteArray& text)
{
    for (const Sticky& n : jotbox.notes())
        if (n.NOTETEXT.contains(text))
            return true;
    return false;
}

} // namespace

TEST(JotboxDesktopTest, TheTrayIconAppearsAndComesBackWhenTheTrayHostRestarts)
{
    JotboxRun jotbox;
    ASSERT_TRUE(jotbox.start());
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: running"))) << jotbox.output();
    EXPECT_TRUE(jotbox.output().contains(QLatin1String("jotbox: tray icon added")));
    ASSERT_TRUE(waitUntil([] { return trayIconGeometry().has_value(); }));
    EXPECT_GE(trayIconGeometry()->width(), 16);

    ASSERT_TRUE(restartTrayHost());
    EXPECT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: tray icon added again")))
        << jotbox.output();
    EXPECT_TRUE(waitUntil([] { return trayIconGeometry().has_value(); }));
    EXPECT_TRUE(jotbox.terminate());
}

TEST(JotboxDesktopTest, WithoutATrayHostItRunsAndTheIconComesWhenOneStarts)
{
    ASSERT_TRUE(stopTrayHost());
    // The tests after this one need the tray host, whatever happens here.
    struct TrayBack
    {
        bool started = false;
        ~TrayBack()
        {
            if (!started)
                startTrayHost();
        }
    } trayBack;
    JotboxRun jotbox;
    ASSERT_TRUE(jotbox.start());
    const bool running = jotbox.waitForOutput(QStringLiteral("jotbox: running"));
    const QString said = jotbox.output();
    EXPECT_TRUE(
        said.contains(QLatin1String("jotbox: no tray icon: NotifyIcon(Add) failed, API error 0")))
        << said.toStdString();
    if (running) {
        pressKeys(QStringLiteral("ctrl+alt+n")); // nothing else is amiss
        EXPECT_TRUE(waitUntil([] { return visibleNotes() == 1; })) << jotbox.output();
    }
    trayBack.started = true;
    ASSERT_TRUE(startTrayHost());
    EXPECT_TRUE(running);
    EXPECT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: tray icon added again")))
        << jotbox.output();
    EXPECT_TRUE(waitUntil([] { return trayIconGeometry().has_value(); }));
    EXPECT_TRUE(jotbox.terminate());
}

TEST(JotboxDesktopTest, HotKeysMakeHideAndShowNotes)
{
    JotboxRun jotbox;
    ASSERT_TRUE(jotbox.start());
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: running"))) << jotbox.output();
    EXPECT_FALSE(jotbox.output().contains(QLatin1String("Hotkey Error"))) << jotbox.output();

    pressKeys(QStringLiteral("ctrl+alt+n"));
    ASSERT_TRUE(waitUntil([] { return visibleNotes() == 1; })) << jotbox.output();
    pressKeys(QStringLiteral("ctrl+alt+n"));
    ASSERT_TRUE(waitUntil([] { return visibleNotes() == 2; })) << jotbox.output();

    pressKeys(QStringLiteral("ctrl+alt+h"));
    EXPECT_TRUE(waitUntil([] { return visibleNotes() == 0; }));
    pressKeys(QStringLiteral("ctrl+alt+u"));
    EXPECT_TRUE(waitUntil([] { return visibleNotes() == 2; }));
    EXPECT_TRUE(jotbox.terminate());
}

TEST(JotboxDesktopTest, TheNewNoteHotKeyGivesTheNewNoteTheKeyboard)
{
    JotboxRun jotbox;
    ASSERT_TRUE(jotbox.start());
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: running"))) << jotbox.output();
    // A note is on the desktop already: to the window manager the next one
    // is then one more window of a program the user is not working in.
    pressKeys(QStringLiteral("ctrl+alt+n"));
    ASSERT_TRUE(waitUntil([] { return visibleNotes() == 1; })) << jotbox.output();
    const QString first = visibleWindows(NewNoteTitle).value(0);

    // The user works in another program: it has the keyboard and, like any
    // toolkit, marks the time of each key press it gets, so the window
    // manager's focus stealing prevention guards it.
    XClient other;
    const quint32 work = other.showWindow(QStringLiteral("Typing elsewhere"));
    ASSERT_NE(work, 0u);
    other.watchKeys(work);
    const QString workId = QString::number(work);
    ASSERT_TRUE(
        waitUntil([&] { return !visibleWindows(QStringLiteral("^Typing elsewhere$")).isEmpty(); }));
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), workId});
    ASSERT_EQ(activeWindow(), workId);
    pressKeys(QStringLiteral("x"));
    ASSERT_TRUE(other.keyPressed(work));

    // Then presses the hot key and goes on typing: into the new note.
    pressKeys(QStringLiteral("ctrl+alt+n"));
    ASSERT_TRUE(waitUntil([] { return visibleNotes() == 2; })) << jotbox.output();
    QStringList notes = visibleWindows(NewNoteTitle);
    notes.removeAll(first);
    ASSERT_EQ(notes.size(), 1);
    const QString note = notes[0];
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == note; }))
        << "active: " << activeWindow().toStdString();
    while (other.keyPressed(work, 300)) {
    } // the hot key's Ctrl and Alt went there
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                    QStringLiteral("20"), QStringLiteral("straight in")});
    QThread::msleep(300);
    pressKeys(QStringLiteral("ctrl+w")); // closes the note, which keeps the text
    EXPECT_TRUE(waitUntil([&] { return anyNoteContains(jotbox, "straight in"); }))
        << jotbox.output();
    EXPECT_FALSE(other.keyPressed(work, 500)); // no typing went to the other program
    other.destroyWindow(work);
    EXPECT_TRUE(jotbox.terminate());
}

TEST(JotboxDesktopTest, ADoubleClickOnTheTrayIconActsOnceAndASingleClickNotAsOne)
{
    JotboxRun jotbox;
    ASSERT_TRUE(jotbox.start());
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: running"))) << jotbox.output();
    ASSERT_TRUE(waitUntil([] { return trayIconGeometry().has_value(); }));
    const QPoint icon = trayIconGeometry()->center();

    // A double click makes one new note (the tray reports the first press
    // as a click of its own, and that is not counted again).
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(icon.x()), QString::number(icon.y()),
         QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
         QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([] { return visibleNotes() >= 1; })) << jotbox.output();
    QThread::msleep(1500);
    EXPECT_EQ(visibleNotes(), 1);

    // A single click does nothing.
    click(icon, 1);
    QThread::msleep(1500);
    EXPECT_EQ(visibleNotes(), 1);
    EXPECT_TRUE(jotbox.terminate());
}

TEST(JotboxDesktopTest, AHotKeyAnotherProgramHoldsIsReportedAndTheOthersWork)
{
    XClient other;
    ASSERT_TRUE(other.grabCtrlAlt('O'));
    JotboxRun jotbox;
    ASSERT_TRUE(jotbox.start());
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: running"))) << jotbox.output();
    const QString said = jotbox.output();
    EXPECT_TRUE(said.contains(QLatin1String(
        "GeneralError: Hotkey Error | Unable to register Ctrl+Alt+O for Open Note Hook | "
        "Check to see if another instance of Pinwell is running.")))
        << said;
    EXPECT_EQ(said.count(QLatin1String("Hotkey Error")), 1);
    // The keys of the windows it has are its own.
    for (char key : {'M', 'F', 'P'})
        EXPECT_FALSE(other.grabCtrlAlt(key)) << key;

    pressKeys(QStringLiteral("ctrl+alt+n"));
    EXPECT_TRUE(waitUntil([] { return visibleNotes() == 1; })) << jotbox.output();
    EXPECT_TRUE(jotbox.terminate());
}

TEST(JotboxDesktopTest, ExitFromTheTrayMenuSavesEveryNoteAndEnds)
{
    JotboxRun jotbox;
    ASSERT_TRUE(jotbox.start());
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: running"))) << jotbox.output();
    pressKeys(QStringLiteral("ctrl+alt+n"));
    ASSERT_TRUE(waitUntil([] { return visibleNotes() == 1; })) << jotbox.output();
    const QString note = visibleWindows(NewNoteTitle).value(0);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), note});
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                    QStringLiteral("20"), QStringLiteral("typed on the desktop")});
    QThread::msleep(300);

    ASSERT_TRUE(waitUntil([] { return trayIconGeometry().has_value(); }));
    click(trayIconGeometry()->center(), 3);
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: tray menu shown"))) << jotbox.output();
    QThread::msleep(300);
    pressKeys(QStringLiteral("Up")); // the last item: Exit
    pressKeys(QStringLiteral("Return"));
    ASSERT_TRUE(jotbox.waitForCleanExit()) << jotbox.output();

    bool found = false;
    for (const Sticky& n : jotbox.notes())
        found = found || n.NOTETEXT.contains("typed on the desktop");
    EXPECT_TRUE(found);
}

TEST(JotboxDesktopTest, ANoteOpensWhenTheWindowItIsAttachedToIsShown)
{
    const struct
    {
        QString attachment;
        QString windowTitle;
    } cases[] = {
        // attached by the window's title
        {QStringLiteral("Quarterly report - Editor"), QStringLiteral("Quarterly report - Editor")},
        // attached by a text the title holds, in any letter case
        {notes::searchAttachment(QStringLiteral("quarterly")),
         QStringLiteral("The QUARTERLY figures - Sheet")},
    };
    for (const auto& c : cases) {
        JotboxRun jotbox;
        const QString key =
            jotbox.addNote(QStringLiteral("Attached"), "for the report", 0, c.attachment);
        ASSERT_FALSE(key.isEmpty());
        ASSERT_TRUE(jotbox.start());
        ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: running"))) << jotbox.output();
        QThread::msleep(2000);
        EXPECT_FALSE(jotbox.output().contains(QLatin1String("note shown"))) << c.windowTitle;

        const QString shown = QStringLiteral("jotbox: note shown ") + key;
        XClient other;
        quint32 id = other.showWindow(c.windowTitle);
        EXPECT_TRUE(jotbox.waitForOutput(shown, 10000)) << c.windowTitle << jotbox.output();

        // Closed by the user while that window stays: the note is dismissed,
        // and the scan (every second and a half) leaves it closed.
        const QString pattern = QStringLiteral("^Attached$");
        QStringList notes;
        ASSERT_TRUE(waitUntil([&] {
            notes = visibleWindows(pattern);
            return notes.size() == 1;
        })) << c.windowTitle;
        other.closeWindow(notes.first().toUInt());
        EXPECT_TRUE(waitUntil([&] { return visibleWindows(pattern).isEmpty(); }, 15000));
        QThread::msleep(4000);
        EXPECT_EQ(jotbox.output().count(shown), 1) << c.windowTitle << jotbox.output();

        // The window goes and comes back: the note opens again.
        other.destroyWindow(id);
        QThread::msleep(3500);
        id = other.showWindow(c.windowTitle);
        EXPECT_TRUE(waitUntil([&] { return jotbox.output().count(shown) == 2; }))
            << c.windowTitle << jotbox.output();
        other.destroyWindow(id);
        EXPECT_TRUE(jotbox.terminate());
    }
}

TEST(JotboxDesktopTest, AnotherProgramCopyingReachesTheClipboardLogButASelectionDoesNot)
{
    JotboxRun jotbox;
    jotbox.setSetting(QStringLiteral("NOHotKey"), QStringLiteral("1"));
    ASSERT_TRUE(jotbox.start());
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: running"))) << jotbox.output();
    // xclip stays as the owner of what it copied, in the foreground with
    // -quiet, until it is ended (by timeout at the latest).
    auto copy = [](QProcess& xclip, const char* selection, const char* text) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), sessionDisplay());
        xclip.setProcessEnvironment(env);
        xclip.start(QStringLiteral("timeout"),
                    {QStringLiteral("20"), QStringLiteral("xclip"), QStringLiteral("-quiet"),
                     QStringLiteral("-selection"), QString::fromLatin1(selection)});
        xclip.waitForStarted();
        xclip.write(text);
        xclip.waitForBytesWritten();
        xclip.closeWriteChannel();
        // Until it owns the selection, which then reads back as the text.
        EXPECT_TRUE(waitUntil([&] {
            return run(QStringLiteral("timeout"),
                       {QStringLiteral("2"), QStringLiteral("xclip"), QStringLiteral("-o"),
                        QStringLiteral("-selection"), QString::fromLatin1(selection)}) ==
                   QLatin1String(text);
        }));
    };
    QProcess primary, clipboard;
    copy(primary, "primary", "a mouse selection");
    EXPECT_FALSE(jotbox.waitForOutput(QStringLiteral("clipboard changed"), 1500));
    copy(clipboard, "clipboard", "copied text");
    EXPECT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: clipboard changed"), 5000))
        << jotbox.output();
    for (QProcess* p : {&primary, &clipboard}) {
        p->terminate();
        p->waitForFinished(5000);
    }
    EXPECT_TRUE(jotbox.terminate());
}
