/*
 * Receives notes over TCP on a thread of its own and stores them into the note file. The owner
 * object lives on the calling thread: start creates the worker and waits for its listen result,
 * copies the start-up retry flag into a shared atomic every 200 ms, and queues the worker's
 * shutdown when stopped. The worker queues accepted connections up to ListenerMaxWaiting and reads
 * one at a time into an IncomingMessage, under a deadline. A complete message is parsed, checked
 * against the password and stored, and the sender gets "/OK" or "/FAILURE". After a store the
 * owner is told through a queued call. While the retry flag is set, connections are refused and
 * nothing is stored.
 */
#include "net/ListeningSocket.h"

#include "core/ProgramState.h"
#include "core/Tables.h"
#include "core/TestHooks.h"
#include "net/NoteMessage.h"
#include "platform/Clock.h"
#include "platform/WindowRegistry.h"
#include "platform/store/Blanks.h"
#include "platform/store/Database.h"
#include "platform/store/Utf8Cut.h"

#include <QDir>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <sqlite3.h>

namespace pinwell::net {

namespace {

// How often the owner copies ProgramState's StartupRetry into the atomic that the worker reads.
constexpr int RetryMirrorMs = 200;
// A connection that was answered gets this long to take the answer.
constexpr int ReplyLingerMs = 2000;
// The line put between a received note's text and its sender's name.
constexpr int SenderLineLength = 16;
constexpr char16_t LongDash = 0x2014;
// FILENAME starts with the window place in 24 characters; what follows is the attachment.
constexpr int GeometryLength = 24; // FILENAME characters 1-24

// Makes password comparison ignore case and trailing blanks: "abc  " and "ABC" compare equal.
QString upperTrimmed(const QString& text)
{
    return store::rightTrimmed(text).toUpper();
}

} // namespace

// Lives on the listener's thread: the server, the connections and the store.
class ListeningSocket::Worker : public QObject
{
public:
    Worker(ListenerSettings settings, std::shared_ptr<std::atomic<int>> startupRetry,
           ListeningSocket* owner)
        : m_settings(std::move(settings)), m_startupRetry(std::move(startupRetry)), m_owner(owner)
    {
    }

    // Worker thread. Listens on all addresses; false with the reason when the
    // port cannot be used.
    bool listen(QString* error)
    {
        // Created here, on the worker thread, as children of the worker, so their signals are
        // handled on that thread.
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &Worker::accept);
        m_deadline = new QTimer(this);
        m_deadline->setSingleShot(true);
        // Started for each connection in next(); when it fires, the connection still being read is
        // dropped with no answer.
        connect(m_deadline, &QTimer::timeout, this, [this] { drop(); });
        if (m_server->listen(QHostAddress::Any, portOrDefault(m_settings.port)))
            return true;
        *error = m_server->errorString();
        return false;
    }

    // Worker thread: closes everything; the thread ends afterwards.
    void shutdown()
    {
        // The timer is stopped first so it cannot drop anything during teardown; sockets are
        // aborted before deletion, and the store is released on the thread that opened it before
        // the thread quits.
        m_deadline->stop();
        if (m_current)
            m_current->abort();
        for (QTcpSocket* s : m_waiting)
            s->abort();
        qDeleteAll(m_waiting);
        m_waiting.clear();
        delete m_current;
        m_current = nullptr;
        delete m_server;
        m_server = nullptr;
        m_db.reset();
        QThread::currentThread()->quit();
    }

private:
    bool startupRetry() const { return m_startupRetry->load() != 0; }

    void accept()
    {
        while (m_server && m_server->hasPendingConnections()) {
            QTcpSocket* s = m_server->nextPendingConnection();
            // Unread data stays with the system until the connection's turn.
            s->setReadBufferSize(MaxMessageBytes + 1);
            // While the retry flag is set, or when the queue is full, a new connection is closed
            // at once instead of waiting.
            if (startupRetry() || int(m_waiting.size()) >= ListenerMaxWaiting) {
                s->abort();
                delete s;
                continue;
            }
            m_waiting.push_back(s);
        }
        next();
    }

