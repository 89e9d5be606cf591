#pragma once

#include "control/ControlServices.h"
#include "core/Tables.h"
#include "platform/StdDate.h"
#include "platform/WindowList.h"

#include <QDateTime>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

namespace pinwell {
struct ProgramState;
namespace platform {
class SettingsStore;
}

namespace control {

// The control window's modes.
enum Mode : quint8 {
    Idle = 0,
    CloseNotes = 1,     // close every note at the next tick
    CloseControl = 2,   // close the control window at the next tick
    WaitForSync = 100,  // waiting before the start-up synchronisation
    Restack = 101,      // restacking the open notes, one per tick
    ShowTrayMenu = 102, // show the tray menu at the next tick
};

// What the routines need from the window side and the desktop.
class ControlHost
{
public:
    virtual ~ControlHost() = default;
    // Starts a note window ("Main") with a mode ("0", or "1" for a due
    // alarm) and a note argument (NoteKey, optionally a cascade number).
    virtual void startNoteWindow(NoteMode mode, const NoteArgument& argument) = 0;
    // Writes the place a note window moves to when it is tiled.
    virtual void setTilePosition(int windowId, int x, int y) = 0;
    virtual void setTrayPicture(const QString& fileLikeName) = 0;
    virtual QSize screenSize() = 0;
    virtual void showTrayMenu() = 0;
    // Asks the control window to close (a close-down posted to itself).
    virtual void closeControlWindow() = 0;
    // The desktop's top-level windows, topmost first.
    virtual std::vector<platform::DesktopWindow> topLevelWindows() = 0;
    // The outermost routine has just ended: what waited for it may run, and
    // what it changed may need the timers set again.
    virtual void routineEnded() {}
};

// A note attached to other programs' windows by their title.
struct AttachedNote
{
    QString text;    // first 100 characters of the attachment text
    QString noteKey; // 17 characters
};

// The control window's state and routines: the timer with its modes, alarms,
// the notes that open at start, the commands on all notes, the tray clicks
// and the attachment scan. All of it runs on the control window's thread,
// one event at a time; a tick that comes while a routine still runs (a modal
// window opened by it) is skipped, as the timer is paused meanwhile. Opening
// a note never waits: a protected note asks for its password on its own.
//
// tick() is one step of the 50 ms timer with all of its checks. The window
// runs it only while a mode steps by ticks; when idle it wakes for each check
// at the moment it can be due instead (runMinuteCheck() at the minute,
// runWebUpdateCheck() at SyncAfterTime, runAttachmentScan() every 1.5 s while
// some note is attached), and the msecsTo...() functions say when that is.
class ControlCommands
{
public:
    static constexpr int TickMs = 50;
    static constexpr int TicksPerScan = 30;
    static constexpr int MinimumStartupWait = 100;
    static constexpr int TileColumnWidth = 270;
    static constexpr int TileRowHeight = 290;
    static constexpr int TileNoteWidth = 250;
    static constexpr int AttachmentTitleLength = 128;
    static constexpr int AttachmentCompareLength = 100;

    // services: what the routines reach in other subsystems (the control
    // window's, which outlive this object).
    ControlCommands(ControlHost& host, platform::SettingsStore& settings, ProgramState& state,
                    const ControlServices& services);

    // The control window's handle on the notes table, once it is open. The
    // routines that read notes do nothing without it.
    void setNotesTable(StickyTable* sticky) { m_sticky = sticky; }

    // One tick of the 50 ms timer.
    void tick();

    // True while the window has to tick: a mode that steps by ticks, or the
    // skip flag of a closed tray menu that the next tick clears.
    bool needsTicks() const { return m_mode != Idle || m_skipRightClick != 0; }
    // The idle tick's checks one at a time, for the window's timers. Each
    // does nothing outside mode 0 or while a routine runs, as a tick would.
    // The per-minute checks when they are due. Woken more than a minute
    // before the next minute (the clock was put back), it sets the next
    // minute from the new time instead.
    void runMinuteCheck();
    // The web-only run when SyncAfterTime has passed.
    void runWebUpdateCheck();
    // The scan of the desktop's windows for attached notes.
    void runAttachmentScan();
    // Ends the start-up wait at once, as its last tick would.
    void endStartupWait();
    // When each check is due, from `now` (local time): 0 when at once;
    // -1 when nothing is waiting (no web-only run, no start-up wait).
    qint64 msecsToMinuteCheck(const QDateTime& now) const;
    qint64 msecsToWebUpdate(const QDateTime& now) const;
    qint64 msecsToStartupWaitEnd() const;

