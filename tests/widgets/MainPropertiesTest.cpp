// A note's properties window, offscreen on real notes files with the clock
// set: what OK and Cancel keep, the alarm buttons, the colour swatches, the
// tab list, folders, passwords and the open sound; and the note window
// around it, which writes nothing while the window is open and ends it
// first when it closes down.
#include "notes/widgets/MainProperties.h"

#include "NoteTestHelpers.h"
#include "WhenShown.h"
#include "core/FormatPictures.h"
#include "core/ProgramState.h"
#include "notes/NotePassword.h"
#include "platform/Clock.h"
#include "platform/WindowRegistry.h"
#include "platform/store/StoreError.h"
#include "platform/testing/ScriptedDialogs.h"
#include "support/QtPrint.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace pinwell;
using notes::MainPropertiesWindow;
using platform::testing::ScriptedDialogs;

namespace {

// Wraps StdDate::fromYmd, so dates below are written as year, month and day and compared as day
// numbers.
qint32 ymd(int y, int m, int d)
{
    return StdDate::fromYmd(y, m, d);
}

// Expected texts are built with the pictures formatter, so a test compares an entry's text against
// a formatted date rather than a fixed string.
QString dateText(qint32 date)
{
    return pictures::format(QStringLiteral("d017b"), date);
}

QString timeText(qint32 time)
{
    return pictures::format(QStringLiteral("t07b"), time);
}

// When the child is missing, this fails the test without stopping it and returns null, which
// click() tolerates.
template <class W> W* child(QWidget* w, const char* name)
{
    W* found = w->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

void click(QWidget* w, const char* name)
{
    if (auto* b = child<QAbstractButton>(w, name))
        b->click();
}

// Numbers the tabs 1, 2, 3 by position. For example, {{"One","first"},{"Two","second"}} gives tab
// 1 "One" and tab 2 "Two", composed with an empty second argument.
QByteArray tabbed(const std::vector<std::pair<const char*, const char*>>& tabs)
{
    std::vector<notes::NoteTab> t;
    for (const auto& [name, text] : tabs)
        t.push_back({int(t.size()) + 1, QString::fromUtf8(name), {}, QString::fromUtf8(text)});
    return notes::composeStored(t, QString());
}

class MainPropertiesTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ProgramState& state = ProgramState::instance();
    ScriptedDialogs* dialogs = nullptr;

    void SetUp() override
    {
        state.reset();
        state.DataDirectory = dir.path();
        state.EntryPer = QStringLiteral("TST");
        state.StartDirectory = dir.path();
        for (int n = 1; n <= 300; ++n)
            state.Translations << QStringLiteral("Message %1").arg(n);
        dialogs = ScriptedDialogs::install();
    }
    void TearDown() override
    {
        // Deletes any note window still open, so the next test starts with no leftover top-level
        // windows. The dialogs and the clock are then returned to their normal forms.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<NoteWindow*>(w))
                delete w;
        platform::Dialogs::install(std::make_unique<platform::LoggingDialogs>());
        platform::Clock::useSystem();
        state.reset();
    }

    // Stores a note holding `text`, lets `more` adjust the record before it is written, and opens
    // a window on it.
    NoteWindow* open(const QByteArray& text, const std::function<void(Sticky&)>& more = {})
    {
        const QString key = pinwell::testing::storeNote(dir.path(), text, 1, 3, more);
        return pinwell::testing::openNoteWindow(key, QStringLiteral("0"));
    }
    // Runs the Properties command with `inside` done in the window.
    void properties(NoteWindow* w, std::function<void(MainPropertiesWindow*)> inside)
    {
        // The callback is armed before the command runs, so `inside` runs once the properties
        // window appears. The checks after properties() rely on runCommand returning only when
        // that window is done.
        pinwell::testing::whenShown<MainPropertiesWindow>(std::move(inside));
        w->runCommand(notes::NoteCommand::Properties);
    }
    Sticky stored(const QString& key) const
    {
        // Reads the note back from the data folder. A missing record fails the test and yields an
        // empty Sticky.
        const auto rec = pinwell::testing::loadNote(dir.path(), key);
        EXPECT_TRUE(rec.has_value());
        return rec.value_or(Sticky{});
    }
    std::vector<notes::NoteTab> storedTabs(const QString& key) const
    {
        // Strips the sound header before splitting the tabs. The same "Message 104" text is what
        // the lone tab carries in the marking test.
        return notes::splitTabs(notes::splitSoundHeader(stored(key).NOTETEXT, nullptr),
                                QStringLiteral("Message 104"));
    }
};

} // namespace