    // Takes the next waiting connection when none is being read.
    void next()
    {
        // read() can finish a connection at once, leaving m_current null, so the loop may go on
        // with the next waiting one.
        while (!m_current && !m_waiting.empty()) {
            QTcpSocket* s = m_waiting.front();
            m_waiting.pop_front();
            if (startupRetry()) {
                s->abort();
                delete s;
                continue;
            }
            m_current = s;
            m_message = std::make_unique<IncomingMessage>();
            connect(s, &QTcpSocket::readyRead, this, &Worker::read);
            // A sender that closes after its last bytes still has them read; an incomplete message
            // from a closed connection is then dropped.
            connect(s, &QTcpSocket::disconnected, this, &Worker::read);
            m_deadline->start(ListenerMessageTimeoutMs);
            // Bytes may already be buffered before the signals were connected, so the first read
            // is not left to readyRead.
            read();
        }
    }

    void read()
    {
        QTcpSocket* s = m_current;
        if (!s)
            return;
        // Reading stops once the message is complete or refused, so anything sent after it is
        // ignored.
        while (s->bytesAvailable() > 0 && m_message->state() == IncomingMessage::State::Incomplete)
            m_message->add(s->read(4096));
        switch (m_message->state()) {
        case IncomingMessage::State::Refused:
            drop();
            return;
        case IncomingMessage::State::Complete:
            handle();
            return;
        case IncomingMessage::State::Incomplete:
            if (s->state() != QAbstractSocket::ConnectedState)
                drop();
            return;
        }
    }

    // Ends the current connection without a reply.
    void drop()
    {
        // Taking the socket out of m_current makes a second drop, for example by the deadline, a
        // no-op; deleteLater is used because this may run inside one of the socket's own signals.
        if (QTcpSocket* s = std::exchange(m_current, nullptr)) {
            s->disconnect(this);
            s->abort();
            s->deleteLater();
        }
        finished();
    }

    // Ends the current connection with a reply.
    void reply(const QByteArray& answer)
    {
        // Only called from handle, which runs with a current connection. The socket is deleted
        // when the peer disconnects or after ReplyLingerMs, whichever comes first; the QPointer
        // keeps the timer away from a socket that is already gone.
        QTcpSocket* s = std::exchange(m_current, nullptr);
        s->disconnect(this);
        s->write(answer);
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QPointer<QTcpSocket> guard(s);
        QTimer::singleShot(ReplyLingerMs, this, [guard] {
            if (guard) {
                guard->abort();
                guard->deleteLater();
            }
        });
        s->disconnectFromHost();
        finished();
    }

    void finished()
    {
        m_deadline->stop();
        m_message.reset();
        // Queued, so the next connection starts after this one's signal handling has returned.
        QMetaObject::invokeMethod(this, &Worker::next, Qt::QueuedConnection);
    }

    void handle()
    {
        // The data file may be replaced by the start-up download: nothing is
        // stored into the file that is about to go.
        if (startupRetry())
            return drop();
        NoteMessage message;
        if (!readNoteDocument(m_message->document(), message))
            return drop();
        // With a blank password setting every sender is accepted; otherwise a wrong password is
        // answered "/FAILURE" and nothing is stored.
        if (!store::rightTrimmed(m_settings.password).isEmpty() &&
            upperTrimmed(message.sendPassword) != upperTrimmed(m_settings.password))
            return reply(QByteArrayLiteral("/FAILURE"));
        NoteKey key;
        // The sender hears "/OK" only once the note is in the file.
        if (storeNote(message, key) != store::NoError)
            return drop();
        reply(QByteArrayLiteral("/OK"));
        // The notice runs on the owner's thread through the queued call with m_owner as context.
        QMetaObject::invokeMethod(
            m_owner, [owner = m_owner, key] { owner->stored(key); }, Qt::QueuedConnection);
    }

