// A due alarm on the real desktop: the note it belongs to is open but
// minimised, the user works in another program, and the alarm brings the note
// back: mapped, in front and with the keyboard.
#include "DesktopHelpers.h"
#include "core/NoteKey.h"
#include "core/Tables.h"
#include "notes/NotePlacement.h"
#include "platform/StdDate.h"
#include "support/QtPrint.h"

#include <QDate>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace pinwell;
using namespace pinwell::desktop;

namespace {

// A note whose alarm has been due since midnight today.
QString addDueNote(const QString& dataDirectory, const QString& title)
{
    QString key;
    std::thread([&] {
        StickyTable t(dataDirectory);
        if (t.open() != 0)
            return;
        t.rec.ENTRYPER = QStringLiteral("TST");
        t.rec.ENTRYDATE = 80000;
        t.rec.ENTRYTIME = 4242;
        t.rec.TITLEBAR = title;
        t.rec.NOTETEXT = "call back";
        t.rec.SUBJECT = QStringLiteral("Desk");
        t.rec.USECOLOR = 1;
        t.rec.WARNDATE = StdDate::fromQDate(QDate::currentDate());
        t.rec.WARNTIME = 1;
        t.rec.FILENAME = notes::packFileName(QRect(200, 150, 300, 200), QString());
        if (t.add() == 0)
            key = NoteKey(t.rec.ENTRYDATE, t.rec.ENTRYTIME, t.rec.ENTRYPER).toString();
        t.close();
    }).join();
    return key;
}

QString activeWindow()
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
}

bool isViewable(const QString& id)
{
    return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id})
        .contains(QLatin1String("Map State: IsViewable"));
}

} // namespace

TEST(NoteAlarmDesktopTest, ADueAlarmBringsBackAMinimisedNoteInFront)
{
    JotboxRun jotbox;
    const QString key = addDueNote(jotbox.dataDirectory(), QStringLiteral("Due today"));
    ASSERT_FALSE(key.isEmpty());
    ASSERT_TRUE(jotbox.start());
    ASSERT_TRUE(jotbox.waitForOutput(QStringLiteral("jotbox: running"))) << jotbox.output();

    // The first check of the alarms opens the note.
    const QString pattern = QStringLiteral("^Due today \\[Alarm ");
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(pattern).size() == 1; })) << jotbox.output();
    const QString note = visibleWindows(pattern).first();

    // The user minimises it and goes on working in another program.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowminimize"), QStringLiteral("--sync"), note});
    ASSERT_TRUE(waitUntil([&] { return !isViewable(note); }));
    XClient other;
    const quint32 work = other.showWindow(QStringLiteral("Other work"));
    ASSERT_NE(work, 0u);
    const QString workId = QString::number(work);
    ASSERT_TRUE(waitUntil([&] { return isViewable(workId); }));
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), workId});
    ASSERT_EQ(activeWindow(), workId);

    // The alarms are checked again once a minute, and at once after a note
    // has closed: open a new note and close it again (it is empty, so it is
    // thrown away), then go back to the other program.
    pressKeys(QStringLiteral("ctrl+alt+n"));
    const QString newNote = QStringLiteral("^New Note$");
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(newNote).size() == 1; })) << jotbox.output();
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                    visibleWindows(newNote).first()});
    pressKeys(QStringLiteral("ctrl+w"));
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(newNote).isEmpty(); })) << jotbox.output();

    // The alarm is still due: the minimised note comes back, in front, active.
    EXPECT_TRUE(waitUntil([&] { return isViewable(note) && activeWindow() == note; }, 70000))
        << "active: " << activeWindow().toStdString() << "\n"
        << jotbox.output().toStdString();
    other.destroyWindow(work);
    EXPECT_TRUE(jotbox.terminate());
}
