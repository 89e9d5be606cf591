// A note's time slips on a real notes file, offscreen with the clock set:
// the list, its totals and sorting, the slip form's entries, stopwatch,
// rounding and writes, and both commands from a note window.
#include "NoteTestHelpers.h"
#include "WhenShown.h"
#include "core/FormatPictures.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "platform/Clock.h"
#include "platform/WindowRegistry.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ScriptedDialogs.h"
#include "platform/widgets/Pictures.h"
#include "support/QtPrint.h"
#include "timeslips/widgets/MainTimeSlip.h"
#include "timeslips/widgets/NewTimeSlip.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::timeslips;
using platform::testing::ScriptedDialogs;

using pinwell::testing::whenShown;

namespace {

// Day is both the fixed clock's date and the default LOGDATE of addSlip, so slips added without a
// date land on the clock's day.
constexpr qint32 Day = 79000; // a Friday
// Every added slip is logged at this time, and the form's time entry is expected to show it as
// "10:00".
const qint32 TenOClock = StdTime::fromHms(10, 0);

// Reads column c of each top-level row in display order, so comparisons see the list as currently
// sorted.
QStringList column(QTreeWidget* list, int c)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(c);
    return out;
}

// Each test gets a fresh data directory, reset program state, C-locale pictures, a fixed clock and
// scripted dialogs that record calls instead of showing them.
class TimeSlipsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ProgramState& state = ProgramState::instance();
    // The C locale makes pictures use a point as the decimal separator, which "10.00" and
    // "40.00000" below rely on.
    ScopedPictureLocale locale{QLocale::c()};
    std::unique_ptr<platform::ScopedClock> clock;
    // Kept to read the recorded dialog calls; TearDown installs logging dialogs in its place.
    ScriptedDialogs* dialogs = nullptr;
    // Only a key: slips point to it through ENTRYPER, ENTRYDATE and ENTRYTIME, and it is not
    // stored as a note.
    Sticky note;

    void SetUp() override
    {
        state.reset();
        state.DataDirectory = dir.path();
        state.EntryPer = QStringLiteral("TST");
        // Fills 300 placeholder texts "M1".."M300" so every index a window reads exists; the loop
        // below overwrites the ones the tests check.
        for (int n = 1; n <= 300; ++n)
            state.Translations << QStringLiteral("M%1").arg(n);
        const char* texts[][2] = {{"115", "Date"},    {"116", "Time"},   {"219", "Time &Slips"},
                                  {"220", "Comment"}, {"221", "Hours"},  {"222", "Rate"},
                                  {"223", "Start"},   {"224", "Stop"},   {"225", "New"},
                                  {"226", "Change"},  {"227", "Delete"}, {"228", "Total"},
                                  {"229", "Elapsed"}, {"236", "Friday"}, {"237", "Saturday"}};
        // Message numbers are one-based, so "115" (Date) is written to index 114.
        for (const auto& t : texts)
            state.Translations[QString::fromLatin1(t[0]).toInt() - 1] = QString::fromLatin1(t[1]);
        // The clock stays fixed at Day, ten o'clock until TearDown resets it; the stopwatch test
        // moves it explicitly.
        clock = std::make_unique<platform::ScopedClock>(Day, TenOClock);
        dialogs = ScriptedDialogs::install();
        // With no stored bill rate a new slip starts at 0.00000 and rateSetting() reads empty.
        settings::remove(platform::SettingsStore::user(), Setting::TimeSheetBillRate);
        note.ENTRYPER = QStringLiteral("TST");
        note.ENTRYDATE = 78000;
        note.ENTRYTIME = 5;
        // The trailing spaces are expected to be trimmed in the list window's title "Time &Slips -
        // [Client work]".
        note.TITLEBAR = QStringLiteral("Client work   ");
    }
    void TearDown() override
    {
        // Note windows opened by a test are deleted here so none carries over into the next test.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<NoteWindow*>(w))
                delete w;
        platform::Dialogs::install(std::make_unique<platform::LoggingDialogs>());
        clock.reset();
        state.reset();
    }

    // Writes one slip under the note's key fields; hours and rate are raw units, so 1000 shows as
    // "10.00" and 4000000 as "40.00000". A non-zero lastDate marks the stopwatch as started on
    // that date at ten o'clock; zero leaves LASTTIME at 0.
    void addSlip(const Sticky& of, const QString& comment, qint64 hours, qint64 rate,
                 qint32 date = Day, qint32 lastDate = 0)
    {
        Sticky3Table t(dir.path());
        ASSERT_EQ(t.open(), 0);
        t.rec.ENTRYPER = of.ENTRYPER;
        t.rec.ENTRYDATE = of.ENTRYDATE;
        t.rec.ENTRYTIME = of.ENTRYTIME;
        t.rec.SUBJECT = comment;
        t.rec.LOGDATE = date;
        t.rec.LOGTIME = TenOClock;
        t.rec.HOURS.units = hours;
        t.rec.RATE.units = rate;
        t.rec.LASTDATE = lastDate;
        t.rec.LASTTIME = lastDate ? TenOClock : 0;
        ASSERT_EQ(t.add(), 0);
    }
    // Returns the slips of one note: it positions on SUBJECTKEY from the note's key and reads
    // forward; it uses EXPECT because gtest's ASSERT needs a void function, and it returns empty
    // when positioning fails.
    std::vector<Sticky3> stored(const Sticky& of)
    {
        std::vector<Sticky3> out;
        Sticky3Table t(dir.path());
        EXPECT_EQ(t.open(), 0);
        t.rec.ENTRYPER = of.ENTRYPER;
        t.rec.ENTRYDATE = of.ENTRYDATE;
        t.rec.ENTRYTIME = of.ENTRYTIME;
        if (t.set(Sticky3::SUBJECTKEY) != 0)
            return out;
        // Reading stops at the first record whose date or time differs, so a following note's
        // slips are left out.
        while (t.next() == 0 && t.rec.ENTRYDATE == of.ENTRYDATE && t.rec.ENTRYTIME == of.ENTRYTIME)
            out.push_back(t.rec);
        return out;
    }
    // The default bill rate as text; empty when no slip has been inserted since SetUp.
    QString rateSetting()
    {
        return settings::readText(platform::SettingsStore::user(), Setting::TimeSheetBillRate);
    }
};

} // namespace