    // The worker's lock waits stay short, so a note is stored (or given up)
    // while its sender still waits for the answer.
    void shortLockWait()
    {
        if (!m_db)
            m_db = store::Database::forThread(
                QDir(m_settings.dataDirectory).filePath(QStringLiteral("JOTBOX.TPS")));
        // Each lock wait of this thread's store connection ends after ListenerLockWaitMs.
        if (m_db->handle())
            sqlite3_busy_timeout(m_db->handle(), ListenerLockWaitMs);
    }

    int storeNote(const NoteMessage& message, NoteKey& key)
    {
        StickyTable notes(m_settings.dataDirectory);
        if (const int rc = notes.open(); rc != store::NoError)
            return rc;
        shortLockWait();
        const QString per = m_settings.entryPer;
        // The subject is cut to 25 characters, then trimmed.
        const QString subject =
            store::rightTrimmed(store::cutToCharacters(m_settings.inboxSubject, 25));

        Sticky2Table subjects(m_settings.dataDirectory);
        // The subject entry is ensured only when its table opens; a failed open is passed over,
        // but a failed add ends the store.
        if (subjects.open() == store::NoError) {
            subjects.clear();
            subjects.rec.ENTRYPER = per;
            subjects.rec.SUBJECT = subject;
            if (subjects.get(Sticky2::SUBJECTKEY) == store::RecordNotFound) {
                subjects.clear();
                subjects.rec.ENTRYPER = per;
                subjects.rec.SUBJECT = subject;
                if (const int rc = subjects.add(); rc != store::NoError)
                    return rc;
            }
            subjects.close();
        }

        const Sticky& in = message.note;
        Sticky n;
        n.ENTRYPER = per;
        // The entry date and time come from this machine's clock, not the sender's.
        const StdDateTime now = platform::Clock::stamp();
        n.ENTRYDATE = now.date;
        n.ENTRYTIME = now.time;
        n.WARNDATE = in.WARNDATE;
        n.WARNTIME = in.WARNTIME;
        n.USECOLOR = in.USECOLOR;
        n.SUBJECT = subject;
        n.TITLEBAR = in.TITLEBAR;
        n.FILED = in.FILED;
        // The sender's window place means nothing here; the attachment stays.
        n.FILENAME = store::rightTrimmed(QString(GeometryLength, QLatin1Char(' ')) +
                                         in.FILENAME.mid(GeometryLength));
        n.NAME = in.NAME;
        n.STREET = in.STREET;
        n.PHONE = in.PHONE;
        n.PHONE2 = in.PHONE2;
        n.CELL = in.CELL;
        n.EMAIL = in.EMAIL;
        n.WEB = in.WEB;
        n.SKIPONOPEN = in.SKIPONOPEN;
        QByteArray text = in.NOTETEXT;
        const QString sender = store::rightTrimmed(message.senderName);
        if (m_settings.appendSender && !sender.isEmpty())
            text = store::rightTrimmed(text) + "\r\n\r\n" +
                   QString(SenderLineLength, QChar(LongDash)).toUtf8() + "\r\n" + sender.toUtf8();
        // The limit is applied after the sender lines are added.
        n.NOTETEXT = store::cutCharacters(text, NoteTextLimit);

        // Two notes received within one hundredth of a second must not share
        // a key.
        for (int tries = 0; tries < 100; ++tries) {
            notes.rec = n;
            if (notes.get(Sticky::ENTRY_KEY) != store::NoError)
                break;
            n.ENTRYTIME = n.ENTRYTIME >= StdTime::Last ? StdTime::Midnight : n.ENTRYTIME + 1;
        }
        notes.rec = n;
        const int rc = notes.add();
        notes.close();
        if (rc == store::NoError)
            key = NoteKey(n.ENTRYDATE, n.ENTRYTIME, n.ENTRYPER);
        return rc;
    }

    ListenerSettings m_settings;
    std::shared_ptr<std::atomic<int>> m_startupRetry;
    ListeningSocket* m_owner;
    QTcpServer* m_server = nullptr;
    QTimer* m_deadline = nullptr;
    std::deque<QTcpSocket*> m_waiting;
    QTcpSocket* m_current = nullptr;
    std::unique_ptr<IncomingMessage> m_message;
    std::shared_ptr<store::Database> m_db;
};

