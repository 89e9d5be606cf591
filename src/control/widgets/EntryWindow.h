#pragma once

#include "core/StartSequence.h"
#include "core/Tables.h"

#include <QBasicTimer>
#include <QWidget>

#include <memory>

namespace pinwell {
namespace platform {
class SettingsStore;
class TerminationWatcher;
} // namespace platform

// The hidden control window: runs the start sequence, then lives for the
// whole run with a 50 ms timer, and ends the program in good order by one of
// three routes (the tray's Exit, a close from the system, the session ending).
class EntryWindow : public QWidget, private StartUi {
    Q_OBJECT
public:
    enum Mode : quint8 {
        Idle = 0,
        CloseNotes = 1,   // close every note at the next tick
        CloseControl = 2, // close this window at the next tick
        WaitForSync = 100,
        Restack = 101,
        ShowTrayMenu = 102,
    };

    EntryWindow(platform::SettingsStore& settings, StartEnvironment env,
                QWidget* parent = nullptr);
    ~EntryWindow() override;

    // Runs the start sequence; false when the program is to end now.
    bool start();

    quint8 mode() const { return m_mode; }
    int windowId() const { return m_windowId; }
    bool isFinished() const { return m_finished; }

    // The tray's Exit: close the notes at the next tick, this window at the one after.
    void exitApplication();
    // The session is ending (SIGTERM, SIGHUP, the session manager): save
    // everything now; the program may be gone a moment later.
    void logOffRoute();
    // One tick of the 50 ms timer (public so tests can step it).
    void tick();

    void CloseAllNotes();
    void StopListener();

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
    int runConverter(const QString& programDirectory, const QString& dataDirectory) override;

    void setUp();
    void closingSteps();

    platform::SettingsStore& m_settings;
    StartSequence m_start;
    std::unique_ptr<StickyTable> m_sticky;
    std::unique_ptr<Sticky2Table> m_sticky2;
    std::unique_ptr<platform::TerminationWatcher> m_termination;
    QBasicTimer m_timer;
    quint8 m_mode = Idle;
    int m_windowId = 0;
    bool m_opened = false;
    bool m_finished = false;
};

} // namespace pinwell
