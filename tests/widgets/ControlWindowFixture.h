/*
 * Builds a started EntryWindow for widget tests. SetUp resets the program-wide state, the attach
 * scan and the exit step. It also recreates an empty data folder, removes the listed user
 * settings, installs scripted dialogs and pins the clock to Today at 10:00. A test may then add
 * notes with addNote and change services before calling start. start builds the window, hands it
 * FakeHotKeys and FakeWindowList before window->start(), and delivers the posted events. keys and
 * desktop point into objects the window owns, so they are null before start. TearDown destroys the
 * window and any leftover note windows, then puts back the working folder, the state and logging
 * dialogs.
 */
#pragma once
// A started control window offscreen, against a real notes file in the test
// run's private data folder, with a fixed clock, scripted dialogs, and the
// desktop's hot keys and window list replaced by ones the test drives.

#include "app/widgets/Subsystems.h"
#include "control/widgets/EntryWindow.h"
#include "core/AttachScan.h"
#include "core/NoteKey.h"
#include "core/ProgramState.h"
#include "notes/NotePlacement.h"
#include "notes/widgets/NoteWindow.h"
#include "platform/Clock.h"
#include "platform/GlobalHotKeys.h"
#include "platform/WindowList.h"
#include "platform/WindowRegistry.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ScriptedDialogs.h"
#include "platform/widgets/TrayIcon.h"
#include "support/QtPrint.h"
#include "sync/ExitStep.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace pinwell::testing {

// Hot keys the test presses itself.
class FakeHotKeys : public platform::GlobalHotKeys
{
public:
    // Holds the numbers passed to add, in call order and with repeats; removeAll empties it, while
    // remove leaves it as it is.
    std::vector<int> registered;
    bool available() const override { return true; }
    // Every add succeeds whatever the other arguments, so the test sees each number the window
    // asks for.
    Result add(int number, int, QChar) override
    {
        registered.push_back(number);
        return Result::Registered;
    }
    void remove(int) override {}
    void removeAll() override { registered.clear(); }
    // Calls pressed(number), so a test can fire a hot key as if the desktop had reported it.
    void press(int number) const { pressed(number); }
};

// The desktop's windows as the test lays them out, topmost first.
class FakeWindowList : public platform::WindowList
{
public:
    // The test fills this before the window looks; topLevelWindows returns it by value on each
    // call.
    std::vector<platform::DesktopWindow> windows;
    // Counts the calls to topLevelWindows, so a test can check whether, or how often, the window
    // read the desktop.
    int reads = 0;
    bool available() const override { return true; }
    std::vector<platform::DesktopWindow> topLevelWindows() override
    {
        ++reads;
        return windows;
    }
};

// Stands in for a note window in OpenNotes: records the events it gets.
class FakeNote : public QObject
{
public:
    std::vector<int> codes;
    // The registry id is taken in the member initializer and given back in the destructor, so the
    // fake is listed only while it exists.
    int id = platform::WindowRegistry::instance().add(this);
    ~FakeNote() override { platform::WindowRegistry::instance().remove(id); }
    // Only NumberedEvent is recorded, by its code and in arrival order; any other custom event is
    // ignored.
    void customEvent(QEvent* e) override
    {
        if (e->type() == platform::NumberedEvent::type())
            codes.push_back(static_cast<platform::NumberedEvent*>(e)->code());
    }
};

