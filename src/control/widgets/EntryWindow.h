#pragma once

#include "control/ControlCommands.h"
#include "control/ControlServices.h"
#include "control/widgets/TrayMenu.h"
#include "core/StartSequence.h"
#include "core/Tables.h"

#include <QBasicTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

namespace pinwell {
namespace platform {
class ClipboardWatch;
class ClockChangeWatch;
class GlobalHotKeys;
class NoteRequestServer;
class SettingsStore;
class TerminationWatcher;
class TrayIcon;
class WindowList;
} // namespace platform

// The hidden control window: runs the start sequence, then lives for the
// whole run with its timers, the tray icon and its menu, the global hot keys
// and the clipboard watch, and ends the program in good order by one of three
// routes (the tray's Exit, a close from the system, the session ending). Its
// routines are ControlCommands; this class is their window and desktop.
//
// Idle, it sleeps: the 50 ms tick runs only while a mode steps by ticks, and
// each idle check has a timer set for the moment it can next be due (the
// next minute, SyncAfterTime, every 1.5 s while a note is attached). The
// timers are set again after every routine and whenever a note window closes.
class EntryWindow : public QWidget, private StartUi, private control::ControlHost
{
    Q_OBJECT
public:
    using Mode = control::Mode;
    using enum control::Mode;

    static constexpr quint32 TrayIdentifier = 142;

    // services: what the window reaches in the other subsystems (the
    // program's come from app::controlServices(); tests may hand in their own).
    EntryWindow(platform::SettingsStore& settings, StartEnvironment env,
                control::ControlServices services, QWidget* parent = nullptr);
    ~EntryWindow() override;

    // The desktop's hot keys and window list; tests put their own in before
    // start(). By default those of the session (X11, or none).
    void setHotKeys(std::unique_ptr<platform::GlobalHotKeys> keys);
    void setWindowList(std::unique_ptr<platform::WindowList> windows);

    // Runs the start sequence and the set-up; false when the program is to end now.
    bool start();
    // The program's exit code after start() gave false.
    int startExitCode() const { return m_start.exitCode(); }

    quint8 mode() const { return m_commands.mode(); }
    int windowId() const { return m_windowId; }
    bool isFinished() const { return m_finished; }
    control::ControlCommands& commands() { return m_commands; }
    // The services the window was built with; a test may change an entry
    // while the window runs.
    control::ControlServices& services() { return m_services; }
    platform::TrayIcon& tray() { return *m_tray; }
    // The tray menu while it is shown.
    TrayMenu* trayMenu() const { return m_menu; }
    // The check of the notes file that runs once the start is over (made by
    // start(), begun when the event loop next runs); nullptr without one.
    QObject* notesFileCheck() const { return m_fileCheck.object.get(); }

    // The tray's Exit: close the notes at the next tick, this window at the one after.
    void exitApplication();
    // The session is ending (SIGTERM, SIGHUP, the session manager): save
    // everything now; the program may be gone a moment later.
    void logOffRoute();
    // One tick of the 50 ms timer (public so tests can step it).
    void tick();
    // The clock has jumped (the system's clock was set, or a test moved the
    // program's clock): the timers are set again from the new time.
    void clockMoved() { reschedule(); }

    // The timers, for tests: whether the 50 ms tick runs, the time left until
    // the per-minute checks and the web-only run (-1: none set), and whether
    // the attachment scan runs.
    bool isTicking() const { return m_timer.isActive(); }
    int msecsToMinuteCheck() const;
    int msecsToWebUpdate() const;
    bool isScanning() const;

    void CloseAllNotes() { m_commands.CloseAllNotes(); }
    void StopListener() { m_commands.StopListener(); }

    // Carries out a command of the tray menu; `noteKey` names the note of OpenNote.
    void runMenuChoice(control::TrayCommand command, const QString& noteKey);
    // The Default font item: the font dialog, then the four settings.
    void chooseDefaultFont();

Q_SIGNALS:
    void finished();

protected:
    void timerEvent(QTimerEvent* event) override;
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // StartUi
    void generalError(const QString& mainText, const QString& secondLine,
                      const QString& title) override;
    void messageBox(const QString& text, const QString& caption, Icon icon) override;
    void runFirstRun() override;
    void runNoteWindow(const QString& argument) override;
    int runConverter(const QString& programDirectory, const QString& dataDirectory,
                     QString& report) override;

    // ControlHost
    void startNoteWindow(NoteMode mode, const NoteArgument& argument) override;
    void setTilePosition(int windowId, int x, int y) override;
    void setTrayPicture(const QString& fileLikeName) override;
    QSize screenSize() override;
    void showTrayMenu() override;
    void closeControlWindow() override;
    std::vector<platform::DesktopWindow> topLevelWindows() override;
    void routineEnded() override;

    void setUp();
    void addTrayIcon();
    void handleEvent(int code);
    void runOptions();
    void postDeferredEvents();
    // Starts and stops the timers for what the control state now waits for.
    void reschedule();
    void closingSteps();
    void stopNotesFileCheck();

    platform::SettingsStore& m_settings;
    control::ControlServices m_services;
    QStringList m_arguments;
    StartSequence m_start;
    std::unique_ptr<StickyTable> m_sticky;
    std::unique_ptr<Sticky2Table> m_sticky2;
    control::ControlCommands m_commands;
    std::unique_ptr<platform::TrayIcon> m_tray;
    std::unique_ptr<platform::GlobalHotKeys> m_hotKeys;
    std::unique_ptr<platform::WindowList> m_windowList;
    std::unique_ptr<platform::ClipboardWatch> m_clipboard;
    std::unique_ptr<platform::NoteRequestServer> m_requests;
    std::vector<QString> m_requestedNotes; // keys asked for while a routine ran
    std::unique_ptr<platform::TerminationWatcher> m_termination;
    std::unique_ptr<platform::ClockChangeWatch> m_clockWatch;
    control::BackgroundJob m_fileCheck;
    QPointer<TrayMenu> m_menu;
    std::vector<int> m_deferred; // events that came while a routine ran
    QBasicTimer m_timer;         // the 50 ms tick, while a mode needs it
    std::unique_ptr<QTimer> m_minuteTimer;
    std::unique_ptr<QTimer> m_webTimer;
    std::unique_ptr<QTimer> m_scanTimer;
    std::unique_ptr<QTimer> m_waitTimer;
    bool m_running = false; // set up; the timers follow the state from now on
    int m_windowId = 0;
    bool m_opened = false;
    bool m_finished = false;
};

} // namespace pinwell