// The atomic starts from the current flag, so the worker sees it before the first timer tick.
ListeningSocket::ListeningSocket(const ListenerSettings& settings,
                                 std::function<void(const NoteArgument&)> openNote)
    : m_settings(settings), m_openNote(std::move(openNote)),
      m_startupRetry(std::make_shared<std::atomic<int>>(ProgramState::instance().StartupRetry))
{
}

ListeningSocket* ListeningSocket::start(const ListenerSettings& settings,
                                        std::function<void(const NoteArgument&)> openNote)
{
    auto* self = new ListeningSocket(settings, std::move(openNote));
    self->m_thread = std::make_unique<QThread>();
    self->m_thread->setObjectName(QStringLiteral("ListeningSocket"));
    self->m_worker = new Worker(settings, self->m_startupRetry, self);
    self->m_worker->moveToThread(self->m_thread.get());
    // The worker is deleted on its own thread once the thread has finished.
    connect(self->m_thread.get(), &QThread::finished, self->m_worker, &QObject::deleteLater);
    self->m_thread->start();

    QString error;
    bool listening = false;
    Worker* worker = self->m_worker;
    // Blocks until listen has run on the worker thread, so the references to the locals stay
    // valid. A failed listen does not stop start: the object is still registered and returned,
    // with m_listening false.
    QMetaObject::invokeMethod(
        worker, [worker, &listening, &error] { listening = worker->listen(&error); },
        Qt::BlockingQueuedConnection);
    self->m_listening = listening;
    if (!listening)
        std::fprintf(stderr, "jotbox: the network listener cannot use port %u: %s\n",
                     unsigned(portOrDefault(settings.port)), qPrintable(error));

    self->m_windowId = platform::WindowRegistry::instance().add(self);
    ProgramState::instance().ListenerThread = self->m_windowId;
    self->m_retryTimer = self->startTimer(RetryMirrorMs);
    return self;
}

// end checks m_stopped, so destruction after stop does nothing more.
ListeningSocket::~ListeningSocket()
{
    end();
}

void ListeningSocket::stop()
{
    if (m_stopped)
        return;
    end();
    deleteLater();
}

// Blocks the calling thread until the worker has shut down and its thread has ended.
void ListeningSocket::end()
{
    if (m_stopped)
        return;
    m_stopped = true;
    if (m_retryTimer)
        killTimer(m_retryTimer);
    if (m_thread) {
        Worker* worker = m_worker;
        QMetaObject::invokeMethod(
            worker, [worker] { worker->shutdown(); }, Qt::QueuedConnection);
        m_thread->wait();
        m_thread.reset();
    }
    platform::WindowRegistry::instance().remove(m_windowId);
    ProgramState& state = ProgramState::instance();
    // Cleared only when it still holds this object's id.
    if (state.ListenerThread == m_windowId)
        state.ListenerThread = 0;
}

bool ListeningSocket::event(QEvent* event)
{
    // Close and CloseDown stop the listener; every other numbered event is taken without effect.
    if (event->type() == platform::NumberedEvent::type()) {
        const int code = static_cast<platform::NumberedEvent*>(event)->code();
        if (code == platform::Event::Close || code == platform::Event::CloseDown)
            stop();
        return true;
    }
    return QObject::event(event);
}

void ListeningSocket::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_retryTimer)
        m_startupRetry->store(ProgramState::instance().StartupRetry);
    else
        QObject::timerEvent(event);
}

// Runs on the owner's thread after each stored note: marks the notes as changed, logs and emits
// the key, and opens the note when openReceived is set.
void ListeningSocket::stored(const NoteKey& key)
{
    ProgramState::instance().NotesChanged = 1;
    say(QStringLiteral("note received ") + key.toString());
    emit noteStored(key.toString());
    if (m_settings.openReceived && m_openNote)
        m_openNote(NoteArgument{key, 0});
}

} // namespace pinwell::net