TEST_F(MainPropertiesTest, CancelKeepsEveryChangeButTheAlarmWhichItPutsBack)
{
    // The clock reads 10 March 2026 at 09:10, so "tomorrow" gives 11 March, and "in a week" later
    // gives 17 March at 09:10.
    platform::ScopedClock clock(ymd(2026, 3, 10), StdTime::fromHms(9, 10));
    NoteWindow* w = open(tabbed({{"One", "first"}, {"Two", "second"}}), [](Sticky& s) {
        s.WARNDATE = ymd(2026, 5, 1);
        s.WARNTIME = StdTime::fromHms(8, 0);
        s.SKIPONOPEN = 0;
    });
    ASSERT_NE(w, nullptr);
    const QString key = w->noteKey();
    // Queued answer for the rename prompt that F2 raises on the tab list.
    dialogs->answerText(QStringLiteral("Renamed"));
    properties(w, [](MainPropertiesWindow* p) {
        p->titleEntry()->setText(QStringLiteral("New title"));
        p->selectColour(5);
        child<QLineEdit>(p, "NAME")->setText(QStringLiteral("Ada"));
        child<QLineEdit>(p, "EMAIL")->setText(QStringLiteral("ada@example.org"));
        p->passwordEntry()->setText(QStringLiteral("Secret"));
        p->hintEntry()->setText(QStringLiteral("the usual"));
        p->openList()->setCurrentIndex(2);
        p->alarmTomorrow();
        EXPECT_EQ(p->alarmDate()->text(), dateText(ymd(2026, 3, 11)));
        // Selects "Two". F2 renames it "Renamed" and Alt+Up moves it above "One", so after Cancel
        // tab 0 is "Renamed" holding "second".
        p->tabList()->setCurrentItem(p->tabList()->topLevelItem(1));
        QTest::keyClick(p->tabList(), Qt::Key_F2);                  // renames
        QTest::keyClick(p->tabList(), Qt::Key_Up, Qt::AltModifier); // moves up
        click(p, "CANCELBUTTON");
    });
    const Sticky& rec = w->record();
    EXPECT_EQ(rec.TITLEBAR, QStringLiteral("New title"));
    EXPECT_EQ(rec.USECOLOR, 5);
    EXPECT_EQ(rec.NAME, QStringLiteral("Ada"));
    EXPECT_EQ(rec.EMAIL, QStringLiteral("ada@example.org"));
    EXPECT_EQ(rec.STOREDID, QStringLiteral("Secret"));
    EXPECT_EQ(rec.STOREDHINT, QStringLiteral("the usual"));
    EXPECT_EQ(rec.SKIPONOPEN, 0); // the open rule is taken by OK only
    EXPECT_EQ(rec.WARNDATE, ymd(2026, 5, 1));
    EXPECT_EQ(rec.WARNTIME, StdTime::fromHms(8, 0));
    ASSERT_EQ(w->tabs().size(), 2u);
    EXPECT_EQ(w->tabs()[0].name, QStringLiteral("Renamed"));
    EXPECT_EQ(w->tabs()[0].text, QStringLiteral("second"));

    // And the same window confirmed keeps the alarm and the open rule.
    properties(w, [](MainPropertiesWindow* p) {
        EXPECT_EQ(p->titleEntry()->text(), QStringLiteral("New title"));
        EXPECT_EQ(p->selectedColour(), 5);
        p->openList()->setCurrentIndex(2);
        p->alarmInAWeek();
        click(p, "OKBUTTON");
    });
    EXPECT_EQ(w->record().SKIPONOPEN, 2);
    EXPECT_EQ(w->record().WARNDATE, ymd(2026, 3, 17));
    EXPECT_EQ(w->record().WARNTIME, StdTime::fromHms(9, 10));
    // A single change count although the window was confirmed once and cancelled once.
    EXPECT_EQ(state.NotesChanged, 1);
    // Saving, then reading the file back, shows that what the window kept reaches the stored note.
    ASSERT_EQ(w->save(), store::NoError);
    const Sticky back = stored(key);
    EXPECT_EQ(back.TITLEBAR, QStringLiteral("New title"));
    EXPECT_EQ(back.SKIPONOPEN, 2);
    EXPECT_EQ(storedTabs(key)[0].name, QStringLiteral("Renamed"));
}