TEST_F(TimeSlipsTest, ListShowsTheNotesSlipsWithTotalsAndSortsNumbersAsNumbers)
{
    // The other note differs only in ENTRYTIME, so its slip sits next to this note's and must be
    // left out of the list.
    Sticky other = note;
    other.ENTRYTIME = 6;
    addSlip(note, QStringLiteral("beta"), 1000, 4000000);               // 10.00 at 40
    addSlip(other, QStringLiteral("not this note"), 500, 100000);       // another note's
    // Logged the day before and started on Day, this slip counts as running and carries the
    // history picture.
    addSlip(note, QStringLiteral("Alpha"), 900, 3333300, Day - 1, Day); // running
    addSlip(note, QStringLiteral("gamma"), 25, 0, StdDate::fromYmd(2026, 1, 2));

    MainTimeSlipWindow w(note, dir.path());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Time &Slips - [Client work]"));
    QTreeWidget* list = w.list();
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Date"));
    // Rows keep the file's order, not the alphabetical one.
    EXPECT_EQ(column(list, 1), (QStringList{"beta", "Alpha", "gamma"})); // the file's order
    EXPECT_EQ(column(list, 2), (QStringList{"10.00", "9.00", "0.25"}));
    EXPECT_EQ(column(list, 3), (QStringList{"40.00000", "33.33300", "0.00000"}));
    EXPECT_EQ(list->topLevelItem(1)->text(0), pictures::format(QStringLiteral("D017B"), Day - 1));
    // The history picture only on the running slip.
    EXPECT_TRUE(list->topLevelItem(0)->icon(0).isNull());
    // Equal cache keys mean the row uses the same icon that platform::picture hands out.
    EXPECT_EQ(list->topLevelItem(1)->icon(0).cacheKey(),
              platform::picture(QStringLiteral("~history.ico")).cacheKey());
    // 400.00 + 300.00 (9 x 33.333 = 299.997) + 0
    EXPECT_EQ(w.totals()->text(), QStringLiteral("Hours: 19.25      Total: 700.00"));

    // A first sort on a column ascends and a second one reverses it; numbers compare as numbers,
    // so "10.00" comes last, where text order would put it before "9.00".
    w.sortBy(2);
    EXPECT_EQ(column(list, 2), (QStringList{"0.25", "9.00", "10.00"}));
    w.sortBy(2);
    EXPECT_EQ(column(list, 2), (QStringList{"10.00", "9.00", "0.25"}));
    w.sortBy(3);
    EXPECT_EQ(column(list, 3), (QStringList{"0.00000", "33.33300", "40.00000"}));
    // Sorting by date puts Alpha (Day - 1) before beta (Day), with gamma expected last.
    w.sortBy(0);
    EXPECT_EQ(column(list, 1), (QStringList{"Alpha", "beta", "gamma"}));
    // Switching to a new column starts ascending again, whatever direction the previous column
    // had.
    w.sortBy(1);
    EXPECT_EQ(column(list, 1), (QStringList{"Alpha", "beta", "gamma"}));
    w.sortBy(1);
    EXPECT_EQ(column(list, 1), (QStringList{"gamma", "beta", "Alpha"}));
    // A refresh keeps the order chosen.
    ASSERT_TRUE(w.refresh());
    EXPECT_EQ(column(list, 1), (QStringList{"gamma", "beta", "Alpha"}));

    // A note without slips.
    Sticky empty = note;
    empty.ENTRYTIME = 7;
    // ENTRYTIME 7 has no slips, so the list is empty.
    MainTimeSlipWindow none(empty, dir.path());
    EXPECT_EQ(none.list()->topLevelItemCount(), 0);
    // The Total part is left out when the sum is zero, here 0.00 hours at no rate.
    EXPECT_EQ(none.totals()->text(), QStringLiteral("Hours: 0.00"));
}

