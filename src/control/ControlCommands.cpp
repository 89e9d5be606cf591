#include "control/ControlCommands.h"

#include "control/ControlServices.h"
#include "core/AttachScan.h"
#include "core/NoteFileName.h"
#include "core/NoteKey.h"
#include "core/NoteMatcher.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "notes/NoteEvents.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/StdDate.h"
#include "platform/WindowRegistry.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Blanks.h"

#include <QCoreApplication>
#include <algorithm>

namespace pinwell::control {

namespace {

// Finding more notes than this asks before it opens them.
constexpr size_t FindAskAbove = 100;

QString keyOf(const Sticky& rec)
{
    return NoteKey(rec.ENTRYDATE, rec.ENTRYTIME, rec.ENTRYPER).toString();
}

// Window titles and attachment texts are compared on their first 100
// characters, the length both lists keep.
QString titleKey(const QString& title)
{
    return store::rightTrimmed(title.left(ControlCommands::AttachmentCompareLength));
}

platform::WindowRegistry& registry()
{
    return platform::WindowRegistry::instance();
}
} // namespace

ControlCommands::ControlCommands(ControlHost& host, platform::SettingsStore& settings,
                                 ProgramState& state, const ControlServices& services)
    : m_host(host), m_settings(settings), m_state(state), m_services(services)
{
}

void ControlCommands::startupNotesOrWait()
{
    if (settings::readFlag(m_settings, Setting::FTPShutdownSync)) {
        m_waitLimit = std::max(MinimumStartupWait,
                               settings::readInt(m_settings, Setting::FTPWaitTimeAtStartup));
        m_waitCount = 0;
        m_mode = WaitForSync;
    } else {
        OpenStartupNotes();
    }
}

void ControlCommands::tick()
{
    if (m_busy)
        return;
    BusyScope busy(*this);
    switch (m_mode) {
    case CloseNotes:
        CloseAllNotes();
        m_mode = CloseControl;
        break;
    case CloseControl:
        m_mode = Idle;
        m_host.closeControlWindow();
        break;
    case WaitForSync:
        if (++m_waitCount >= m_waitLimit) {
            m_mode = Idle;
            OpenStartupNotes();
        }
        break;
    case Restack:
        if (m_restackIndex < m_state.OpenNotes.size()) {
            registry().post(m_state.OpenNotes[m_restackIndex].windowId, notes::NoteEvent::Restack);
            ++m_restackIndex;
        } else {
            m_mode = ShowTrayMenu;
        }
        break;
    case ShowTrayMenu:
        showTrayMenu();
        break;
    default:
        idleTick();
        break;
    }
}

void ControlCommands::idleTick()
{
    minuteChecks(platform::Clock::stamp());
    if (m_state.StartupRetry == 1)
        return;
    WebUpdateCheck();
    if (!AttachScan::instance().collecting && ++m_scanCount >= TicksPerScan) {
        m_scanCount = 0;
        AttachmentScan();
    }
}

bool ControlCommands::minuteCheckDue(const StdDateTime& now) const
{
    return now.date != m_nextDate || now.time >= m_nextTime || m_state.NoteClosedFlag == 1;
}

void ControlCommands::minuteChecks(const StdDateTime& now)
{
    if (now.date != m_nextDate) {
        // The day has changed (or this is the first tick).
        m_state.SyncAfterTime = 0;
        if (m_state.StartupRetry == 1)
            OpenStartupNotes();
        if (m_state.StartupRetry == 0)
            CheckAlarms();
        NextMinute();
    } else {
        if (now.time >= m_nextTime || m_state.NoteClosedFlag == 1) {
            m_state.NoteClosedFlag = 0;
            if (m_state.StartupRetry == 1)
                OpenStartupNotes();
            if (m_state.StartupRetry == 0) {
                HourlyUpload();
                CheckAlarms();
            }
            NextMinute();
        }
        m_skipRightClick = 0;
    }
}

void ControlCommands::runMinuteCheck()
{
    if (m_busy || m_mode != Idle)
        return;
    BusyScope busy(*this);
    const StdDateTime now = platform::Clock::stamp();
    if (minuteCheckDue(now)) {
        minuteChecks(now);
        return;
    }
    // Woken for a minute that lies more than a minute ahead: the clock has
    // been put back (within the day; another day is due at once). The checks
    // go on from the next minute of the new time instead of waiting for the
    // clock to come round to the old one.
    if (m_nextTime - now.time > StdTime::Minute)
        NextMinute();
}

void ControlCommands::runWebUpdateCheck()
{
    if (m_busy || m_mode != Idle || m_state.StartupRetry == 1)
        return;
    BusyScope busy(*this);
    WebUpdateCheck();
}

void ControlCommands::runAttachmentScan()
{
    if (m_busy || m_mode != Idle || m_state.StartupRetry == 1 || AttachScan::instance().collecting)
        return;
    BusyScope busy(*this);
    m_scanCount = 0;
    AttachmentScan();
}

void ControlCommands::endStartupWait()
{
    if (m_mode != WaitForSync)
        return;
    m_waitCount = std::max(m_waitCount, m_waitLimit - 1);
    tick();
}

namespace {
// The moment a standard time of a standard date comes; times beyond the day
// (24:00 from NextMinute) fall on the next day.
QDateTime momentOf(qint32 date, qint32 time)
{
    const qint64 msecs = qint64(std::max(0, time - 1)) * 10;
    const QDate day = StdDate::toQDate(date).addDays(msecs / (24 * 3600 * 1000));
    return QDateTime(day, QTime::fromMSecsSinceStartOfDay(int(msecs % (24 * 3600 * 1000))));
}
} // namespace

qint64 ControlCommands::msecsToMinuteCheck(const QDateTime& now) const
{
    if (minuteCheckDue(StdDateTime::fromQDateTime(now)))
        return 0;
    // Not before the clock reads the next-minute time (a timer that fires
    // early only finds the check not due yet).
    return std::max<qint64>(1, now.msecsTo(momentOf(m_nextDate, m_nextTime)));
}

qint64 ControlCommands::msecsToWebUpdate(const QDateTime& now) const
{
    // Due once the clock reads later than SyncAfterTime, that is one
    // hundredth after it; a time beyond the day never comes (the day change
    // clears it).
    const qint64 due = m_state.SyncAfterTime + 1;
    if (m_state.SyncAfterTime <= 0 || due > StdTime::Last)
        return -1;
    const StdDateTime stamp = StdDateTime::fromQDateTime(now);
    if (stamp.time >= due)
        return 0;
    return std::max<qint64>(1, now.msecsTo(momentOf(stamp.date, qint32(due))));
}

qint64 ControlCommands::msecsToStartupWaitEnd() const
{
    if (m_mode != WaitForSync)
        return -1;
    return qint64(std::max(0, m_waitLimit - m_waitCount)) * TickMs;
}

void ControlCommands::NextMinute()
{
    const StdDateTime now = platform::Clock::stamp();
    const qint32 sinceMidnight = std::max(0, now.time - 1);
    int hour = sinceMidnight / StdTime::Hour;
    int minute = (sinceMidnight % StdTime::Hour) / StdTime::Minute + 1;
    if (minute == 60) {
        minute = 0;
        ++hour; // 23:59 gives 24:00, beyond every time of the day
    }
    m_nextDate = now.date;
    m_nextTime = hour * StdTime::Hour + minute * StdTime::Minute + 1;
}

QString ControlCommands::upperPer() const
{
    return m_state.EntryPer.toUpper();
}

bool ControlCommands::isCurrentUser(const QString& per) const
{
    return store::rightTrimmed(per).compare(store::rightTrimmed(m_state.EntryPer),
                                            Qt::CaseInsensitive) == 0;
}

void ControlCommands::readAlarms()
{
    m_attached.clear();
    m_alarms.clear();
    // Only the fields looked at are read, so the notes' texts are neither
    // read nor deciphered.
    static const std::vector<int> wanted = {
        StickyTable::field("ENTRYPER"),  StickyTable::field("ENTRYDATE"),
        StickyTable::field("ENTRYTIME"), StickyTable::field("WARNDATE"),
        StickyTable::field("WARNTIME"),  StickyTable::field("FILENAME")};
    m_sticky->clear();
    m_sticky->rec.ENTRYPER = upperPer();
    (void)m_sticky->select(Sticky::ENTRY_KEY, 1, {}, wanted, [&](const Sticky& r) {
        if (!isCurrentUser(r.ENTRYPER))
            return;
        const QString key = keyOf(r);
        if (key.isEmpty())
            return;
        const QString attachment = notes::attachmentText(r.FILENAME);
        if (!attachment.trimmed().isEmpty())
            m_attached.push_back({titleKey(attachment), key});
        if (r.WARNDATE != 0)
            m_alarms.push_back({key, r.WARNDATE, r.WARNTIME});
    });
    std::stable_sort(m_attached.begin(), m_attached.end(),
                     [](const AttachedNote& a, const AttachedNote& b) { return a.text < b.text; });
}

void ControlCommands::CheckAlarms()
{
    if (!m_sticky) {
        m_attached.clear();
        return;
    }
    const StdDateTime now = platform::Clock::stamp();
    // Most minutes nothing in the file has changed: the alarms and the
    // attachments found last time still hold, and only the clock moved.
    const quint64 stamp = m_sticky->handle().changeStamp();
    if (stamp == 0 || stamp != m_alarmsStamp || m_alarmsPer != m_state.EntryPer)
        readAlarms();
    m_alarmsStamp = stamp;
    m_alarmsPer = m_state.EntryPer;

    struct Due
    {
        QString key;
    };
    std::vector<Due> due;
    for (const Alarm& a : m_alarms) {
        // The time is the time of day alone: an alarm of yesterday at 15:00
        // is due today from 15:00 on.
        if (now.date < a.date || now.time < a.time)
            continue;
        due.push_back({a.key});
    }

    // Opened after the walk: a note window reads the notes table as it opens.
    for (const Due& d : due) {
        if (const int id = m_state.findOpenNote(d.key)) {
            registry().post(id, platform::Event::Restore);
            registry().post(id, platform::Event::GainFocus);
        } else {
            m_alarmOpen = true;
            OpenNote(d.key);
            m_alarmOpen = false;
        }
    }
}

bool ControlCommands::syncConditionsForTimedRun() const
{
    return m_state.NotesChanged == 1 && m_state.DownloadPending == 0 &&
           m_state.StartupSyncDone == 1 && m_state.ManageNotesThread == 0;
}

void ControlCommands::runSync(int mode, bool silent)
{
    if (silent)
        m_state.SyncSilent = 1;
    m_host.setTrayPicture(QStringLiteral("notes2.ico"));
    m_services.ftpSynchronize(mode);
    m_host.setTrayPicture(QStringLiteral("jotbox.ico"));
    if (silent)
        m_state.SyncSilent = 0;
}

void ControlCommands::HourlyUpload()
{
    const qint32 sinceMidnight = std::max(0, platform::Clock::clockTime() - 1);
    const QString hour =
        QStringLiteral("%1").arg(sinceMidnight / StdTime::Hour, 2, 10, QLatin1Char('0'));
    if (hour == m_lastHour)
        return;
    if (syncConditionsForTimedRun() && m_state.OpenNotes.empty() && m_services.ftpSynchronize)
        runSync(1);
    m_lastHour = hour;
}

void ControlCommands::WebUpdateCheck()
{
    if (m_state.SyncAfterTime <= 0 || m_state.SyncAfterTime >= platform::Clock::clockTime())
        return;
    m_state.SyncAfterTime = 0;
    if (syncConditionsForTimedRun() && m_services.ftpSynchronize)
        runSync(4);
}

void ControlCommands::StartupDownload()
{
    // Without a synchronisation run to call there is nothing to download.
    if (m_state.StartupSyncDone == 1 || !settings::readFlag(m_settings, Setting::FTPShutdownSync) ||
        !m_services.ftpSynchronize)
        return;
    m_state.DownloadPending = 1;
    m_state.StartupSyncDone = 1;
    m_host.setTrayPicture(QStringLiteral("notes2.ico"));
    m_services.ftpSynchronize(2);
    m_host.setTrayPicture(m_state.StartupRetry == 1 ? QStringLiteral("notes3.ico")
                                                    : QStringLiteral("jotbox.ico"));
}

void ControlCommands::OpenStartupNotes()
{
    m_state.SyncSilent = 1;
    StartupDownload();
    m_state.SyncSilent = 0;
    if (m_state.DownloadPending == 1) {
        if (m_state.SyncFailed == 1) {
            // Working offline: no retries, and no notes.
            m_host.setTrayPicture(QStringLiteral("jotbox.ico"));
            m_state.StartupRetry = 0;
            m_state.StartupSyncDone = 0;
            m_mode = Idle;
        } else {
            m_state.StartupRetry = 1;
            m_state.StartupSyncDone = 0;
        }
        return;
    }
    openCascaded(startupNotes());
    m_state.StartupRetry = 0;
    m_state.SyncFailed = 0;
    m_host.setTrayPicture(QStringLiteral("jotbox.ico"));
}

std::vector<QString>
ControlCommands::currentUsersNotes(const std::function<bool(const Sticky&)>& wanted)
{
    std::vector<QString> keys;
    if (!m_sticky)
        return keys;
    m_sticky->clear();
    m_sticky->rec.ENTRYPER = upperPer();
    const bool positioned = m_sticky->set(Sticky::ENTRY_KEY, 1) == store::NoError;
    while (positioned && m_sticky->next() == 0 && isCurrentUser(m_sticky->rec.ENTRYPER)) {
        if (!wanted(m_sticky->rec))
            continue;
        const QString key = keyOf(m_sticky->rec);
        if (!key.isEmpty())
            keys.push_back(key);
    }
    return keys;
}

std::vector<QString> ControlCommands::startupNotes()
{
    std::vector<QString> keys;
    if (!m_sticky)
        return keys;
    // One filtered read of the keys: a walk over every record of the user
    // would read and decipher all of their texts to keep a handful.
    static const std::vector<int> matching = {StickyTable::field("FILED"),
                                              StickyTable::field("SKIPONOPEN")};
    static const std::vector<int> wanted = {
        StickyTable::field("ENTRYPER"), StickyTable::field("ENTRYDATE"),
        StickyTable::field("ENTRYTIME"), StickyTable::field("STOREDID")};
    m_sticky->clear();
    m_sticky->rec.ENTRYPER = upperPer();
    m_sticky->rec.FILED = 0;
    m_sticky->rec.SKIPONOPEN = 2;
    std::vector<Sticky> found;
    if (m_sticky->select(Sticky::ENTRY_KEY, 1, matching, wanted, found) != store::NoError)
        return keys;
    for (const Sticky& r : found) {
        // A note with a password never opens unasked.
        if (!isCurrentUser(r.ENTRYPER) || !r.STOREDID.trimmed().isEmpty())
            continue;
        if (const QString key = keyOf(r); !key.isEmpty())
            keys.push_back(key);
    }
    return keys;
}

void ControlCommands::openCascaded(const std::vector<QString>& keys)
{
    // Opened after the walk: a note window reads the table too.
    int count = 0;
    for (const QString& key : keys)
        OpenNote(NoteArgument{*NoteKey::parse(key), ++count}.toString());
}

void ControlCommands::OpenNote(const QString& argument)
{
    // A note whose window still waits for its password brings that prompt
    // forward, as an open note comes forward.
    const QString key = argument.left(NoteKey::Length);
    if (const int id = m_state.findOpenNote(key))
        registry().post(id, notes::NoteEvent::Restack);
    else if (const int asking = m_state.findOpeningNote(key))
        registry().post(asking, notes::NoteEvent::Restack);
    else if (const auto parsed = NoteArgument::parse(argument))
        m_host.startNoteWindow(m_alarmOpen ? NoteMode::AlarmDue : NoteMode::Normal, *parsed);
}

void ControlCommands::NewNote()
{
    OpenNote(NoteKey::newNote(m_state.EntryPer).toString());
}

void ControlCommands::OpenNotesCommand(bool findMode)
{
    m_findMode = findMode;
    StartupDownload();
    const NoteMatcher matcher(m_state.FindWhat, m_state.MatchCase == 1 ? NoteMatcher::Case::Exact
                                                                       : NoteMatcher::Case::Fold);
    // A blank text would match every note: finding it opens nothing.
    if (m_findMode && matcher.isBlank()) {
        m_findMode = false;
        return;
    }
    const std::vector<QString> keys = currentUsersNotes([&](const Sticky& r) {
        if (!r.STOREDID.trimmed().isEmpty())
            return false; // never open a note with a password unasked
        if (m_findMode)
            return matcher.containsInNoteText(r.NOTETEXT) || matcher.contains(r.TITLEBAR);
        return r.FILED == 0 && r.SKIPONOPEN == 1;
    });
    // A short text can match hundreds of notes, each a window: ask first.
    if (m_findMode && keys.size() > FindAskAbove &&
        platform::Dialogs::instance().messageBox(
            QStringLiteral("%1 notes contain \"%2\".|Open them all?")
                .arg(keys.size())
                .arg(m_state.FindWhat.trimmed()),
            Translate(50), platform::Dialogs::Icon::Question,
            platform::Dialogs::Yes | platform::Dialogs::No,
            platform::Dialogs::No) != platform::Dialogs::Yes) {
        m_findMode = false;
        return;
    }
    openCascaded(keys);
    m_findMode = false;
}

void ControlCommands::CloseAllNotes()
{
    m_state.ShuttingDown = 1;
    for (auto it = m_state.OpenNotes.rbegin(); it != m_state.OpenNotes.rend(); ++it)
        registry().post(it->windowId, platform::Event::CloseDown);
    m_state.OpenNotes.clear();
    // Windows still asking for a password end unopened.
    for (const pinwell::OpenNote& n : m_state.OpeningNotes)
        registry().post(n.windowId, platform::Event::CloseDown);
    m_state.OpeningNotes.clear();
    // The notes live on this thread: they close (and save, quietly) now,
    // while they can still see that everything is being shut down.
    QCoreApplication::sendPostedEvents(nullptr, platform::NumberedEvent::type());
    m_state.ShuttingDown = 0;
}

void ControlCommands::readScreenSize()
{
    const QSize size = m_host.screenSize();
    m_screenWidth = size.width();
    m_screenHeight = size.height();
}

void ControlCommands::TileNotes()
{
    if (m_screenWidth <= 0)
        readScreenSize();
    const int width = std::max(1, m_screenWidth);
    // A screen narrower than one column still gets one column.
    const int columns = std::max(1, width / TileColumnWidth);
    const int step = width >= TileColumnWidth ? (width % TileColumnWidth) / columns : 0;
    m_state.TileStep = step;

    std::vector<pinwell::OpenNote> notes = m_state.OpenNotes;
    std::stable_sort(
        notes.begin(), notes.end(),
        [](const pinwell::OpenNote& a, const pinwell::OpenNote& b) { return a.noteId < b.noteId; });
    int x = 1;
    int y = m_state.NoteAdjustDown + 1;
    for (const pinwell::OpenNote& n : notes) {
        m_host.setTilePosition(n.windowId, x, y);
        x += TileColumnWidth + step;
        // A new row when the next note would not fit on the screen.
        if (x + TileNoteWidth + step > width) {
            x = 1;
            y += TileRowHeight;
        }
    }
    for (const pinwell::OpenNote& n : notes)
        registry().post(n.windowId, notes::NoteEvent::Tile);
}

void ControlCommands::postToAllNotes(int code)
{
    for (const pinwell::OpenNote& n : m_state.OpenNotes)
        registry().post(n.windowId, code);
}

void ControlCommands::HideAllNotes()
{
    const bool any = !m_state.OpenNotes.empty();
    postToAllNotes(notes::NoteEvent::HideByCommand);
    if (any)
        m_host.setTrayPicture(QStringLiteral("jotboxD.ico"));
}

void ControlCommands::ShowAllNotes()
{
    postToAllNotes(notes::NoteEvent::Show);
    m_host.setTrayPicture(QStringLiteral("jotbox.ico"));
}

void ControlCommands::DoubleClickAction()
{
    StartupDownload();
    readScreenSize();
    if (m_state.StartupRetry == 1) {
        m_state.StartupRetry = 0;
        m_host.setTrayPicture(QStringLiteral("jotbox.ico"));
    }
    m_mode = Idle;

    int key = -1;
    switch (m_state.TaskOpenLast) {
    case 1:
        key = Sticky::ENTRY_KEY;
        break;
    case 2:
        key = Sticky::CHANGEKEY;
        break;
    case 3:
        if (m_hiddenToggle) {
            m_hiddenToggle = false;
            postToAllNotes(notes::NoteEvent::Show);
            m_host.setTrayPicture(QStringLiteral("jotbox.ico"));
        } else {
            m_hiddenToggle = true;
            postToAllNotes(notes::NoteEvent::HideByToggle);
            m_host.setTrayPicture(QStringLiteral("jotboxC.ico"));
        }
        return;
    default:
        NewNote();
        return;
    }
    // The user's latest note by creation or by change: the last key at or
    // before (initials, the last possible date).
    if (!m_sticky) {
        NewNote();
        return;
    }
    m_sticky->clear();
    m_sticky->rec.ENTRYPER = upperPer();
    if (key == Sticky::ENTRY_KEY)
        m_sticky->rec.ENTRYDATE = StdDate::Last;
    else
        m_sticky->rec.CHANGEDATE = StdDate::Last;
    const bool positioned = m_sticky->set(key, 2) == store::NoError;
    const QString found =
        positioned && m_sticky->previous() == 0 && isCurrentUser(m_sticky->rec.ENTRYPER)
            ? keyOf(m_sticky->rec)
            : QString();
    if (found.isEmpty())
        NewNote();
    else
        OpenNote(found);
}

void ControlCommands::RightClickAction()
{
    if (m_skipRightClick) {
        // The click that closed the menu does not open it again.
        m_skipRightClick = 0;
        return;
    }
    if (m_state.SyncFailed == 0)
        StartupDownload();
    readScreenSize();
    if (m_state.StartupRetry == 1) {
        m_state.StartupRetry = 0;
        m_host.setTrayPicture(QStringLiteral("jotbox.ico"));
    }
    if (m_state.PopupFocus == 1) {
        m_restackIndex = 0;
        m_mode = Restack;
    } else {
        showTrayMenu();
    }
}

void ControlCommands::showTrayMenu()
{
    m_mode = Idle;
    m_host.showTrayMenu();
}

void ControlCommands::StopListener()
{
    const int id = m_state.ListenerThread;
    if (id <= 0)
        return;
    registry().post(id, platform::Event::Close);
    // The listener clears ListenerThread as it ends. A listener whose window
    // has gone without doing so is not waited for.
    while (m_state.ListenerThread != 0) {
        if (!registry().find(m_state.ListenerThread)) {
            m_state.ListenerThread = 0;
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

void ControlCommands::AttachmentScan()
{
    if (m_attached.empty())
        return;
    AttachScan& scan = AttachScan::instance();
    // Notes attached by a search text: the first note of each text, as for
    // titles. They are looked for in every title rather than by exact match.
    struct Search
    {
        QString text;   // the attachment text, mark and search
        QString needle; // the search alone, case-folded
        QString noteKey;
    };
    // m_attached is sorted by text, the first note of a text first: one
    // search per text, and every title is folded once for all of them.
    std::vector<Search> searches;
    for (const AttachedNote& a : m_attached) {
        if (!searches.empty() && searches.back().text == a.text)
            continue;
        const auto needle = notes::attachmentSearchText(a.text);
        if (!needle || needle->trimmed().isEmpty())
            continue;
        searches.push_back({a.text, needle->toCaseFolded(), a.noteKey});
    }
    const auto isDismissed = [&](const QString& key) {
        return std::any_of(m_state.DismissedAttachments.cbegin(),
                           m_state.DismissedAttachments.cend(),
                           [&](const QString& d) { return titleKey(d) == key; });
    };
    const auto open = [&](const QString& noteKey) {
        if (!m_state.findOpenNote(noteKey) && !m_state.findOpeningNote(noteKey))
            if (const auto parsed = NoteArgument::parse(noteKey))
                m_host.startNoteWindow(NoteMode::Normal, *parsed);
    };
    QStringList current, currentTitles;
    for (const platform::DesktopWindow& w : m_host.topLevelWindows()) {
        if (!w.visible || (scan.excludedWindow != 0 && w.id == scan.excludedWindow))
            continue;
        if (!scan.skipFlag) {
            scan.skipFlag = true;
            continue;
        }
        // A title never carries the search mark, so it cannot pass for a
        // search form.
        const QString title = notes::readableWindowTitle(w.title);
        if (title.isEmpty())
            continue;
        const QString key = titleKey(title);
        current << key;
        currentTitles << title;
        const QString folded = searches.empty() ? QString() : title.toCaseFolded();
        for (const Search& s : searches)
            if (folded.contains(s.needle) && !isDismissed(s.text))
                open(s.noteKey);
        if (isDismissed(key))
            continue;
        const auto found =
            std::lower_bound(m_attached.begin(), m_attached.end(), key,
                             [](const AttachedNote& a, const QString& k) { return a.text < k; });
        if (found == m_attached.end() || found->text != key)
            continue;
        open(found->noteKey);
    }
    // A dismissed note comes back the next time its window is shown: for a
    // search text, once no window's title holds it any more.
    const auto stillShown = [&](const QString& d) {
        const QString dismissed = titleKey(d);
        if (notes::attachmentSearchText(dismissed))
            return std::any_of(
                currentTitles.cbegin(), currentTitles.cend(),
                [&](const QString& title) { return notes::attachmentMatches(dismissed, title); });
        return current.contains(dismissed);
    };
    m_state.DismissedAttachments.erase(
        std::remove_if(m_state.DismissedAttachments.begin(), m_state.DismissedAttachments.end(),
                       [&](const QString& d) { return !stillShown(d); }),
        m_state.DismissedAttachments.end());
}

} // namespace pinwell::control
