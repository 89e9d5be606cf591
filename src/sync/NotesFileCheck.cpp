/*
 * Checks the notes file of a data directory for damaged pages and, when it is damaged, looks
 * through the roll-back copies, newest first, for one that passes. checkNotesFile does the work on
 * whatever thread calls it. NotesFileChecker runs it on a low-priority worker and hands the result
 * back by a queued call. Its finish keeps the "-damaged" marker in step with the result and shows
 * the message once per damage. A shared atomic flag lets cancel() stop a check; start() makes a
 * new flag each time, so a result queued by an earlier thread still holds its old, already set
 * flag and is dropped.
 */
#include "sync/NotesFileCheck.h"

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/store/Database.h"
#include "platform/store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>
#include <algorithm>

namespace pinwell::sync {

namespace {
const QString NotesFileName = QStringLiteral("JOTBOX.TPS");
// The message shows this many of the check's findings; the marker keeps all.
constexpr int FindingsShown = 3;
} // namespace

// The "JOTBOX.0*" filter only narrows the listing; the expression, which ignores case, keeps
// JOTBOX.001 to JOTBOX.010 and drops names such as JOTBOX.000 or JOTBOX.011. The stable sort puts
// the newest modification time first, and equal times keep the listing's order.
QStringList rollBackCopies(const QString& dataDirectory)
{
    static const QRegularExpression name(QStringLiteral("^JOTBOX\\.0(0[1-9]|10)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    QFileInfoList found;
    const QFileInfoList all =
        QDir(dataDirectory).entryInfoList({QStringLiteral("JOTBOX.0*")}, QDir::Files);
    for (const QFileInfo& info : all)
        if (name.match(info.fileName()).hasMatch())
            found << info;
    std::stable_sort(found.begin(), found.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() > b.lastModified();
    });
    QStringList paths;
    for (const QFileInfo& info : found)
        paths << info.absoluteFilePath();
    return paths;
}

// Copies are looked at only when the notes file reports InvalidDataFile; a pass, or a failure to
// check, returns at once with copiesChecked 0 and no good copy. The flag is read after each quick
// check, so a cancelled result carries what was found before it, and NotesFileChecker drops it.
NotesFileHealth checkNotesFile(const QString& dataDirectory, const std::atomic<bool>* cancel)
{
    NotesFileHealth health;
    health.file = QDir(dataDirectory).filePath(NotesFileName);
    health.rc = store::Database::quickCheck(health.file, &health.problems, cancel);
    if (cancel && cancel->load()) {
        health.cancelled = true;
        return health;
    }
    if (health.rc != store::InvalidDataFile)
        return health;
    for (const QString& copy : rollBackCopies(dataDirectory)) {
        ++health.copiesChecked;
        const int rc = store::Database::quickCheck(copy, nullptr, cancel);
        if (cancel && cancel->load()) {
            health.cancelled = true;
            return health;
        }
        // The first copy that passes ends the search, and since the list runs newest first it is
        // the newest good one; copies that fail for any reason are only counted. Example: newest
        // copy damaged, next one good gives copiesChecked 2 and that second copy as goodCopy.
        if (rc == store::NoError) {
            health.goodCopy = copy;
            health.goodCopyTime = QFileInfo(copy).lastModified();
            break;
        }
    }
    return health;
}

QString damageMarkerPath(const QString& dataDirectory)
{
    return QDir(dataDirectory).filePath(NotesFileName + QStringLiteral("-damaged"));
}

// QSaveFile replaces the marker only on commit, so a failed write leaves no half-written marker.
// The permissions are narrowed to the owner after the commit and their result is not checked, so
// true reports the commit alone.
bool writeDamageMarker(const QString& dataDirectory, const NotesFileHealth& health,
                       const QDateTime& when)
{
    QSaveFile marker(damageMarkerPath(dataDirectory));
    if (!marker.open(QIODevice::WriteOnly))
        return false;
    const QString text =
        QStringLiteral("Damage found %1 in %2.\nNo roll-back copies are written from it until it "
                       "passes the check again; then this file goes.\n\n%3\n")
            .arg(when.toString(Qt::ISODate), health.file, health.problems);
    marker.write(text.toUtf8());
    if (!marker.commit())
        return false;
    QFile::setPermissions(damageMarkerPath(dataDirectory),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void clearDamageMarker(const QString& dataDirectory)
{
    QFile::remove(damageMarkerPath(dataDirectory));
}

// The findings are the non-empty lines of problems without SQLite's heading lines. The text's
// ending is chosen by the search of the copies: a good copy named with its local short time and
// the way back to it, copies that all failed, or no copies at all.
DamageMessage damageMessage(const NotesFileHealth& health)
{
    DamageMessage m;
    m.title = QStringLiteral("Damaged Notes File");
    QStringList findings;
    for (const QString& line : health.problems.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.startsWith(QLatin1String("*** in database"))) // SQLite's heading, no finding
            findings << line;
    // Example: five findings show the first three and then "(and 2 more)", all joined by "; ".
    if (findings.size() > FindingsShown) {
        const qsizetype more = findings.size() - FindingsShown;
        findings = findings.mid(0, FindingsShown);
        findings << QStringLiteral("(and %1 more)").arg(more);
    }
    m.secondLine = findings.join(QStringLiteral("; "));

    QString text = QStringLiteral("The notes file %1 is damaged: a check of its pages found "
                                  "faults, and some notes in it may be lost or unreadable.\r\r"
                                  "Pinwell keeps using it, but writes no more roll-back copies "
                                  "from it, so the copies you have stay as they are.\r\r")
                       .arg(QDir::toNativeSeparators(health.file));
    if (!health.goodCopy.isEmpty()) {
        const QString when = QLocale().toString(health.goodCopyTime, QLocale::ShortFormat);
        text += QStringLiteral("The newest roll-back copy that passes the check is %1 "
                               "(written %2).\rTo go back to it, end Pinwell, rename the damaged "
                               "file (to JOTBOX-damaged.TPS, say) and copy %3 to JOTBOX.TPS in "
                               "the same folder. Notes written after the copy are only in the "
                               "damaged file: copy out what you need first.")
                    .arg(QDir::toNativeSeparators(health.goodCopy), when,
                         QFileInfo(health.goodCopy).fileName());
    } else if (health.copiesChecked > 0) {
        text += QStringLiteral("None of the %1 roll-back copies (JOTBOX.001 to JOTBOX.010) in the "
                               "same folder passes the check either. Copy out the notes you need "
                               "while they can still be read.")
                    .arg(health.copiesChecked);
    } else {
        text += QStringLiteral("There is no roll-back copy (JOTBOX.001 to JOTBOX.010) in the same "
                               "folder to go back to. Copy out the notes you need while they can "
                               "still be read.");
    }
    m.mainText = text;
    return m;
}

NotesFileChecker::NotesFileChecker(QString dataDirectory, QObject* parent)
    : QObject(parent), m_dataDirectory(std::move(dataDirectory)),
      m_cancel(std::make_shared<std::atomic<bool>>(false))
{
}

// Stops and waits for a running worker, so the thread is gone before this object is; a result it
// has already queued finds its flag set and does nothing.
NotesFileChecker::~NotesFileChecker()
{
    cancel();
}

bool NotesFileChecker::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

// A check already under way is stopped and waited for first, and a new flag replaces the old, so a
// result still queued by the old thread is dropped. The worker gets its own copies of the
// directory and the flag.
void NotesFileChecker::start()
{
    cancel();
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    const QString dir = m_dataDirectory;
    const auto flag = m_cancel;
    m_thread = QThread::create([this, dir, flag] {
        const NotesFileHealth health = checkNotesFile(dir, flag.get());
        if (health.cancelled)
            return;
        // Back on this object's thread; dropped if the object is gone by
        // then, or the check was called off after it ended (the program is
        // closing).
        QMetaObject::invokeMethod(
            this,
            [this, health, flag] {
                if (!flag->load())
                    finish(health);
            },
            Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("NotesFileCheck"));
    m_thread->start(QThread::LowPriority);
}

// Blocks the caller until the worker returns. The flag stays set afterwards, so a result this
// thread queued is dropped; only start() makes a new flag.
void NotesFileChecker::cancel()
{
    if (!m_thread)
        return;
    m_cancel->store(true);
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

// A pass clears the marker. Damage with no marker writes one and tells the user, while damage with
// the marker already there stays silent, which keeps the message to once per damage. Any other
// code leaves the marker as it is. told is set even if the marker could not be written.
void NotesFileChecker::finish(const NotesFileHealth& health)
{
    bool told = false;
    if (health.rc == store::NoError) {
        clearDamageMarker(m_dataDirectory);
    } else if (health.rc == store::InvalidDataFile &&
               !QFileInfo::exists(damageMarkerPath(m_dataDirectory))) {
        // Written before the message waits for its OK, so that a second
        // program does not tell the same news again.
        writeDamageMarker(m_dataDirectory, health, platform::Clock::now());
        told = true;
    }
    // The signal goes out before the message, which waits for its OK.
    Q_EMIT checked(health, told);
    if (told) {
        const DamageMessage m = damageMessage(health);
        platform::Dialogs::instance().generalError(m.mainText, m.secondLine, m.title);
    }
}

} // namespace pinwell::sync
