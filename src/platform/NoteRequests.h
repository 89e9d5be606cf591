#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

namespace pinwell::platform {

// The running jotbox's door for the user's other processes: a local socket
// beside the instance lock in the runtime folder (private to the user). A
// client sends one line, "OPEN " and a note key, and hears "OK" when the
// running copy took the request, "NO" when it refused it. Anything else, a
// line longer than a request can be or a client that says nothing for two
// seconds, is closed without an answer.
class NoteRequestServer : public QObject
{
    Q_OBJECT
public:
    // `open` is asked on the owner's thread; false refuses the key.
    explicit NoteRequestServer(std::function<bool(const QString& key)> open,
                               QObject* parent = nullptr);
    ~NoteRequestServer() override;

    // Starts listening; a socket file left by a run that died is replaced
    // (only the holder of the instance lock listens). False with the reason.
    bool listen(QString* error);

    static QString socketPath();

private:
    void accept();

    std::function<bool(const QString&)> m_open;
    QLocalServer* m_server = nullptr;
};

// Asks the running copy to open the note; true when it answered "OK"
// within timeoutMs. Blocking; needs no event loop.
bool askRunningCopyToOpen(const QString& key, int timeoutMs, QString* error);

} // namespace pinwell::platform
