// A protected note on the real desktop: its password prompt stands in the
// middle of the screen while the program goes on (another due alarm opens its
// note, the new-note hot key opens a note), and the right password then opens
// the protected note. Named on the command line, a refused note ends the run.
#include "DesktopHelpers.h"
#include "core/NoteKey.h"
#include "core/Tables.h"
#include "notes/NotePlacement.h"
#include "platform/StdDate.h"
#include "support/QtPrint.h"

#include <QDate>
#include <gtest/gtest.h>
#include <thread>

using namespace pinwell;
using namespace pinwell::desktop;

namespace {

// A note whose alarm has been due since midnight today.
QString addDueNote(const QString& dataDirectory, const QString& title, qint32 time,
                   const QString& password, const QRect& place)
{
    QString key;
    std::thread([&] {
        StickyTable t(dataDirectory);
        if (t.open() != 0)
            return;
        t.rec.ENTRYPER = QStringLiteral("TST");
        t.rec.ENTRYDATE = 80000;
        t.rec.ENTRYTIME = time;
        t.rec.TITLEBAR = title;
        t.rec.NOTETEXT = "due";
        t.rec.SUBJECT = QStringLiteral("Desk");
        t.rec.USECOLOR = 1;
        t.rec.STOREDID = password;
        t.rec.WARNDATE = StdDate::fromQDate(QDate::currentDate());
        t.rec.WARNTIME = 1;
        t.rec.FILENAME = notes::packFileName(place, QString());
        if (t.add() == 0)
            key = NoteKey(t.rec.ENTRYDATE, t.rec.ENTRYTIME, t.rec.ENTRYPER).toString();
        t.close();
    }).join();
    return key;
}

QString xdotool(const QStringList& arguments)
{
    return run(QStringLiteral("xdotool"), arguments).trimmed();
}

// A window's place on the screen, frame left out.
QRect windowGeometry(const QString& id)
{
    QRect r;
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    for (QString line : info.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        const int value = line.section(QLatin1Char(':'), 1).trimmed().toInt();
        if (line.startsWith(QLatin1String("Absolute upper-left X:")))
            r.moveLeft(value);
        else if (line.startsWith(QLatin1String("Absolute upper-left Y:")))
            r.moveTop(value);
        else if (line.startsWith(QLatin1String("Width:")))
            r.setWidth(value);
        else if (line.startsWith(QLatin1String("Height:")))
            r.setHeight(value);
    }
    return r;
}

} // namespace

TEST(NotePasswordDesktopTest, WhileANoteAsksForItsPasswordAlarmsAndHotKeysActAtOnce)
{
    JotboxRun jotbox;
    // Both alarms are due at the first check; the protected note comes first.
    const QString locked = addDueNote(jotbox.dataDirectory(), QStringLiteral("Locked note"), 4242,
                                      QStringLiteral("pw"), QRect(60, 60, 300, 200));
    const QString plain = addDueNote(jotbox.dataDirectory(), QStringLiteral("Plain note"), 4243,
                                     QString(), QRect(700, 500, 300, 200));
    ASSERT_FALSE(locked.isEmpty());
    ASSERT_FALSE(plain.isEmpty());
    ASSERT_TRUE(jotbox.start());
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: password asked ") + locked))
        << jotbox.output();

    // The prompt is up, the note behind it is not, and the other alarm's
    // note opens without waiting for the answer.
    const QString prompt = QStringLiteral("^Pinwell - ");
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(prompt).size() == 1; })) << jotbox.output();
    EXPECT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: note shown ") + plain))
        << jotbox.output();
    EXPECT_TRUE(visibleWindows(QStringLiteral("^Locked note")).isEmpty());

    // In the middle of the screen (give or take the title bar and a panel),
    // not in the corner the note has not yet moved away from.
    const QString promptId = visibleWindows(prompt).first();
    const QStringList display = xdotool({QStringLiteral("getdisplaygeometry")}).split(' ');
    ASSERT_EQ(display.size(), 2);
    const QPoint middle(display[0].toInt() / 2, display[1].toInt() / 2);
    const QPoint off = windowGeometry(promptId).center() - middle;
    EXPECT_LE(std::abs(off.x()), 30) << ::testing::PrintToString(windowGeometry(promptId));
    EXPECT_LE(std::abs(off.y()), 40) << ::testing::PrintToString(windowGeometry(promptId));

    // The new-note hot key acts at once, and the prompt keeps no one else
    // from the keyboard.
    pressKeys(QStringLiteral("ctrl+alt+n"));
    ASSERT_TRUE(waitUntil([] { return visibleWindows(QStringLiteral("^New Note$")).size() == 1; }))
        << jotbox.output();
    const QString other = visibleWindows(QStringLiteral("^Plain note")).value(0);
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), other});
    EXPECT_TRUE(waitUntil([&] { return xdotool({QStringLiteral("getactivewindow")}) == other; }));

    // The password typed into the prompt opens the note.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), promptId});
    ASSERT_TRUE(
        waitUntil([&] { return xdotool({QStringLiteral("getactivewindow")}) == promptId; }));
    xdotool({QStringLiteral("type"), QStringLiteral("pw")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: note shown ") + locked))
        << jotbox.output() << "active window: " << xdotool({QStringLiteral("getactivewindow")})
        << ", prompt: " << promptId;
    EXPECT_TRUE(
        waitUntil([] { return visibleWindows(QStringLiteral("^Locked note")).size() == 1; }));
    EXPECT_TRUE(visibleWindows(prompt).isEmpty());
    EXPECT_TRUE(jotbox.terminate());
}

TEST(NotePasswordDesktopTest, ANoteNamedOnTheCommandLineEndsTheRunWhenItsPasswordIsRefused)
{
    JotboxRun jotbox;
    const QString locked = addDueNote(jotbox.dataDirectory(), QStringLiteral("Locked note"), 4242,
                                      QStringLiteral("pw"), QRect(60, 60, 300, 200));
    ASSERT_FALSE(locked.isEmpty());
    ASSERT_TRUE(jotbox.start({locked}));
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: password asked ") + locked))
        << jotbox.output();
    const QString prompt = QStringLiteral("^Pinwell - ");
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(prompt).size() == 1; })) << jotbox.output();
    const QString promptId = visibleWindows(prompt).first();
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), promptId});
    ASSERT_TRUE(
        waitUntil([&] { return xdotool({QStringLiteral("getactivewindow")}) == promptId; }));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(jotbox.waitForCleanExit()) << jotbox.output();
    EXPECT_FALSE(jotbox.output().contains(QLatin1String("note shown"))) << jotbox.output();
}
