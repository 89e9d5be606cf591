#pragma once
// What the desktop tests use: the X session the CTest fixture started, keys
// and clicks through xdotool, windows found by name, the tray icon inside the
// tray host, a second X client of the test's own, and the real jotbox run
// with a private home whose data file the test can read.

#include "core/Tables.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pinwell::desktop {

// The session's state directory (PINWELL_DESKTOP_STATE) and its display.
QString stateDirectory();
QString sessionDisplay();

// Runs a helper program on the session's display; its standard output.
QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr,
            int timeoutMs = 15000);

// Presses a key combination ("ctrl+alt+n"), as a user would.
void pressKeys(const QString& keys);
// Clicks at a place on the screen (1 left, 3 right).
void click(QPoint at, int button);
// Ids of the visible windows whose title matches the pattern.
QStringList visibleWindows(const QString& namePattern);
// Polls until the condition holds or the time is up, letting Qt's events run.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);
// Where a program's icon sits in the tray host (by its window class), or
// nothing when it is not in the tray.
std::optional<QRect> trayIconGeometry(const QString& windowClass = QStringLiteral("jotbox"));
// Ends the tray host and starts a new one; or just one of the two.
bool restartTrayHost();
bool stopTrayHost();
bool startTrayHost();

// The test's own connection to the X server: another program on the desktop.
class XClient
{
public:
    XClient();
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool isConnected() const;
    // Grabs Ctrl+Alt+key on the root window, as another program holding a
    // hot key does; with everyLockState also with Caps Lock, Num Lock and
    // both on. False when it (any of it) could not be had. Both return once
    // the server has carried the request out.
    bool grabCtrlAlt(char key, bool everyLockState = false);
    void ungrabAll();
    // A mapped top-level window with that title; its id.
    quint32 showWindow(const QString& title);
    void destroyWindow(quint32 id);
    // Asks the window manager to close a window, as its close box does.
    void closeWindow(quint32 id);
    // Key presses in one of this client's windows: from now on they are
    // reported to it. keyPressed() waits for one and, as a toolkit does,
    // keeps its time as the user's last action in the window
    // (_NET_WM_USER_TIME); false when none came in time.
    void watchKeys(quint32 id);
    bool keyPressed(quint32 id, int timeoutMs = 5000);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The real jotbox on the session's display, with private XDG folders, the
// test hooks on (messages go to its standard error) and initials set.
class JotboxRun
{
public:
    JotboxRun();
    // A second jotbox of the same user: same home, settings, notes and
    // runtime folder as `sameUser` (which must outlive it).
    explicit JotboxRun(const JotboxRun& sameUser);
    ~JotboxRun();

    QString dataDirectory() const;
    QString homeDirectory() const { return m_homePath; }
    // Set in the program's environment at the next start.
    void setEnvironment(const QString& name, const QString& value);
    // A program and its arguments that start jotbox (with jotbox's path and
    // arguments after them), e.g. to run it in a mount namespace of its own.
    void setLauncher(const QStringList& launcher) { m_launcher = launcher; }
    void setSetting(const QString& name, const QString& value);
    // Adds a note to the data file before the start; returns its NoteKey.
    QString addNote(const QString& title, const QByteArray& text, quint8 skipOnOpen = 0,
                    const QString& attachment = QString());

    bool start(const QStringList& arguments = {});
    qint64 msecsSinceStart() const { return m_started.elapsed(); }
    // Waits until the program has written the text to standard error.
    bool waitForOutput(const QString& text, int timeoutMs = 15000);
    QString output();
    bool isRunning() const;
    qint64 processId() const { return m_process ? m_process->processId() : 0; }
    // Waits for the end; true when it ended by itself with exit code 0.
    bool waitForCleanExit(int timeoutMs = 30000);
    bool terminate();

    // The notes in the data file (read while the program is not writing).
    std::vector<Sticky> notes() const;

private:
    QTemporaryDir m_home;
    QString m_homePath; // m_home's, or the one shared with another run
    QStringList m_launcher;
    std::vector<std::pair<QString, QString>> m_environment;
    std::unique_ptr<QProcess> m_process;
    QString m_output;
    QElapsedTimer m_started;
};

} // namespace pinwell::desktop