TEST_F(MainPropertiesTest, AlarmButtonsFollowTheClock)
{
    NoteWindow* w = open("text");
    ASSERT_NE(w, nullptr);
    // Built directly on the document without running the command, so the alarm helpers can be
    // called again and again under different clocks.
    MainPropertiesWindow p(w->document(), w);
    // In a month: the same day, run on where the month is short.
    const std::pair<qint32, qint32> months[] = {
        {ymd(2023, 1, 31), ymd(2023, 3, 3)},
        {ymd(2024, 1, 31), ymd(2024, 3, 2)},
        {ymd(2023, 12, 15), ymd(2024, 1, 15)},
    };
    for (const auto& [today, expected] : months) {
        platform::ScopedClock clock(today, StdTime::fromHms(14, 5));
        p.alarmInAMonth();
        EXPECT_EQ(p.alarmDate()->text(), dateText(expected));
        EXPECT_EQ(p.alarmTime()->text(), timeText(StdTime::fromHms(14, 5)));
    }
    // Quick settings: 13:00 today is greyed from 12:59 on; hours run past
    // midnight into the next day.
    const qint32 today = ymd(2026, 6, 1);
    const struct
    {
        int h, m;
        bool onePm;
        int choice;
        StdDateTime alarm;
    } quick[] = {
        {9, 10, true, 1, {today, StdTime::fromHms(10, 10)}},
        {12, 58, true, 6, {today, StdTime::fromHms(13, 0)}},
        {12, 59, false, 7, {today + 1, StdTime::fromHms(9, 0)}},
        {22, 30, false, 3, {today + 1, StdTime::fromHms(1, 30)}},
    };
    for (const auto& q : quick) {
        SCOPED_TRACE(::testing::Message() << q.h << ":" << q.m);
        platform::ScopedClock clock(today, StdTime::fromHms(q.h, q.m));
        // The menu is built anew under each clock, since the enabled state checked below is read
        // from the menu just built.
        std::unique_ptr<QMenu> menu(p.quickSettingsMenu(&p));
        QList<QAction*> entries;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                entries << a;
        // Eight entries once separators are skipped. Index 5 is the one whose enabled state
        // follows the clock.
        ASSERT_EQ(entries.size(), 8);
        EXPECT_EQ(entries[5]->text(), QStringLiteral("Message 139"));
        EXPECT_EQ(entries[5]->isEnabled(), q.onePm);
        p.applyQuickSetting(q.choice);
        EXPECT_EQ(p.alarmDate()->text(), dateText(q.alarm.date));
        EXPECT_EQ(p.alarmTime()->text(), timeText(q.alarm.time));
    }
    // Clearing empties both entries rather than leaving either part.
    p.clearAlarm();
    EXPECT_TRUE(p.alarmDate()->text().isEmpty());
    EXPECT_TRUE(p.alarmTime()->text().isEmpty());
}