class ControlWindowFixture : public ::testing::Test
{
protected:
    // A date number; NoteSpec puts each note's entry date ten days before it.
    static constexpr qint32 Today = 80000;
    // Saved when the fixture is built, so TearDown can restore the working folder if the run
    // changed it.
    QString oldCurrent = QDir::currentPath();
    // Lies under XDG_DATA_HOME; SetUp deletes and remakes it, so no notes file carries over from
    // an earlier test.
    QString dataDir =
        QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("Pinwell"));
    platform::SettingsStore& settings = platform::SettingsStore::user();
    ProgramState& state = ProgramState::instance();
    // Held by pointer so setClock can replace it.
    std::unique_ptr<platform::ScopedClock> clock;
    // Set by SetUp from install; TearDown puts logging dialogs back in its place.
    platform::testing::ScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<EntryWindow> window;
    // The services the window is built with: the program's own unless a test
    // changes an entry before start().
    control::ControlServices services;
    // The services in force: the window's once it runs.
    control::ControlServices& liveServices() { return window ? window->services() : services; }
    // Both stay null until start, and they are not to be used once window has been reset.
    FakeHotKeys* keys = nullptr;
    FakeWindowList* desktop = nullptr;
    // addNote hands out entry times from here, one per note, so notes with the same date and
    // person still get distinct keys.
    int nextTime = 1000;

    void SetUp() override
    {
        // The state is reset before the services are taken, so each test starts from
        // app::controlServices() again.
        state.reset();
        services = app::controlServices();
        AttachScan::instance() = AttachScan();
        resetExitStepForTests();
        QDir(dataDir).removeRecursively();
        QDir().mkpath(dataDir);
        // Each listed setting is removed with an empty group, so the program's defaults apply
        // unless a test writes one itself.
        for (const char* name : {"NOHotKey",
                                 "CNHotKey",
                                 "ONHotKey",
                                 "MGHotKey",
                                 "FDHotKey",
                                 "UHHotKey",
                                 "HHotKey",
                                 "TaskOpenLast",
                                 "SortNotes",
                                 "PopupSkip",
                                 "PopupFocus",
                                 "FTPShutdownSync",
                                 "FTPWaitTimeAtStartup",
                                 "FontFace",
                                 "FontSize",
                                 "FontColor",
                                 "FontStyle",
                                 "NoteAdjustDown",
                                 "FTPRollBack",
                                 "AutoTitle",
                                 "DefaultColor",
                                 "FailedSyncUpdate"})
            settings.remove(QString(), QString::fromLatin1(name));
        // The user id WIN matches NoteSpec's default per, so added notes carry this user's id
        // unless a test sets another.
        settings.write(QString(), QStringLiteral("UserID"), QStringLiteral("WIN"));
        settings.writeNumber(QString(), QStringLiteral("FirstTimeUse"), 1);
        dialogs = platform::testing::ScriptedDialogs::install();
        // Pins the clock at 10:00 on Today; a test may call setClock again to move it.
        setClock(Today, hm(10, 0));
    }

    void TearDown() override
    {
        // The window goes first. Any note windows still top level are then deleted, and the
        // deferred deletes are flushed, so no widget outlives the test.
        window.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<NoteWindow*>(w))
                delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir::setCurrent(oldCurrent);
        AttachScan::instance() = AttachScan();
        state.reset();
        // Replaces the scripted dialogs, so a later test never answers from this test's script.
        platform::Dialogs::install(std::make_unique<platform::LoggingDialogs>());
    }

    static qint32 hm(int hour, int minute, int second = 0)
    {
        // Turns hours, minutes and seconds into the StdTime number that setClock and the note warn
        // times use.
        return StdTime::fromHms(hour, minute, second);
    }
    void setClock(qint32 date, qint32 time)
    {
        // Resetting first means two ScopedClock objects never exist at once.
        clock.reset();
        clock = std::make_unique<platform::ScopedClock>(date, time);
    }

    StartEnvironment env() const
    {
        // Gives the build folder, the source tree's assets folder, no arguments and a user name;
        // start fills in the arguments.
        return {QStringLiteral(PINWELL_BUILD_DIR),
                QStringLiteral(PINWELL_SOURCE_DIR "/assets"),
                {},
                QStringLiteral("tester")};
    }

    // Starts the control window and lets its first posted events through.
    void start(const QStringList& arguments = {})
    {
        StartEnvironment e = env();
        e.arguments = arguments;
        // The window takes services here, so a test changes services before calling start; after
        // that, liveServices gives the window's own.
        window = std::make_unique<EntryWindow>(settings, e, services);
        auto k = std::make_unique<FakeHotKeys>();
        keys = k.get();
        // The fakes are handed over before window->start(), so any hot key registration or desktop
        // read during start already reaches them.
        window->setHotKeys(std::move(k));
        auto d = std::make_unique<FakeWindowList>();
        desktop = d.get();
        window->setWindowList(std::move(d));
        // On failure the ASSERT returns from start at once, and deliver is not run.
        ASSERT_TRUE(window->start());
        deliver();
    }

    // Posted events, and those they post in turn.
    static void deliver()
    {
        // Four rounds let events posted while earlier ones are handled be delivered too, up to
        // four levels deep.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
    }

    // The defaults describe an open, unfiled note in Inbox with no password and no warning, owned
    // by WIN and entered ten days before Today; a test sets only what it checks.
    struct NoteSpec
    {
        const char* title = "A note";
        QByteArray text = "text";
        quint8 skipOnOpen = 0;
        quint8 filed = 0;
        const char* password = "";
        qint32 warnDate = 0;
        qint32 warnTime = 0;
        const char* subject = "Inbox";
        const char* per = "WIN";
        QString attachment = {};
        qint32 entryDate = Today - 10;
        // 0 means never changed, and addNote then stores a change time of 0 as well.
        qint32 changeDate = 0;
    };
    // Adds a note to the notes file and returns its key.
    QString addNote(const NoteSpec& s)
    {
        // Opens the notes file in the data folder for each note; both open and add are expected to
        // return 0.
        StickyTable t(dataDir);
        EXPECT_EQ(t.open(), 0);
        t.clear();
        t.rec.ENTRYPER = QString::fromLatin1(s.per);
        t.rec.ENTRYDATE = s.entryDate;
        // nextTime is post-incremented, so the first note gets entry time 1000 and, if it has a
        // change date, change time 1001.
        t.rec.ENTRYTIME = nextTime++;
        t.rec.CHANGEDATE = s.changeDate;
        t.rec.CHANGETIME = s.changeDate ? nextTime : 0;
        t.rec.TITLEBAR = QString::fromUtf8(s.title);
        t.rec.NOTETEXT = s.text;
        t.rec.SUBJECT = QString::fromUtf8(s.subject);
        t.rec.SKIPONOPEN = s.skipOnOpen;
        t.rec.FILED = s.filed;
        t.rec.STOREDID = QString::fromLatin1(s.password);
        t.rec.WARNDATE = s.warnDate;
        t.rec.WARNTIME = s.warnTime;
        t.rec.USECOLOR = 1;
        // Packed with no first value and only the spec's attachment.
        t.rec.FILENAME = notes::packFileName(std::nullopt, s.attachment);
        EXPECT_EQ(t.add(), 0);
        // The key is built from the entry date, time and person just stored, and it is the text
        // that openKeys and noteWindow compare against.
        return NoteKey(t.rec.ENTRYDATE, t.rec.ENTRYTIME, t.rec.ENTRYPER).toString();
    }

    static std::vector<NoteWindow*> noteWindows()
    {
        // Only visible NoteWindow top-levels count; hidden ones are left out.
        std::vector<NoteWindow*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* n = qobject_cast<NoteWindow*>(w); n && n->isVisible())
                out.push_back(n);
        return out;
    }
    static QStringList openKeys()
    {
        QStringList keys;
        for (const OpenNote& n : ProgramState::instance().OpenNotes)
            keys << n.noteId;
        // Sorted, so tests can compare the result with a fixed list whatever order the notes were
        // opened in.
        keys.sort();
        return keys;
    }
    // Returns the first visible note window with that key, or nullptr.
    static NoteWindow* noteWindow(const QString& key)
    {
        for (NoteWindow* n : noteWindows())
            if (n->noteKey() == key)
                return n;
        return nullptr;
    }
    // Reads through window, so it may be called only after start.
    QString trayPicture() const { return window->tray().pictureName(); }
};

} // namespace pinwell::testing
