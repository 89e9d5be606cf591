#pragma once

#include "core/NoteKey.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

// The network listener: a hidden window whose worker thread accepts the
// notes other copies of the program send, one connection at a time, and
// stores each as a new note of the local user.
namespace pinwell::net {

struct ListenerSettings
{
    QString dataDirectory;
    quint16 port = 0;          // "NetworkPort"; 0: the default port
    QString password;          // "NetworkPassword"; blank: any is taken
    bool openReceived = false; // "NetworkHide": show every received note at once
    bool appendSender = false; // "NetworkSenderName"
    QString entryPer;          // the local user's initials
    QString inboxSubject;      // the subject received notes are filed under
};

// Limits that keep one sender from holding up or flooding the listener.
inline constexpr int ListenerMessageTimeoutMs = 2000;
inline constexpr int ListenerMaxWaiting = 16;
// A received note is stored before its sender stops waiting for the reply.
inline constexpr int ListenerLockWaitMs = 800;

class ListeningSocket : public QObject
{
    Q_OBJECT
public:
    // Starts listening on all addresses and registers the window: its id is
    // ProgramState::ListenerThread. `openNote` shows a received note when
    // the settings ask for it. A port that cannot be used is said once on
    // standard error; the window then stays, receiving nothing.
    static ListeningSocket* start(const ListenerSettings& settings,
                                  std::function<void(const NoteArgument&)> openNote);
    ~ListeningSocket() override;

    int windowId() const { return m_windowId; }
    bool isListening() const { return m_listening; }
    // Ends the worker (well within a second), clears ListenerThread and
    // deletes the window.
    void stop();

signals:
    // A note was stored (main thread).
    void noteStored(const QString& noteKey);

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    class Worker;
    ListeningSocket(const ListenerSettings& settings,
                    std::function<void(const NoteArgument&)> openNote);
    void stored(const NoteKey& key);
    void end();

    ListenerSettings m_settings;
    std::function<void(const NoteArgument&)> m_openNote;
    // The start-up download may replace the data file while this is set;
    // the worker reads it, the main thread keeps it up to date.
    std::shared_ptr<std::atomic<int>> m_startupRetry;
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr; // lives on m_thread
    int m_windowId = 0;
    int m_retryTimer = 0;
    bool m_listening = false;
    bool m_stopped = false;
};

} // namespace pinwell::net
