#include "cliplog/ClipboardLog.h"

#include "core/NoteKey.h"
#include "core/NoteRecords.h"
#include "core/NoteText.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "platform/Clock.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Blanks.h"
#include "platform/store/LockWaitBudget.h"
#include "platform/store/StoreError.h"

#include <QUrl>
#include <algorithm>

namespace pinwell::cliplog {

namespace {

int field(const char* label)
{
    return Sticky5Table::field(label);
}

} // namespace

LogReader::LogReader(const QString& dataDirectory) : m_log(dataDirectory) {}

int LogReader::open()
{
    int rc = m_log.open();
    if (rc == store::NoError)
        rc = m_log.overwriteDeleted();
    return rc;
}

std::vector<LogRow> LogReader::nextPage(const LogFilter& filter, int count, int* rc)
{
    std::vector<LogRow> out;
    if (rc)
        *rc = store::NoError;
    store::TableHandle::PageQuery q;
    q.key = filter.view == LogView::Favourites ? Sticky5::FAVORITE_KEY : Sticky5::LOG_KEY;
    q.limit = count;
    q.wanted = {field("LOGDATE"), field("LOGTIME"), field("FAVORITE"), field("SORTFIELD")};
    Sticky5 probe;
    probe.LOGUSER = filter.user;
    probe.LOGDATE =
        filter.view == LogView::OthersYesterday ? StdDate::addDays(filter.today, -1) : filter.today;
    probe.FAVORITE = 1;
    const store::Row values = m_log.values(probe);
    const auto equal = [&](const char* label) {
        q.equal.push_back({field(label), values[size_t(field(label))]});
    };
    switch (filter.view) {
    case LogView::Mine:
        equal("LOGUSER");
        break;
    case LogView::Today:
        equal("LOGUSER");
        equal("LOGDATE");
        break;
    case LogView::OthersYesterday:
        equal("LOGDATE");
        q.notEqual.push_back({field("LOGUSER"), values[size_t(field("LOGUSER"))]});
        break;
    case LogView::Patterns4:
    case LogView::Patterns5:
    case LogView::Patterns6: {
        const QStringList needles = upperPatterns(filter.patterns, int(filter.view));
        if (needles.isEmpty())
            return out; // a tab without patterns shows nothing
        equal("LOGUSER");
        q.containsAny.push_back({field("CONTENTS"), needles});
        break;
    }
    case LogView::Favourites:
        equal("LOGUSER");
        equal("FAVORITE");
        break;
    }
    const QString search = store::rightTrimmed(filter.search).toUpper();
    if (!search.trimmed().isEmpty())
        q.containsAny.push_back({field("CONTENTS"), {search}});
    if (m_hasLast) {
        q.hasAfter = true;
        q.after = m_log.values(m_last);
        q.afterRecno = m_lastRecno;
    }
    const int r = m_log.page(q, [&](const Sticky5& s, qint64 recno) {
        out.push_back({s.LOGDATE, s.LOGTIME, s.SORTFIELD, s.FAVORITE, recno});
        m_last = s;
        m_lastRecno = recno;
        m_hasLast = true;
    });
    if (rc)
        *rc = r;
    return out;
}

int LogReader::positionOn(const LogRow& row)
{
    m_log.clear();
    m_log.rec.LOGDATE = row.date;
    m_log.rec.LOGTIME = row.time;
    return m_log.get(Sticky5::LOG_KEY);
}

bool LogReader::find(const LogRow& row, qint64* recno)
{
    if (positionOn(row) != store::NoError)
        return false;
    if (recno)
        *recno = m_log.handle().currentRecordNumber();
    return true;
}

QString LogReader::contents(const LogRow& row)
{
    if (positionOn(row) != store::NoError)
        return QString();
    return notes::fromStoredText(m_log.rec.CONTENTS);
}

int LogReader::setFavourite(const LogRow& row)
{
    int rc = positionOn(row);
    if (rc != store::NoError)
        return rc;
    m_log.rec.FAVORITE = 1;
    return m_log.put();
}

int LogReader::remove(const LogRow& row)
{
    const int rc = positionOn(row);
    return rc == store::NoError ? int(m_log.remove()) : rc;
}

int LogReader::empty()
{
    m_hasLast = false;
    int rc = m_log.isOpen() ? store::NoError : m_log.open();
    // The pages the entries leave are overwritten, not merely freed.
    if (rc == store::NoError)
        rc = m_log.overwriteDeleted();
    // The table is made anew inside one transaction, so a step that fails
    // leaves every entry; the file itself stays, other handles have it open.
    if (rc == store::NoError)
        rc = m_log.beginBatch();
    if (rc != store::NoError)
        return rc;
    rc = m_log.create();
    if (rc != store::NoError) {
        m_log.discardBatch();
        return rc;
    }
    return m_log.flush(); // a commit that fails is rolled back by the store
}

int LogReader::purge(const QString& user, qint32 today, int days, int* deleted, int lockWaitMs)
{
    if (deleted)
        *deleted = 0;
    if (days <= 0)
        return store::NoError;
    if (!m_log.isOpen())
        return store::FileNotFound;
    store::LockWaitBudget wait(m_log.filePath(), lockWaitMs);
    const qint32 oldest = StdDate::addDays(today, -days);
    // The keys of what goes, read first; then one transaction deletes them.
    std::vector<std::pair<qint32, qint32>> doomed;
    m_log.clear();
    m_log.rec.LOGUSER = user;
    m_log.rec.FAVORITE = 0;
    int rc = wait.charge([&] {
        return m_log.select(Sticky5::LOG_KEY, 0, {field("LOGUSER"), field("FAVORITE")},
                            {field("LOGDATE"), field("LOGTIME")}, [&](const Sticky5& s) {
                                if (s.LOGDATE < oldest)
                                    doomed.emplace_back(s.LOGDATE, s.LOGTIME);
                            });
    });
    if (rc != store::NoError || doomed.empty())
        return rc;
    rc = wait.charge([&] { return m_log.beginBatch(); });
    if (rc != store::NoError)
        return rc; // locked past the wait: nothing deleted
    int gone = 0;
    for (const auto& [date, time] : doomed) {
        if (positionOn({date, time, {}, 0, 0}) != store::NoError)
            continue; // deleted meanwhile
        if (m_log.remove() == store::NoError)
            ++gone;
    }
    // A commit that fails is rolled back: nothing deleted.
    rc = wait.charge([&] { return m_log.flush(); });
    if (deleted && rc == store::NoError)
        *deleted = gone;
    return rc;
}

int noteFromText(const QString& dataDirectory, const QString& user, const QString& subject,
                 const QString& text, QString* noteKey)
{
    // The subject first, when the user has none of that name.
    Sticky2Table subjects(dataDirectory);
    int rc = subjects.open();
    if (rc != store::NoError)
        return rc;
    subjects.rec.ENTRYPER = user;
    subjects.rec.SUBJECT = subject;
    const bool found = subjects.get(Sticky2::SUBJECTKEY) == store::NoError;
    if (!found && (rc = insertSubject(dataDirectory, user, subject, nullptr)) != store::NoError)
        return rc;

    StickyTable notes(dataDirectory);
    rc = notes.open();
    if (rc != store::NoError)
        return rc;
    const int colour =
        std::clamp(settings::readInt(platform::SettingsStore::user(), Setting::DefaultColor), 1, 7);
    StdDateTime now = platform::Clock::stamp();
    for (int tries = 0; tries < 100; ++tries) {
        notes.clear();
        notes.rec.ENTRYPER = user;
        notes.rec.ENTRYDATE = now.date;
        notes.rec.ENTRYTIME = now.time;
        notes.rec.SUBJECT = subject;
        notes.rec.USECOLOR = quint8(colour);
        notes.rec.NOTETEXT = notes::toStoredText(store::rightTrimmed(text));
        rc = notes.add();
        if (rc != store::DuplicateKey)
            break;
        // A note of that hundredth exists: the next one.
        now.time = now.time >= StdTime::Last ? StdTime::Midnight : now.time + 1;
    }
    if (rc != store::NoError)
        return rc;
    ProgramState::instance().NotesChanged = 1;
    if (noteKey)
        *noteKey = NoteKey(notes.rec.ENTRYDATE, notes.rec.ENTRYTIME, user).toString();
    return store::NoError;
}

QString webAddress(const QString& text)
{
    const QString t = store::rightTrimmed(text);
    if (t.isEmpty())
        return QString();
    for (const QChar c : t)
        if (c.isSpace())
            return QString();
    QString candidate = t;
    if (t.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        candidate = QStringLiteral("http://") + t;
    const QUrl url(candidate, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return QString();
    return candidate;
}

} // namespace pinwell::cliplog
