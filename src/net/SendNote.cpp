/*
 * Sends one note to another copy of the program over TCP and turns the outcome into a message for
 * the user. sendRequest gathers the address, port and document from the note and address records.
 * SendNote enciphers the document, connects, writes the hex and waits for /OK or /FAILURE,
 * blocking the whole time. SendNoteJob runs SendNote on a thread of its own and delivers the
 * result through finished on the job's thread, and sendOutcomeMessage builds the text to show for
 * that result.
 */
#include "net/SendNote.h"

#include "core/ProgramState.h"
#include "net/NoteMessage.h"
#include "platform/store/Blanks.h"

#include <QTcpSocket>
#include <QThread>

namespace pinwell::net {

namespace {

// A reply that may still grow into one of the two answers.
bool mayGrowIntoAnswer(const QByteArray& reply)
{
    // True for any prefix, the empty reply included. Example: "/F" may still become /FAILURE,
    // while "/X" cannot grow into either answer.
    return QByteArrayLiteral("/OK").startsWith(reply) ||
           QByteArrayLiteral("/FAILURE").startsWith(reply);
}

} // namespace

SendRequest sendRequest(const Sticky& note, const Sticky4& address, const QString& userName)
{
    SendRequest r;
    r.connectionName = store::rightTrimmed(address.CONNECTIONNAME);
    r.address = address.IPADDRESS.trimmed();
    // portOrDefault maps 0, and the signed 16-bit form of IPPORT, to a usable port.
    r.port = portOrDefault(address.IPPORT);
    r.document = writeNoteDocument(note, address.IPPASSWORD, userName);
    return r;
}

SendMessage sendOutcomeMessage(const SendRequest& request, const SendResult& result)
{
    const QString title = QStringLiteral("Network Send Error");
    switch (result.outcome) {
    case SendResult::Outcome::Accepted:
        return {};
    case SendResult::Outcome::NoConnection:
        // The Translate calls supply fixed texts; the connection name, address and port are added
        // so the failed target can be identified.
        return {Translate(248) + QLatin1Char(' ') + request.connectionName +
                    QStringLiteral("\r\rAddress: ") + request.address + QStringLiteral("  Port: ") +
                    QString::number(portOrDefault(request.port)),
                result.socketError, title};
    case SendResult::Outcome::WriteFailed:
        return {Translate(249), result.socketError, title};
    case SendResult::Outcome::TooLarge:
        return {Translate(249),
                QStringLiteral("The note is too long to send: %1 bytes, at most %2.")
                    .arg(request.document.size())
                    .arg(MaxDocumentBytes),
                title};
    case SendResult::Outcome::NoAnswer:
        return {Translate(249), QStringLiteral("No answer from the recipient."), title};
    case SendResult::Outcome::Refused: {
        // The last character of Translate(14) is dropped before it is used as the third part of
        // the message.
        QString error = Translate(14);
        error.chop(1);
        return {Translate(247), Translate(241), error};
    }
    }
    return {};
}

SendResult SendNote(const SendRequest& request)
{
    SendResult result;
    // A document the recipient cannot take whole is never sent: it would be
    // cut there and lost without a word.
    const QByteArray hex = encipherDocument(request.document);
    // encipherDocument returns empty both when the document is over MaxDocumentBytes and when
    // enciphering fails; both cases are reported as TooLarge.
    if (hex.isEmpty()) {
        result.outcome = SendResult::Outcome::TooLarge;
        return result;
    }
    const quint16 port = portOrDefault(request.port);
    QTcpSocket socket;
    bool connected = false;
    // There are two attempts, each waiting up to SendConnectTimeoutMs. socketError keeps the text
    // of the last failure, and abort resets the socket before the retry.
    for (int attempt = 0; attempt < 2 && !connected; ++attempt) {
        socket.connectToHost(request.address, port);
        connected = socket.waitForConnected(SendConnectTimeoutMs);
        if (!connected) {
            result.socketError = socket.errorString();
            socket.abort();
        }
    }
    if (!connected) {
        result.outcome = SendResult::Outcome::NoConnection;
        return result;
    }

    qint64 written = socket.write(hex);
    // This waits until the socket has flushed everything; setting written to -1 marks a timeout so
    // that the size test below fails.
    while (written == hex.size() && socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(SendConnectTimeoutMs)) {
            written = -1;
            break;
        }
    if (written != hex.size()) {
        result.outcome = SendResult::Outcome::WriteFailed;
        result.socketError = socket.errorString();
        socket.abort();
        return result;
    }

    for (int read = 0; read < SendReplyReads; ++read) {
        socket.waitForReadyRead(SendReplyIntervalMs);
        // The read size keeps the reply at 64 bytes or fewer in total.
        result.reply += socket.read(64 - result.reply.size());
        // The answer may come in pieces; anything else is complete as it is.
        if (!result.reply.isEmpty() && (result.reply == "/OK" || !mayGrowIntoAnswer(result.reply) ||
                                        result.reply == "/FAILURE"))
            break;
        // A closed connection with nothing left to read will bring no more reply.
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
    }
    socket.abort();
    // Only an exact /OK counts as Accepted. /FAILURE, a partial answer such as "/O" left when the
    // reads run out, or any other text counts as Refused.
    if (result.reply.isEmpty())
        result.outcome = SendResult::Outcome::NoAnswer;
    else if (result.reply == "/OK")
        result.outcome = SendResult::Outcome::Accepted;
    else
        result.outcome = SendResult::Outcome::Refused;
    return result;
}

SendNoteJob::SendNoteJob(SendRequest request, QObject* parent)
    : QObject(parent), m_request(std::move(request))
{
    // Registered so that finished can carry a SendResult across threads through queued delivery.
    qRegisterMetaType<pinwell::net::SendResult>();
}

SendNoteJob::~SendNoteJob()
{
    // Blocks until a running send returns, so the thread is not destroyed while it runs.
    if (m_thread)
        m_thread->wait();
}

void SendNoteJob::start()
{
    // A job sends only once; later calls do nothing.
    if (m_thread)
        return;
    // The request is captured by value, so the worker thread never reads members of this object.
    m_thread.reset(QThread::create([this, request = m_request] {
        const SendResult result = SendNote(request);
        // Queued, so finished is emitted on the thread this object lives in rather than on the
        // worker.
        QMetaObject::invokeMethod(
            this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
    }));
    m_thread->start();
}

bool SendNoteJob::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

} // namespace pinwell::net