TEST_F(MainPropertiesTest, AnAlarmThatDoesNotReadIsRefusedAndNeverStoredAsNothing)
{
    NoteWindow* w = open("text", [](Sticky& s) {
        s.WARNDATE = ymd(2026, 5, 1);
        s.WARNTIME = StdTime::fromHms(8, 0);
    });
    ASSERT_NE(w, nullptr);
    bool openAfterOk = false;
    properties(w, [&](MainPropertiesWindow* p) {
        // An unreadable time makes OK show a message naming the text and keep the window open. The
        // stored alarm is untouched until a readable time is given.
        p->alarmTime()->setText(QStringLiteral("half past"));
        click(p, "OKBUTTON");
        // Read after the refused OK and before the second one.
        openAfterOk = p->isVisible();
        p->alarmTime()->setText(timeText(StdTime::fromHms(7, 45)));
        click(p, "OKBUTTON");
    });
    EXPECT_TRUE(openAfterOk);
    ASSERT_EQ(dialogs->calls(ScriptedDialogs::Kind::MessageBox).size(), 1u);
    EXPECT_TRUE(dialogs->calls(ScriptedDialogs::Kind::MessageBox)[0].text.contains(
        QStringLiteral("half past")));
    EXPECT_EQ(w->record().WARNDATE, ymd(2026, 5, 1));
    EXPECT_EQ(w->record().WARNTIME, StdTime::fromHms(7, 45));
}

TEST_F(MainPropertiesTest, SwatchesShowTheNoteColourAndColourNoneIsTheFirst)
{
    // Custom colour slot 2 is shown by swatch 3. Its bytes are read low first as red, so 0x123456
    // shows as red 0x56, green 0x34 and blue 0x12.
    state.CustomColors[2] = 0x123456;
    NoteWindow* w = open("text", [](Sticky& s) { s.USECOLOR = 0; });
    ASSERT_NE(w, nullptr);
    MainPropertiesWindow p(w->document(), w);
    // USECOLOR 0 appears as swatch 1, the first one. The selected swatch has a black border and
    // the others have no valid border.
    EXPECT_EQ(p.selectedColour(), 1);
    EXPECT_EQ(p.swatch(1)->border(), QColor(Qt::black));
    EXPECT_FALSE(p.swatch(2)->border().isValid());
    // A swatch shows the colour the note takes: a custom colour when set.
    EXPECT_EQ(p.swatch(3)->fill(), QColor(0x56, 0x34, 0x12));
    // A click moves the black border to the clicked swatch and takes it from the old one.
    QTest::mouseClick(p.swatch(4), Qt::LeftButton);
    EXPECT_EQ(p.selectedColour(), 4);
    EXPECT_FALSE(p.swatch(1)->border().isValid());
    EXPECT_EQ(p.swatch(4)->border(), QColor(Qt::black));
    EXPECT_EQ(p.swatch(5)->toolTip().contains(QStringLiteral("Flag5")), true);
}

TEST_F(MainPropertiesTest, MarkingTheOnlyTabLeavesOneEmptyTab)
{
    NoteWindow* w = open("all of it");
    ASSERT_NE(w, nullptr);
    const QString key = w->noteKey();
    properties(w, [](MainPropertiesWindow* p) {
        // Sheet page 3 holds the tab list. Delete there marks the focused tab, and its third
        // column then shows the mark text.
        p->sheet()->setCurrentIndex(3);
        p->tabList()->setFocus();
        QTest::keyClick(p->tabList(), Qt::Key_Delete);
        EXPECT_EQ(p->tabList()->topLevelItem(0)->text(2), QStringLiteral("Message 287"));
        click(p, "OKBUTTON");
    });
    // Marking the only tab does not leave the note with no tabs. One empty tab remains, the text
    // box is empty, and the saved note's text is empty too.
    ASSERT_EQ(w->tabs().size(), 1u);
    EXPECT_EQ(w->tabs()[0].name, QStringLiteral("Message 104"));
    EXPECT_TRUE(w->textBox()->toPlainText().isEmpty());
    ASSERT_EQ(w->save(), store::NoError);
    EXPECT_TRUE(storedTabs(key)[0].text.isEmpty());
}