TEST_F(TimeSlipsTest, AFailedReadKeepsTheListAndTheTotals)
{
    addSlip(note, QStringLiteral("kept"), 150, 4000000);
    MainTimeSlipWindow w(note, dir.path());
    ASSERT_EQ(w.totals()->text(), QStringLiteral("Hours: 1.50      Total: 60.00"));
    // The notes file is replaced by one that is not a data file.
    QFile junk(dir.filePath(QStringLiteral("junk")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    // ::rename is used because QFile::rename refuses to overwrite an existing file.
    ASSERT_EQ(::rename(QFile::encodeName(junk.fileName()).constData(),
                       QFile::encodeName(dir.filePath(QStringLiteral("JOTBOX.TPS"))).constData()),
              0);
    // refresh reports the failed read with false, and the list and totals are expected to keep
    // their earlier contents.
    EXPECT_FALSE(w.refresh());
    EXPECT_EQ(w.totals()->text(), QStringLiteral("Hours: 1.50      Total: 60.00"));
    EXPECT_EQ(column(w.list(), 1), QStringList{QStringLiteral("kept")});
    // The busy cursor set during the read is expected to be removed even on this failure path.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr); // the normal cursor is back
}

TEST_F(TimeSlipsTest, InsertChangeAndDeleteWriteTheFileAndRefreshListAndTotals)
{
    MainTimeSlipWindow w(note, dir.path());
    EXPECT_EQ(w.totals()->text(), QStringLiteral("Hours: 0.00"));

    // Insert: the note's key, today, now, and the rate becomes the default.
    whenShown<NewTimeSlipWindow>([](NewTimeSlipWindow* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("New Time Slips"));
        EXPECT_EQ(f->dateEntry()->text(), pictures::format(QStringLiteral("d017b"), Day));
        EXPECT_EQ(f->weekday()->text(), QStringLiteral("Friday"));
        EXPECT_EQ(f->timeEntry()->text(), QStringLiteral("10:00"));
        EXPECT_EQ(f->rateEntry()->text(), QStringLiteral("0.00000"));
        f->commentEntry()->setText(QStringLiteral("Design"));
        f->hoursEntry()->setText(QStringLiteral("1.00"));
        f->rateEntry()->setText(QStringLiteral("2.675"));
        f->okButton()->click();
    });
    // The handler given to whenShown fills in the form when it appears; by the time the click
    // returns, the slip is written and the list refreshed.
    w.insertButton()->click();
    auto slips = stored(note);
    ASSERT_EQ(slips.size(), 1u);
    EXPECT_EQ(slips[0].SUBJECT, QStringLiteral("Design"));
    EXPECT_EQ(slips[0].LOGDATE, Day);
    EXPECT_EQ(slips[0].LOGTIME, TenOClock);
    // RATE has five decimals: 2.675 is stored as 267500 units.
    EXPECT_EQ(slips[0].RATE.units, 267500);
    // Inserting a slip saves its rate as the default for the next new slip.
    EXPECT_EQ(rateSetting(), QStringLiteral("2.67500"));
    // 1.00 hour at 2.675 gives 2.675, shown rounded to "2.68".
    EXPECT_EQ(w.totals()->text(), QStringLiteral("Hours: 1.00      Total: 2.68"));

    // Change the selected slip.
    whenShown<NewTimeSlipWindow>([](NewTimeSlipWindow* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Change Time Slips"));
        EXPECT_EQ(f->commentEntry()->text(), QStringLiteral("Design"));
        f->hoursEntry()->setText(QStringLiteral("3"));
        f->okButton()->click();
    });
    w.changeButton()->click();
    slips = stored(note);
    ASSERT_EQ(slips.size(), 1u);
    // The bare "3" is read as 3.00 hours, 300 units; the total becomes 3 x 2.675 = 8.025, shown as
    // "8.03".
    EXPECT_EQ(slips[0].HOURS.units, 300);
    EXPECT_EQ(w.list()->topLevelItem(0)->text(2), QStringLiteral("3.00"));
    EXPECT_EQ(w.totals()->text(), QStringLiteral("Hours: 3.00      Total: 8.03"));
    EXPECT_EQ(rateSetting(), QStringLiteral("2.67500")); // a change leaves the default

    // Delete shows the slip read-only; Cancel keeps it, OK deletes it.
    whenShown<NewTimeSlipWindow>([](NewTimeSlipWindow* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Delete Time Slips"));
        // The delete form shows the slip without allowing edits, and the stopwatch cannot be
        // started from it.
        EXPECT_TRUE(f->hoursEntry()->isReadOnly());
        EXPECT_FALSE(f->stopwatchButton()->isEnabled());
        f->cancelButton()->click();
    });
    w.deleteButton()->click();
    // Cancel on the delete form leaves the record in the file.
    EXPECT_EQ(stored(note).size(), 1u);
    whenShown<NewTimeSlipWindow>([](NewTimeSlipWindow* f) { f->okButton()->click(); });
    w.deleteButton()->click();
    EXPECT_TRUE(stored(note).empty());
    EXPECT_EQ(w.list()->topLevelItemCount(), 0);
    EXPECT_EQ(w.totals()->text(), QStringLiteral("Hours: 0.00"));
    EXPECT_TRUE(dialogs->calls().empty());
}

TEST_F(TimeSlipsTest, FormRefusesWhatDoesNotReadAndSavesNothingAsZero)
{
    Sticky3Table table(dir.path());
    ASSERT_EQ(table.open(), 0);
    struct Case
    {
        // A pointer to an entry accessor, so one loop can put bad text into different fields.
        QLineEdit* (NewTimeSlipWindow::*entry)() const;
        const char* text;
    };
    const Case cases[] = {
        {&NewTimeSlipWindow::hoursEntry, "1,5"},      {&NewTimeSlipWindow::hoursEntry, "two"},
        {&NewTimeSlipWindow::rateEntry, "123456789"}, // nine digits before the point
        {&NewTimeSlipWindow::rateEntry, "4O.00"},     {&NewTimeSlipWindow::dateEntry, "31/31/2026"},
        {&NewTimeSlipWindow::timeEntry, "25:99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dialogs->clear();
        // Fills the record with the note's key and the defaults before the form reads it.
        prepareNewSlip(table.rec, note);
        NewTimeSlipWindow f(Request::Insert, table);
        f.show();
        (f.*c.entry)()->setText(QString::fromLatin1(c.text));
        f.okButton()->click();
        // A refused entry leaves the form open with exactly one message box, which quotes the
        // rejected text.
        EXPECT_TRUE(f.isVisible()); // stays open on the entry
        ASSERT_EQ(dialogs->calls(ScriptedDialogs::Kind::MessageBox).size(), 1u);
        EXPECT_TRUE(dialogs->calls()[0].text.contains(QString::fromLatin1(c.text)));
        EXPECT_TRUE(stored(note).empty());
        // Cancel closes the form so the next case starts with a new one.
        f.cancelButton()->click();
    }
}

TEST_F(TimeSlipsTest, FailedWriteShowsTheStoresErrorAndKeepsTheFormOpen)
{
    struct Case
    {
        Request request;
        const char* title;
    };
    const Case cases[] = {{Request::Insert, "New Time Slips"},
                          {Request::Change, "Change Time Slips"},
                          {Request::Delete, "Delete Time Slips"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        dialogs->clear();
        // Each case starts from a new file; change and delete cases get one slip to act on.
        QFile::remove(dir.filePath(QStringLiteral("JOTBOX.TPS")));
        if (c.request != Request::Insert)
            addSlip(note, QStringLiteral("kept"), 100, 1000000);
        Sticky3Table table(dir.path());
        ASSERT_EQ(table.open(), 0);
        if (c.request == Request::Insert) {
            prepareNewSlip(table.rec, note);
        } else {
            table.rec.ENTRYPER = note.ENTRYPER;
            table.rec.ENTRYDATE = note.ENTRYDATE;
            table.rec.ENTRYTIME = note.ENTRYTIME;
            // Positions the table on the note's first slip, which the change or delete form then
            // acts on.
            ASSERT_EQ(table.set(Sticky3::SUBJECTKEY), 0);
            ASSERT_EQ(table.next(), 0);
        }
        NewTimeSlipWindow f(c.request, table);
        f.show();
        if (c.request != Request::Delete)
            f.hoursEntry()->setText(QStringLiteral("2"));
        // The notes file is replaced by one that is not a data file.
        {
            QFile junk(dir.filePath(QStringLiteral("junk")));
            ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
            junk.write(QByteArray(4096, 'x'));
            junk.close();
            // The file is replaced under the open table, so the form's write fails.
            ASSERT_EQ(::rename(QFile::encodeName(junk.fileName()).constData(),
                               QFile::encodeName(table.filePath()).constData()),
                      0);
        }
        f.okButton()->click();
        EXPECT_TRUE(f.isVisible());
        ASSERT_EQ(dialogs->calls(ScriptedDialogs::Kind::GeneralError).size(), 1u);
        // The error title follows the request, one per form title.
        EXPECT_EQ(dialogs->calls()[0].title, QString::fromLatin1(c.title));
        // The error text names the file that failed.
        EXPECT_TRUE(dialogs->calls()[0].text.contains(table.filePath()));
        if (c.request != Request::Delete)
            EXPECT_EQ(f.hoursEntry()->text(), QStringLiteral("2"));
        // A failed insert does not save its rate as the default.
        EXPECT_EQ(rateSetting(), QString()); // no default from a slip never written
        f.cancelButton()->click();
    }
}

TEST_F(TimeSlipsTest, RoundingEraserAndStopwatch)
{
    Sticky3Table table(dir.path());
    ASSERT_EQ(table.open(), 0);
    prepareNewSlip(table.rec, note);
    NewTimeSlipWindow f(Request::Insert, table);
    f.show();

    f.hoursEntry()->setText(QStringLiteral("-2.10"));
    f.applyRounding(Rounding::Quarters);
    // Rounding moves away from zero to the next step: -2.10 becomes -2.25 in quarters, and 2.51
    // becomes 3.00 in halves.
    EXPECT_EQ(f.hoursEntry()->text(), QStringLiteral("-2.25"));
    f.hoursEntry()->setText(QStringLiteral("2.51"));
    f.applyRounding(Rounding::Halves);
    EXPECT_EQ(f.hoursEntry()->text(), QStringLiteral("3.00"));
    f.rateEntry()->setText(QStringLiteral("12"));
    f.eraseButton()->click();
    // The erase button sets the rate back to zero with five decimals.
    EXPECT_EQ(f.rateEntry()->text(), QStringLiteral("0.00000"));

    // Stopped: no timer, no elapsed text.
    EXPECT_EQ(f.stopwatchButton()->text(), QStringLiteral("Start"));
    EXPECT_FALSE(f.timerRunning());
    EXPECT_EQ(f.elapsed()->text(), QString());
    f.hoursEntry()->setText(QStringLiteral("1.00"));
    f.stopwatchButton()->click();
    EXPECT_EQ(f.stopwatchButton()->text(), QStringLiteral("Stop"));
    EXPECT_TRUE(f.timerRunning());
    // Starting the stopwatch stamps LASTDATE and LASTTIME with the clock's date and time.
    EXPECT_EQ(table.rec.LASTDATE, Day);
    EXPECT_EQ(table.rec.LASTTIME, TenOClock);
    // The timer shows the time going by.
    platform::Clock::advance(65 * 60 * 1000);
    // Gives the form's timer over a second of real time to update the elapsed label from the
    // advanced clock.
    QTest::qWait(1300);
    EXPECT_EQ(f.elapsed()->text(), QStringLiteral("Elapsed: 01:05"));
    // Across midnight: what it lasted is added (1:05 + 14:55 + 0:30 = 16:30).
    platform::Clock::setFixed(Day + 1, StdTime::fromHms(0, 30));
    f.stopwatchButton()->click();
    // Stopping adds the run from 10:00 on Day to 00:30 the next day, 14.50 hours, to the 1.00
    // already entered: 15.50.
    EXPECT_EQ(f.hoursEntry()->text(), QStringLiteral("15.50"));
    EXPECT_EQ(f.stopwatchButton()->text(), QStringLiteral("Start"));
    EXPECT_FALSE(f.timerRunning());
    // A stopped stopwatch clears LASTDATE, which is what marks a slip as running.
    EXPECT_EQ(table.rec.LASTDATE, 0);
    f.cancelButton()->click();
    // Cancel after stopping writes nothing, even though the stopwatch changed the record in
    // memory.
    EXPECT_TRUE(stored(note).empty());
}

TEST_F(TimeSlipsTest, RunningStopwatchGoesOnAfterTheNoteIsClosedAndReopened)
{
    const QString key = pinwell::testing::storeNote(dir.path(), "text", 11, 3);
    // This icon marks a note window whose note has a running slip.
    const QIcon running = platform::picture(QStringLiteral("jotbox4.ico"));
    QPointer<NoteWindow> w = pinwell::testing::openNoteWindow(key, QStringLiteral("0"));
    ASSERT_TRUE(w);
    EXPECT_NE(w->windowIcon().cacheKey(), running.cacheKey());

    // Ctrl+E: a new slip with its stopwatch started, saved with OK.
    whenShown<NewTimeSlipWindow>([](NewTimeSlipWindow* f) {
        f->commentEntry()->setText(QStringLiteral("Call"));
        f->stopwatchButton()->click();
        f->okButton()->click();
    });
    w->runCommand(notes::NoteCommand::NewTimeSlip);
    // Saving a slip with a running stopwatch switches the note window's icon.
    EXPECT_EQ(w->windowIcon().cacheKey(), running.cacheKey());
    w->close();
    // Flushes pending deferred deletions so the closed window is gone before the note is opened
    // again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // An hour and a half later the note opens with the running icon, and the
    // list shows the history picture; stopping it adds the time.
    platform::Clock::advance(90 * 60 * 1000);
    w = pinwell::testing::openNoteWindow(key, QStringLiteral("0"));
    ASSERT_TRUE(w);
    // The new window finds the running slip in the file, since the first window no longer exists.
    EXPECT_EQ(w->windowIcon().cacheKey(), running.cacheKey());
    whenShown<MainTimeSlipWindow>([](MainTimeSlipWindow* list) {
        EXPECT_EQ(list->list()->topLevelItem(0)->icon(0).cacheKey(),
                  platform::picture(QStringLiteral("~history.ico")).cacheKey());
        whenShown<NewTimeSlipWindow>([](NewTimeSlipWindow* f) {
            EXPECT_EQ(f->elapsed()->text(), QStringLiteral("Elapsed: 01:30"));
            EXPECT_TRUE(f->timerRunning());
            f->stopwatchButton()->click();
            // The form started from 0.00 hours, so the 90 minutes add up to 1.50.
            EXPECT_EQ(f->hoursEntry()->text(), QStringLiteral("1.50"));
            f->okButton()->click();
        });
        list->changeButton()->click();
        // After the change the slip is no longer running and its row loses the history picture.
        EXPECT_TRUE(list->list()->topLevelItem(0)->icon(0).isNull());
        EXPECT_EQ(list->totals()->text(), QStringLiteral("Hours: 1.50"));
        list->closeButton()->click();
    });
    w->runCommand(notes::NoteCommand::TimeSlips);
    // Once the list closes, the note window's icon is no longer the running one.
    EXPECT_NE(w->windowIcon().cacheKey(), running.cacheKey());
}

TEST_F(TimeSlipsTest, NewSlipTakesTheLastInsertedRateOfAnyNote)
{
    Sticky other = note;
    other.ENTRYTIME = 99;
    whenShown<NewTimeSlipWindow>([](NewTimeSlipWindow* f) {
        f->rateEntry()->setText(QStringLiteral("85.5"));
        f->okButton()->click();
    });
    // A new slip for another note, opened without a parent window.
    NewTimeSlipForNote(other, dir.path(), nullptr);
    ASSERT_EQ(stored(other).size(), 1u);

    whenShown<NewTimeSlipWindow>([](NewTimeSlipWindow* f) {
        // The default comes from the other note's slip, formatted to five decimals.
        EXPECT_EQ(f->rateEntry()->text(), QStringLiteral("85.50000"));
        f->okButton()->click();
    });
    NewTimeSlipForNote(note, dir.path(), nullptr);
    const auto slips = stored(note);
    ASSERT_EQ(slips.size(), 1u);
    // 85.5 x 100000 = 8550000 units.
    EXPECT_EQ(slips[0].RATE.units, 8550000);

    // An unreadable setting reads as 0.
    settings::writeText(platform::SettingsStore::user(), Setting::TimeSheetBillRate,
                        QStringLiteral("85,5"));
    Sticky3 fresh;
    prepareNewSlip(fresh, note);
    // "85,5" does not read in the C locale, so the new slip's rate falls back to 0.
    EXPECT_EQ(fresh.RATE.units, 0);
}

TEST_F(TimeSlipsTest, CloseDownOfTheNoteEndsTheFormsAsCancel)
{
    const QString key = pinwell::testing::storeNote(dir.path(), "text", 12, 3);
    QPointer<NoteWindow> w = pinwell::testing::openNoteWindow(key, QStringLiteral("0"));
    ASSERT_TRUE(w);
    // The id lets the handler post CloseDown to this note window through the registry.
    const int id = w->windowId();
    whenShown<MainTimeSlipWindow>([id](MainTimeSlipWindow* list) {
        whenShown<NewTimeSlipWindow>([id](NewTimeSlipWindow* f) {
            f->hoursEntry()->setText(QStringLiteral("4"));
            // CloseDown is posted while both forms are open and the slip form holds unsaved hours.
            platform::WindowRegistry::instance().post(id, platform::Event::CloseDown);
        });
        list->insertButton()->click();
    });
    w->runCommand(notes::NoteCommand::TimeSlips);
    // Flushes deferred deletions for up to 20 rounds of 10 ms; the QPointer turns null once the
    // note window is deleted.
    for (int i = 0; i < 20 && w; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(10);
    }
    EXPECT_FALSE(w);
    const auto rec = pinwell::testing::loadNote(dir.path(), key);
    ASSERT_TRUE(rec);
    // No slip was written, so both forms ended as if cancelled.
    EXPECT_TRUE(stored(*rec).empty());
}
