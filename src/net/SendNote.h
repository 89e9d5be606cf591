#pragma once

#include "core/Tables.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QThread;

// Sending one note to another copy of the program: connect, write the
// enciphered message once, and wait for the short reply.
namespace pinwell::net {

struct SendRequest
{
    QString connectionName; // the address-book entry, for messages
    QString address;        // host name or IP address
    quint16 port = 0;       // 0: the default port
    QByteArray document;    // writeNoteDocument()
};

struct SendResult
{
    enum class Outcome {
        Accepted,     // the recipient answered "/OK"
        Refused,      // any other answer ("/FAILURE": the password)
        NoConnection, // two connects failed
        WriteFailed,
        TooLarge, // the document is longer than the recipient takes
        NoAnswer, // nothing came back within the ten reads
    };
    Outcome outcome = Outcome::NoAnswer;
    QString socketError; // the socket's text for NoConnection and WriteFailed
    QByteArray reply;
};

// How long one connect may take; it is tried twice.
inline constexpr int SendConnectTimeoutMs = 5000;
// The reply is read up to ten times, 200 ms apart.
inline constexpr int SendReplyReads = 10;
inline constexpr int SendReplyIntervalMs = 200;

// The request for a note and an address-book entry: the document holds the
// note (its text as given), the entry's password and the sender's name.
SendRequest sendRequest(const Sticky& note, const Sticky4& address, const QString& userName);

// What the sender is told about a send that did not go through, for the
// program's error window; an empty main text for a note that was accepted.
struct SendMessage
{
    QString mainText;
    QString secondLine;
    QString title;
};
SendMessage sendOutcomeMessage(const SendRequest& request, const SendResult& result);

// Sends and waits; blocks for up to two connects and the reply reads, so it
// runs on a worker thread.
SendResult SendNote(const SendRequest& request);

// Runs SendNote on a thread of its own and says when it is over, on the
// thread that made it. Destroying it waits for the send to end.
class SendNoteJob : public QObject
{
    Q_OBJECT
public:
    explicit SendNoteJob(SendRequest request, QObject* parent = nullptr);
    ~SendNoteJob() override;
    void start();
    bool isRunning() const;

signals:
    void finished(const pinwell::net::SendResult& result);

private:
    SendRequest m_request;
    std::unique_ptr<QThread> m_thread;
};

} // namespace pinwell::net

Q_DECLARE_METATYPE(pinwell::net::SendResult)