TEST_F(MainPropertiesTest, ASaveOrACloseDownDuringTheWindowLosesNoTabsText)
{
    NoteWindow* w = open(tabbed({{"One", "first"}, {"Two", "second"}, {"Three", "third"}}));
    ASSERT_NE(w, nullptr);
    const QString key = w->noteKey();
    // Types into tab 2 ("Two") before the window opens, so the note is dirty with text that is not
    // yet saved.
    w->selectTab(2);
    w->textBox()->setFocus();
    QTest::keyClicks(w->textBox(), QStringLiteral(" typed"));
    ASSERT_TRUE(w->isDirty());
    // Kept so the close-down can be posted through the window registry by id.
    const int id = w->windowId();
    QByteArray duringWindow;
    // The QPointer becomes null once the note window is deleted, which ends the wait loop below.
    QPointer<NoteWindow> watch(w);
    properties(w, [&](MainPropertiesWindow* p) {
        p->tabList()->setCurrentItem(p->tabList()->topLevelItem(2));
        // Moves "Three" above "Two". The later mark on "One" is dropped by the close-down, but the
        // move is kept.
        p->moveTabUp(); // Three before Two
        p->tabList()->setCurrentItem(p->tabList()->topLevelItem(0));
        p->markTab();
        // The periodic save writes nothing while the properties window is open, so the file still
        // holds the original three tabs.
        w->periodicSave(); // waits for the window
        duringWindow = stored(key).NOTETEXT;
        platform::WindowRegistry::instance().post(id, platform::Event::CloseDown);
    });
    // Gives deferred deletes up to 50 rounds of 10 ms, about half a second, for the note window to
    // close after the properties window has ended.
    for (int i = 0; i < 50 && watch; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(10);
    }
    EXPECT_FALSE(watch); // closed once the window had ended
    EXPECT_EQ(duringWindow, tabbed({{"One", "first"}, {"Two", "second"}, {"Three", "third"}}));
    const std::vector<notes::NoteTab> tabs = storedTabs(key);
    ASSERT_EQ(tabs.size(), 3u); // the close-down is Cancel: the mark is dropped
    EXPECT_EQ(tabs[0].text, QStringLiteral("first"));
    EXPECT_EQ(tabs[1].name, QStringLiteral("Three"));
    EXPECT_EQ(tabs[1].text, QStringLiteral("third"));
    EXPECT_EQ(tabs[2].name, QStringLiteral("Two"));
    EXPECT_EQ(tabs[2].text, QStringLiteral("second typed"));
}

