/*
 * Serves and sends one-line open requests over a per-user local socket in the runtime directory.
 * The running copy's server gives each client a two-second deadline and reads one line. It passes
 * the key to the open callback, answers OK or NO, then disconnects, while malformed or overlong
 * input is aborted unanswered. askRunningCopyToOpen() is the blocking client, spending one timeout
 * budget across connect, write and read.
 */
#include "platform/NoteRequests.h"

#include "platform/InstanceLock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace pinwell::platform {

namespace {

constexpr qsizetype LongestRequest = 64; // "OPEN " + a key, with room to spare
constexpr int ClientSilenceMs = 2000;

QByteArray requestLine(const QString& key)
{
    return "OPEN " + key.toUtf8() + '\n';
}

} // namespace

NoteRequestServer::NoteRequestServer(std::function<bool(const QString&)> open, QObject* parent)
    : QObject(parent), m_open(std::move(open))
{
}

NoteRequestServer::~NoteRequestServer()
{
    if (m_server)
        m_server->close(); // removes the socket file
}

QString NoteRequestServer::socketPath()
{
    return QDir(InstanceLock::runtimeDirectory()).filePath(QStringLiteral("pinwell-jotbox.sock"));
}

bool NoteRequestServer::listen(QString* error)
{
    const QString path = socketPath();
    // Removes a leftover socket file so listen() does not fail on it; UserAccessOption limits
    // connections to the same user.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &NoteRequestServer::accept);
    return true;
}

void NoteRequestServer::accept()
{
    while (QLocalSocket* client = m_server->nextPendingConnection()) {
        client->setParent(this);
        // One single-shot deadline from connection time that reads do not restart; as the client's
        // child it is deleted with the client.
        auto* silence = new QTimer(client);
        silence->setSingleShot(true);
        connect(silence, &QTimer::timeout, client, &QLocalSocket::abort);
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::errorOccurred, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            if (!client->canReadLine()) {
                // There is no full line yet, and more than 64 buffered bytes can no longer be a
                // request.
                if (client->bytesAvailable() > LongestRequest)
                    client->abort();
                return;
            }
            // Reads at most 64 bytes, so a longer line arrives without its newline and is aborted
            // below.
            const QByteArray line = client->readLine(LongestRequest + 1);
            QString answer;
            if (line.startsWith("OPEN ") && line.endsWith('\n')) {
                const QString key = QString::fromUtf8(line.mid(5).chopped(1));
                answer = m_open && m_open(key) ? QStringLiteral("OK\n") : QStringLiteral("NO\n");
            }
            if (answer.isEmpty()) {
                client->abort();
                return;
            }
            client->write(answer.toLatin1());
            client->disconnectFromServer();
        });
        silence->start(ClientSilenceMs);
    }
}

bool askRunningCopyToOpen(const QString& key, int timeoutMs, QString* error)
{
    QElapsedTimer clock;
    clock.start();
    // Time left of the shared budget, clamped to at least 1 ms because Qt's waits treat -1 as no
    // timeout; e.g. 1000 ms with 400 spent gives 600.
    const auto left = [&] { return std::max(1, timeoutMs - int(clock.elapsed())); };
    QLocalSocket socket;
    socket.connectToServer(NoteRequestServer::socketPath());
    if (!socket.waitForConnected(left())) {
        if (error)
            *error = socket.errorString();
        return false;
    }
    socket.write(requestLine(key));
    if (!socket.waitForBytesWritten(left())) {
        if (error)
            *error = socket.errorString();
        return false;
    }
    QByteArray reply;
    // Reads until a newline or a timed-out wait. Only exactly "OK\n" succeeds, and an empty reply
    // means the server closed or never answered.
    while (!reply.contains('\n') && socket.waitForReadyRead(left()))
        reply += socket.readAll();
    reply += socket.readAll();
    if (reply == "OK\n")
        return true;
    if (error)
        *error = reply.isEmpty() ? QStringLiteral("no answer") : QStringLiteral("refused");
    return false;
}

} // namespace pinwell::platform
