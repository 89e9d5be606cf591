/*
 * Runs Manage notes loads on one worker thread that keeps its own database connection. The owner's
 * thread calls start(), which numbers the load, interrupts any running statement and leaves the
 * job as the single pending one; the thread takes it, and a Run reads the chosen view in chunks of
 * records, filtering each by the user's initials and the search. Gathered rows go back by queued
 * calls in batches, and each delivery is dropped unless its number still equals m_current, so a
 * newer start, a cancel or destruction silences every earlier load. finished or failed comes last
 * and clears the active load.
 */
#include "manage/ManageLoader.h"

#include "core/NoteFileName.h"
#include "core/NoteMatcher.h"
#include "core/Tables.h"
#include "manage/NotePreview.h"
#include "platform/store/KeyScan.h"
#include "platform/store/StoredText.h"

#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace pinwell::manage {

namespace {

using store::KeyScan;
using Clock = std::chrono::steady_clock;

// Records read per statement: each chunk is one short read transaction.
constexpr int ChunkRows = 256;
// Rows per batch handed to the window; the first one is smaller and leaves
// sooner, so the first rows show at once, and a batch also leaves once it
// has waited long enough, so a search that finds little still shows what it
// found.
constexpr size_t BatchRows = 256;
// A batch leaves when either limit is reached, checked only between chunks and after each subject:
// the first at 32 rows or 10 ms after the load began, later ones at 256 rows or 50 ms after the
// batch before.
constexpr size_t FirstBatchRows = 32;
constexpr auto BatchWait = std::chrono::milliseconds(50);
constexpr auto FirstBatchWait = std::chrono::milliseconds(10);

// The columns of STICKY a note row needs, in this order.
enum NoteColumn {
    ColEntryPer,
    ColEntryDate,
    ColEntryTime,
    ColWarnDate,
    ColChangeDate,
    ColUseColor,
    ColSubject,
    ColTitle,
    ColFiled,
    ColFileName,
    ColStoredId,
    ColNoteText, // only when a search or the previews need it
};
// Store field numbers, one per NoteColumn and in the same order; noteColumns drops the last one
// when the text isn't needed, which holds only while ColNoteText stays last.
const std::vector<int> NoteFields{0, 1, 2, 3, 5, 7, 8, 9, 10, 11, 19, 22};

// Whether the record's initials are the user's, compared as the keys do.
bool sameInitials(QByteArrayView stored, const QByteArray& user)
{
    // When either side has a byte above 0x7F, both are decoded and compared case-insensitively by
    // Qt; otherwise the bytes are folded A-Z only, with no conversion per record.
    const auto nonAscii = [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; };
    if (std::any_of(stored.begin(), stored.end(), nonAscii) ||
        std::any_of(user.begin(), user.end(), nonAscii))
        return QString::fromUtf8(stored).compare(QString::fromUtf8(user), Qt::CaseInsensitive) == 0;
    if (stored.size() != user.size())
        return false;
    // ASCII path: "jd" against "JD" folds both to "JD" and matches; a different length has already
    // failed.
    for (qsizetype i = 0; i < stored.size(); ++i) {
        char a = stored[i], b = user[i];
        if (a >= 'a' && a <= 'z')
            a = char(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = char(b - 'a' + 'A');
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

class ManageLoader::Worker
{
public:
    struct Job
    {
        // Zero until start() gives the job its number.
        quint64 load = 0;
        LoadRequest request;
        std::optional<SubjectRow> subject; // one subject's notes
    };

    Worker(ManageLoader* owner, QString path) : m_owner(owner), m_path(std::move(path))
    {
        m_thread = std::thread([this] { run(); });
    }

    ~Worker()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
            m_pending.reset();
        }
        // Bumping the number makes the running Run and every queued delivery see themselves as
        // cancelled before join waits for the thread.
        m_current.fetch_add(1);
        // Cuts a long statement short so that join need not wait for it to finish on its own.
        interruptRunning();
        m_wake.notify_all();
        m_thread.join();
    }

    quint64 start(Job job)
    {
        // fetch_add returns the previous value, so the first load is 1 and 0 keeps meaning "none"
        // for m_active.
        const quint64 load = m_current.fetch_add(1) + 1;
        job.load = load;
        m_active = load;
        // Interrupting before the job is stored ends the old statement at once; the old Run then
        // finds itself cancelled at its next check.
        interruptRunning();
        {
            const std::lock_guard lock(m_mutex);
            // A job still waiting is replaced, so only the newest request ever runs.
            m_pending = std::move(job);
        }
        m_wake.notify_all();
        return load;
    }

    void cancel()
    {
        // No load carries the new number, so every load is cancelled until the next start;
        // m_active is cleared to match.
        m_current.fetch_add(1);
        m_active = 0;
        interruptRunning();
        const std::lock_guard lock(m_mutex);
        m_pending.reset();
    }

    // Owner's thread: whether batches of this load may still be handed out.
    bool current(quint64 load) const { return m_current.load() == load; }
    quint64 active() const { return m_active; }
    // Clears only when the ending load is the active one, so an older load never clears a newer
    // one's mark.
    void ended(quint64 load)
    {
        if (m_active == load)
            m_active = 0;
    }

private:
    // Under m_dbMutex because run() sets and resets m_db on the worker thread; before the
    // connection exists there is nothing to interrupt, and the number check still cancels.
    void interruptRunning()
    {
        const std::lock_guard lock(m_dbMutex);
        if (m_db)
            m_db->interrupt();
    }

    void run()
    {
        // The connection belongs to this thread for the worker's whole life; the local copy keeps
        // it alive until the loop ends.
        auto db = store::Database::forThread(m_path);
        {
            const std::lock_guard lock(m_dbMutex);
            m_db = db;
        }
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_quit || m_pending; });
                if (m_quit)
                    break;
                job = std::move(*m_pending);
                m_pending.reset();
            }
            // A job superseded or cancelled between being stored and taken is skipped without a
            // statement.
            if (!current(job.load))
                continue;
            // Run keeps a reference to job, which lives until this iteration ends, after go()
            // returns.
            Run(*this, job).go();
        }
        const std::lock_guard lock(m_dbMutex);
        m_db.reset();
    }

    // One load on the worker's thread.
    class Run
    {
    public:
        // lastSent starts at construction, so the first batch's 10 ms wait counts from the start
        // of the load; the texts are read only for a search or for previews.
        Run(Worker& worker, const Job& started)
            : w(worker), job(started), matcher(job.request.search, NoteMatcher::Case::Fold),
              user(job.request.entryPer.trimmed().toUtf8()),
              readText(!matcher.isBlank() || job.request.previews), lastSent(Clock::now())
        {
        }

        void go()
        {
            int rc = store::NoError;
            // A subject job streams that subject's notes whatever view the request names.
            if (job.subject) {
                rc = subjectNotes(*job.subject, nullptr);
            } else {
                switch (job.request.view) {
                case View::Subjects:
                    rc = subjects();
                    break;
                case View::ByCreated:
                    rc = notesInKeyOrder(Sticky::ENTRY_KEY);
                    break;
                case View::ByChanged:
                    rc = notesInKeyOrder(Sticky::CHANGEKEY);
                    break;
                case View::All:
                case View::Unfiled:
                    rc = allNotes(job.request.view == View::Unfiled);
                    break;
                }
            }
            // A cancelled load sends nothing more, not even its end, so the owner sees only the
            // newer load's end.
            if (cancelled())
                return;
            flush(true);
            const quint64 load = job.load;
            // Everything is captured by value because Run ends when go() returns; the owner is
            // checked first, and the worker it owns lives as long as it does.
            QPointer<ManageLoader> owner(w.m_owner);
            Worker* worker = &w;
            if (rc == store::NoError) {
                const int found = matches;
                QMetaObject::invokeMethod(
                    w.m_owner,
                    [owner, worker, load, found] {
                        // Queued from the same thread to the same object after the batches, so it
                        // arrives after them; a load cancelled meanwhile ends silently.
                        if (!owner || !worker->current(load))
                            return;
                        worker->ended(load);
                        emit owner->finished(load, found);
                    },
                    Qt::QueuedConnection);
            } else {
                QMetaObject::invokeMethod(
                    w.m_owner,
                    [owner, worker, load, rc] {
                        if (!owner || !worker->current(load))
                            return;
                        worker->ended(load);
                        emit owner->failed(load, rc);
                    },
                    Qt::QueuedConnection);
            }
        }

    private:
        bool cancelled() const { return !w.current(job.load); }

        std::vector<int> noteColumns() const
        {
            std::vector<int> columns = NoteFields;
            if (!readText)
                columns.pop_back();
            return columns;
        }

        // The row of the record, or nothing when it fails the search.
        std::optional<NoteRow> noteRow(const KeyScan::Record& r)
        {
            NoteRow row;
            // A stored id marks the note as having a password.
            row.locked = !r.bytes(ColStoredId).isEmpty();
            const QByteArrayView text = readText ? r.bytes(ColNoteText) : QByteArrayView();
            // With a search, password notes never pass and others need the text in their title or
            // note text; with a blank search every note passes. Without readText the text view is
            // empty.
            if (!matcher.isBlank() && (row.locked || !(matcher.contains(r.bytes(ColTitle)) ||
                                                       matcher.containsInNoteText(text))))
                return std::nullopt;
            row.recno = r.recno();
            row.entryPer = lastEntryPer.of(r.bytes(ColEntryPer));
            row.entryDate = qint32(r.number(ColEntryDate));
            row.entryTime = qint32(r.number(ColEntryTime));
            row.warnDate = qint32(r.number(ColWarnDate));
            row.changeDate = qint32(r.number(ColChangeDate));
            row.useColor = quint8(r.number(ColUseColor));
            row.filed = quint8(r.number(ColFiled));
            row.subject = lastSubject.of(r.bytes(ColSubject));
            row.title = r.text(ColTitle);
            row.attachment = notes::attachmentText(store::fromStoredText(r.bytes(ColFileName)));
            // Password notes never get a preview.
            if (!row.locked && job.request.previews)
                row.preview = rowPreview(text);
            // Counts only rows that passed; finished reports this count.
            ++matches;
            return row;
        }

        // Reads 256 records at a time until the end, an error, a cancel or stop, handing batches
        // out between chunks; a cancel returns NoError and go() then stays silent.
        int scanNotes(KeyScan& scan, const std::function<bool(const KeyScan::Record&)>& take)
        {
            for (;;) {
                if (cancelled())
                    return store::NoError;
                bool atEnd = false;
                const int rc = scan.readChunk(ChunkRows, take, &atEnd);
                if (rc != store::NoError || atEnd || stop)
                    return rc;
                flush(false);
            }
        }

        int notesInKeyOrder(int key)
        {
            KeyScan scan(db(), Sticky::definition(), key, noteColumns(), true);
            // The range is the first key part only, the user's initials.
            scan.setRange(userProbe(), 1);
            return scanNotes(scan, [&](const KeyScan::Record& r) {
                if (auto row = noteRow(r))
                    notes.push_back(std::move(*row));
                return !cancelled();
            });
        }

        int allNotes(bool unfiledOnly)
        {
            // No key: stored order, so each record's initials are checked here, as no range
            // narrows them.
            KeyScan scan(db(), Sticky::definition(), -1, noteColumns());
            return scanNotes(scan, [&](const KeyScan::Record& r) {
                if (sameInitials(r.bytes(ColEntryPer), user) &&
                    !(unfiledOnly && r.number(ColFiled) == 1)) {
                    if (auto row = noteRow(r))
                        notes.push_back(std::move(*row));
                }
                return !cancelled();
            });
        }

        // The notes of a subject: the subject key's range of its initials and
        // name, compared as the key compares them.
        std::unique_ptr<KeyScan> subjectScan(const SubjectRow& subject)
        {
            Sticky probe;
            probe.ENTRYPER = subject.entryPer;
            probe.SUBJECT = subject.subject;
            store::Row row;
            Sticky::fields(probe, [&](const auto& v) { row.push_back(toValue(v)); });
            auto scan = std::make_unique<KeyScan>(db(), Sticky::definition(), Sticky::SUBJECT_KEY,
                                                  noteColumns());
            // The range covers two key parts, the initials and the subject name.
            scan->setRange(row, 2);
            return scan;
        }

        // A subject's notes that pass the search: gathered into *out, or
        // without out streamed in batches.
        int subjectNotes(const SubjectRow& subject, std::vector<NoteRow>* out)
        {
            // Without out, rows join the streamed notes and leave with the next flush.
            std::vector<NoteRow>& into = out ? *out : notes;
            return scanNotes(*subjectScan(subject), [&](const KeyScan::Record& r) {
                if (auto note = noteRow(r))
                    into.push_back(std::move(*note));
                return !cancelled();
            });
        }

        int subjectHasNotes(const SubjectRow& subject, bool* has)
        {
            *has = false;
            const int before = matches;
            const int rc = scanNotes(*subjectScan(subject), [&](const KeyScan::Record& r) {
                if (noteRow(r)) {
                    *has = true;
                    // stop ends scanNotes after this chunk; the callback's false return is not
                    // relied on alone.
                    stop = true;
                }
                return !cancelled() && !*has;
            });
            // One note that passes is all a collapsed subject looks for.
            matches = before + (*has ? 1 : 0);
            // Reset so the next subject's scan isn't cut short.
            stop = false;
            return rc;
        }

        int subjects()
        {
            // Reads the initials and the subject name in subject key order, limited to the user's
            // initials.
            KeyScan scan(db(), Sticky2::definition(), Sticky2::SUBJECTKEY, {0, 1});
            scan.setRange({job.request.entryPer, QString()}, 1);
            // Subjects are read a chunk at a time; each one's notes in
            // statements of their own after the chunk is done.
            for (;;) {
                if (cancelled())
                    return store::NoError;
                std::vector<SubjectRow> chunk;
                bool atEnd = false;
                int rc = scan.readChunk(
                    ChunkRows,
                    [&](const KeyScan::Record& r) {
                        SubjectRow s;
                        s.recno = r.recno();
                        s.entryPer = r.text(0);
                        s.subject = r.text(1);
                        chunk.push_back(std::move(s));
                        return true;
                    },
                    &atEnd);
                if (rc != store::NoError)
                    return rc;
                for (SubjectRow& s : chunk) {
                    if (cancelled())
                        return store::NoError;
                    // Expanded subjects get their passing notes; collapsed ones only learn whether
                    // any note passes.
                    if (job.request.expandAll || job.request.expanded.count(s.recno)) {
                        rc = subjectNotes(s, &s.notes);
                        s.notesLoaded = true;
                        s.hasNotes = !s.notes.empty();
                    } else {
                        rc = subjectHasNotes(s, &s.hasNotes);
                    }
                    if (rc != store::NoError)
                        return rc;
                    // A subject counts as one row plus its notes toward the batch size: an
                    // expanded subject with 40 notes adds 41.
                    queuedNotes += s.notes.size() + 1;
                    subjectRows.push_back(std::move(s));
                    flush(false);
                }
                if (atEnd)
                    return store::NoError;
            }
        }

        static store::Value toValue(const QString& s) { return s; }
        static store::Value toValue(const QByteArray& b) { return b; }
        // Every field that isn't text or bytes goes in as a qint64.
        template <class T> static store::Value toValue(const T& n) { return qint64(n); }

        // A record with only the initials set, turned into a row in field order for setRange.
        store::Row userProbe() const
        {
            Sticky probe;
            probe.ENTRYPER = job.request.entryPer;
            store::Row row;
            Sticky::fields(probe, [&](const auto& v) { row.push_back(toValue(v)); });
            return row;
        }

        std::shared_ptr<store::Database> db() const { return w.m_db; }

        // Hands what has been gathered to the owner's thread: a full batch,
        // one that has waited long enough, or (at the end) the rest.
        void flush(bool atEnd)
        {
            const size_t queued = notes.size() + queuedNotes;
            if (queued == 0 && subjectRows.empty())
                return;
            const size_t wanted = sentAny ? BatchRows : FirstBatchRows;
            const auto wait = sentAny ? BatchWait : FirstBatchWait;
            // With 20 rows queued and nothing sent yet, the batch waits at 5 ms and leaves at the
            // first check past 10 ms.
            if (!atEnd && queued < wanted && Clock::now() - lastSent < wait)
                return;
            const quint64 load = job.load;
            QPointer<ManageLoader> owner(w.m_owner);
            Worker* worker = &w;
            if (!subjectRows.empty()) {
                QMetaObject::invokeMethod(
                    w.m_owner,
                    [owner, worker, load, batch = std::move(subjectRows)] {
                        if (owner && worker->current(load))
                            emit owner->subjectsLoaded(load, batch);
                    },
                    Qt::QueuedConnection);
                subjectRows.clear();
                queuedNotes = 0;
            }
            if (!notes.empty()) {
                QMetaObject::invokeMethod(
                    w.m_owner,
                    [owner, worker, load, batch = std::move(notes)] {
                        if (owner && worker->current(load))
                            emit owner->notesLoaded(load, batch);
                    },
                    Qt::QueuedConnection);
                notes.clear();
                notes.reserve(BatchRows);
            }
            sentAny = true;
            lastSent = Clock::now();
        }

        // Neighbouring rows mostly share their initials and often their
        // subject: they share one QString too.
        struct LastText
        {
            QByteArray bytes;
            QString value;
            bool set = false;
            // Converts only when the bytes differ from the last ones seen; otherwise returns the
            // same QString.
            const QString& of(QByteArrayView b)
            {
                if (!set || b != QByteArrayView(bytes)) {
                    bytes = b.toByteArray();
                    value = QString::fromUtf8(b);
                    set = true;
                }
                return value;
            }
        };

        Worker& w;
        // Refers to the job in run()'s loop, which outlives this Run.
        const Job& job;
        LastText lastEntryPer;
        LastText lastSubject;
        NoteMatcher matcher;
        QByteArray user;
        bool readText;
        int matches = 0;
        bool stop = false;
        bool sentAny = false;
        Clock::time_point lastSent;
        std::vector<NoteRow> notes;
        std::vector<SubjectRow> subjectRows;
        size_t queuedNotes = 0;
    };

    ManageLoader* m_owner;
    QString m_path;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_pending;
    bool m_quit = false;
    // Shared between both threads: the number of the only load allowed to deliver.
    std::atomic<quint64> m_current{0};
    quint64 m_active = 0; // owner's thread only
    std::mutex m_dbMutex;
    // Set and reset by the worker thread, read by interruptRunning on the owner's thread, both
    // under m_dbMutex.
    std::shared_ptr<store::Database> m_db;
};

// The worker thread starts here, on the notes file in the data directory.
ManageLoader::ManageLoader(QString dataDirectory, QObject* parent)
    : QObject(parent),
      m_worker(std::make_unique<Worker>(
          this, QDir(dataDirectory).filePath(QString::fromLatin1(NotesFileBase) + ".TPS")))
{
}

// Destroying the Worker cancels the load and joins its thread.
ManageLoader::~ManageLoader() = default;

quint64 ManageLoader::load(const LoadRequest& request)
{
    // The zero load number is replaced by start().
    return m_worker->start({0, request, std::nullopt});
}

quint64 ManageLoader::loadSubjectNotes(const LoadRequest& request, const SubjectRow& subject)
{
    return m_worker->start({0, request, subject});
}

void ManageLoader::cancel()
{
    m_worker->cancel();
}

bool ManageLoader::isLoading() const
{
    // True from a start until its finished or failed is handled or cancel() is called.
    return m_worker->active() != 0;
}

} // namespace pinwell::manage