TEST_F(MainPropertiesTest, PasswordsSetHereOpenThroughThePasswordCheck)
{
    const struct
    {
        QString typedHere;
        QString typedAtPrompt;
        bool opens;
    } cases[] = {
        {QStringLiteral("Secret"), QStringLiteral("sECRET"), true},
        {QStringLiteral("Secret   "), QStringLiteral("secret"), true},
        {QStringLiteral("Éléphant"), QStringLiteral("éLÉPHANT  "), true},
        {QStringLiteral("abcdefghijklmnopqrst"), QStringLiteral("ABCDEFGHIJKLMNOPQRST"), true},
        {QStringLiteral("abcdefghijklmnopqrstuvw"), QStringLiteral("abcdefghijklmnopqrst"), true},
        {QStringLiteral("Secret"), QStringLiteral("Secre"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typedHere.toStdString());
        NoteWindow* w = open("locked");
        ASSERT_NE(w, nullptr);
        const QString key = w->noteKey();
        properties(w, [&](MainPropertiesWindow* p) {
            p->sheet()->setCurrentIndex(2);
            p->passwordEntry()->setFocus();
            p->passwordEntry()->insert(c.typedHere); // as typed: cut at the field
            click(p, "OKBUTTON");
        });
        ASSERT_EQ(w->save(), store::NoError);
        EXPECT_EQ(notes::passwordMatches(c.typedAtPrompt, stored(key).STOREDID), c.opens);
        // Deletes the window and then removes every stored note, so the next case's note is the
        // only one in the table.
        delete w;
        StickyTable t(dir.path());
        ASSERT_EQ(t.open(), store::NoError);
        int rc = t.setPhysical();
        while (rc == store::NoError && (rc = t.next()) == store::NoError)
            ASSERT_EQ(t.remove(), store::NoError);
    }
}

TEST_F(MainPropertiesTest, AFolderChoiceKeepsTheOwnerAndTheTimeSlips)
{
    // One folder is owned by the test user and one by another user. Only "Work" should be listed.
    for (const auto& [per, name] : {std::pair{"TST", "Work"}, {"ABC", "Private"}}) {
        Sticky2Table t(dir.path());
        ASSERT_EQ(t.open(), store::NoError);
        t.rec.ENTRYPER = QString::fromLatin1(per);
        t.rec.SUBJECT = QString::fromLatin1(name);
        ASSERT_EQ(t.add(), store::NoError);
    }
    NoteWindow* w = open("filed");
    ASSERT_NE(w, nullptr);
    const QString key = w->noteKey();
    // Two time slips are tied to the note by owner, entry date and entry time, copied from its
    // record.
    for (int n = 1; n <= 2; ++n) {
        Sticky3Table slips(dir.path());
        ASSERT_EQ(slips.open(), store::NoError);
        slips.rec.ENTRYPER = QStringLiteral("TST");
        slips.rec.ENTRYDATE = w->record().ENTRYDATE;
        slips.rec.ENTRYTIME = w->record().ENTRYTIME;
        slips.rec.LOGDATE = ymd(2026, 1, n);
        slips.rec.SUBJECT = QStringLiteral("work %1").arg(n);
        ASSERT_EQ(slips.add(), store::NoError);
    }
    QStringList listed;
    properties(w, [&](MainPropertiesWindow* p) {
        for (int i = 0; i < p->folderBox()->count(); ++i)
            listed << p->folderBox()->itemText(i);
        // "WORK" matches the existing "Work" without regard to case, so the existing spelling is
        // stored and the owner stays TST.
        p->folderBox()->setEditText(QStringLiteral("WORK"));
        click(p, "OKBUTTON");
    });
    EXPECT_EQ(listed, QStringList{QStringLiteral("Work")});
    EXPECT_EQ(w->record().SUBJECT, QStringLiteral("Work"));
    EXPECT_EQ(w->record().ENTRYPER, QStringLiteral("TST"));
    ASSERT_EQ(w->save(), store::NoError);
    EXPECT_EQ(stored(key).SUBJECT, QStringLiteral("Work"));
    // Filing the note under a folder leaves its time slips in place.
    EXPECT_EQ(w->document().timeSlips().size(), 2u);

    // Emptied, the note is filed under none and no folder is added.
    properties(w, [](MainPropertiesWindow* p) {
        // Emptying the folder files the note under none. The user's folder count stays at one, so
        // no folder was added.
        click(p, "BUTTON5");
        click(p, "OKBUTTON");
    });
    EXPECT_TRUE(w->record().SUBJECT.isEmpty());
    int rc = store::NoError;
    EXPECT_EQ(notes::userFolders(dir.path(), QStringLiteral("TST"), &rc).size(), 1u);
}

TEST_F(MainPropertiesTest, TheOpenSoundIsChosenBlankedByCancelAndRefusedWhenItCannotBeKept)
{
    NoteWindow* w = open("sound");
    ASSERT_NE(w, nullptr);
    const QString bell = dir.filePath(QStringLiteral("bell.wav"));
    // Three queued answers in turn: an accepted file, a name that cannot be kept, and a cancelled
    // dialog.
    dialogs->answerFileName(bell);
    dialogs->answerFileName(dir.filePath(QStringLiteral("odd]name.wav")));
    dialogs->answerFileName(QString()); // cancelled
    QStringList after;
    properties(w, [&](MainPropertiesWindow* p) {
        for (int i = 0; i < 3; ++i) {
            p->chooseSound();
            after << p->openSound();
        }
        click(p, "CANCELBUTTON"); // the sound is kept by Cancel too
    });
    // The refused name leaves the sound unchanged, with one message box. Cancelling the file
    // dialog blanks the sound.
    EXPECT_EQ(after, (QStringList{bell, bell, QString()}));
    EXPECT_EQ(dialogs->calls(ScriptedDialogs::Kind::MessageBox).size(), 1u);
    const auto files = dialogs->calls(ScriptedDialogs::Kind::OpenFile);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].title, QStringLiteral("Select Sound File when Opening Note"));
    EXPECT_EQ(files[0].options, QStringList{QStringLiteral("WAV Files|*.wav")});
    // The last choice, blank, reaches the note even though the properties window was cancelled.
    EXPECT_TRUE(w->openSound().isEmpty());
}