    // Set-up step: with synchronisation on, wait before the start-up
    // download and notes; otherwise open the start-up notes now.
    void startupNotesOrWait();

    quint8 mode() const { return m_mode; }
    void setMode(quint8 mode) { m_mode = mode; }
    // The tray's Exit: close the notes at the next tick, this window at the one after.
    void exitApplication() { m_mode = CloseNotes; }

    void NextMinute();
    void CheckAlarms();
    void HourlyUpload();
    void WebUpdateCheck();
    void StartupDownload();
    void OpenStartupNotes();
    // Opens the note the argument names, or restacks it when it is open.
    void OpenNote(const QString& argument);
    void NewNote();
    void OpenNotesCommand(bool findMode);
    void CloseAllNotes();
    void TileNotes();
    void HideAllNotes();
    void ShowAllNotes();
    void DoubleClickAction();
    void RightClickAction();
    void StopListener();
    void AttachmentScan();
    // A synchronisation run with the tray showing "notes2.ico" while it
    // runs; a silent one (the timed runs) keeps its messages to itself.
    void runSync(int mode, bool silent = true);

    // Shows the tray menu (mode back to idle first), and what follows its
    // closing: the click that closed it must not open it again.
    void showTrayMenu();
    void trayMenuClosed() { m_skipRightClick = 1; }

    // While a routine runs, ticks are skipped and events wait (see EntryWindow).
    bool isBusy() const { return m_busy > 0; }
    class BusyScope
    {
    public:
        explicit BusyScope(ControlCommands& c) : m_c(c) { ++m_c.m_busy; }
        ~BusyScope()
        {
            if (--m_c.m_busy == 0)
                m_c.m_host.routineEnded();
        }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        ControlCommands& m_c;
    };

    // State, for the window and for tests.
    qint32 nextMinuteDate() const { return m_nextDate; }
    qint32 nextMinuteTime() const { return m_nextTime; }
    int skipRightClick() const { return m_skipRightClick; }
    bool hiddenToggle() const { return m_hiddenToggle; }
    int waitCount() const { return m_waitCount; }
    int waitLimit() const { return m_waitLimit; }
    int scanCount() const { return m_scanCount; }
    QSize screen() const { return {m_screenWidth, m_screenHeight}; }
    void setScreen(QSize size) { m_screenWidth = size.width(), m_screenHeight = size.height(); }
    const std::vector<AttachedNote>& attachedNotes() const { return m_attached; }
    QString lastHour() const { return m_lastHour; }

private:
    // Reads the current user's alarms and attachments from the notes file.
    void readAlarms();
    void idleTick();
    bool minuteCheckDue(const StdDateTime& now) const;
    // Steps 1 and 2 of the idle tick: the day change and the per-minute checks.
    void minuteChecks(const StdDateTime& now);
    void readScreenSize();
    void postToAllNotes(int code);
    bool isCurrentUser(const QString& per) const;
    QString upperPer() const;
    // The keys of the current user's notes that `wanted` accepts, in key order.
    std::vector<QString> currentUsersNotes(const std::function<bool(const Sticky&)>& wanted);
    // The keys of the current user's notes that open at start (not filed,
    // opening rule 2, no password), in key order.
    std::vector<QString> startupNotes();
    // Opens the notes of these keys with cascade positions 1, 2, 3 ...
    void openCascaded(const std::vector<QString>& keys);
    bool syncConditionsForTimedRun() const;

    ControlHost& m_host;
    StickyTable* m_sticky = nullptr;
    platform::SettingsStore& m_settings;
    ProgramState& m_state;
    const ControlServices& m_services;

    quint8 m_mode = Idle;
    int m_waitCount = 0;
    int m_waitLimit = MinimumStartupWait;
    qint32 m_nextDate = 0;
    qint32 m_nextTime = 0;
    QString m_lastHour = QStringLiteral("  ");
    int m_scanCount = 0;
    size_t m_restackIndex = 0;
    int m_skipRightClick = 0;
    bool m_hiddenToggle = false;
    int m_screenWidth = 0;
    int m_screenHeight = 0;
    bool m_findMode = false;
    bool m_alarmOpen = false;
    std::vector<AttachedNote> m_attached; // in order of the attachment text
    // The notes with an alarm as the last walk of the notes file found them,
    // and what that walk was for: while the file has not changed, the minute
    // check looks at these instead of reading the file again.
    struct Alarm
    {
        QString key;
        qint32 date = 0;
        qint32 time = 0;
    };
    std::vector<Alarm> m_alarms;
    quint64 m_alarmsStamp = 0;
    QString m_alarmsPer;
    int m_busy = 0;
};

} // namespace control
} // namespace pinwell
