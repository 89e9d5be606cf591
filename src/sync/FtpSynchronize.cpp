/*
 * Runs one synchronisation of the local notes file with an FTP server, choosing upload, download
 * or web pages only by mode and, after a failed earlier run, by the user's answer. FtpSynchronize
 * refuses re-entry through runActive and builds a SyncRun, whose run() reads the login from the
 * user settings, connects through FtpClient, changes directory, then hands over to upload,
 * download or uploadWebPages. Once a connection has been tried, every path ends in finishSync.
 * Each blocking network or file step goes through runBlocking, which keeps the GUI thread's event
 * loop turning. The program state flags and the FailedSyncUpdate and FTPSync settings carry the
 * outcome to later runs and to the exit upload, which queueExitUpload defers until a running sync
 * has ended.
 */
#include "sync/FtpSynchronize.h"

#include "core/FormatPictures.h"
#include "core/ProgramState.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "core/TestHooks.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/StdDate.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/Database.h"
#include "platform/store/StoreError.h"
#include "sync/ExitStep.h"
#include "sync/FtpClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <curl/curl.h>
#include <thread>

namespace pinwell::sync {

namespace {

// True while FtpSynchronize is inside a run; a second call meanwhile returns at once, and
// syncRunActive reports this flag.
bool runActive = false;
// Set by queueExitUpload. FtpSynchronize checks and clears it after its own run, so a requested
// exit upload follows the current session instead of opening a second one beside it.
bool exitUploadQueued = false;

// NotesFile is the live notes file both locally and on the server. DownloadFile is the local
// landing name of a download. PartFile is the remote name an upload goes under before its rename.
// WriteTestFile is the probe an initialisation sends.
constexpr const char* NotesFile = "JOTBOX.TPS";
constexpr const char* DownloadFile = "JOTBOXS.TPS";
constexpr const char* PartFile = "JOTBOX.TPS.part";
constexpr const char* WriteTestFile = "DUMMY.TST";

// Drops trailing spaces only and keeps leading ones. Settings are compared through this, so a
// padded value such as "pub  " equals "pub".
QString rtrim(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == u' ')
        --n;
    return s.left(n);
}

// The run's texts from the language table, with the English of the window
// designs when the table lacks them.
QString text(int n)
{
    // Ids without a case here fall through to Translate with no English fallback.
    switch (n) {
    case 14:
        return TranslateOr(14, "Error:");
    case 86:
        return TranslateOr(86, "Pinwell - Synchronizing with FTP Server");
    case 87:
        return TranslateOr(87, "Connecting to FTP Server");
    case 88:
        return TranslateOr(88, "Unable to connect to the FTP server.");
    case 90:
        return TranslateOr(90, "Changing Directory");
    case 91:
        return TranslateOr(91, "Uploading Notes");
    case 92:
        return TranslateOr(92, "Testing Write Access");
    case 93:
        return TranslateOr(93, "Downloading Notes");
    case 94:
        return TranslateOr(94, "Unable to open the directory on the FTP server:");
    case 95:
        return TranslateOr(95, "Unable to upload the notes file:");
    case 96:
        return TranslateOr(96, "Unable to write to the FTP directory (write test failed).");
    case 97:
        return TranslateOr(97, "Unable to download the notes file from the FTP server.");
    case 98:
        return TranslateOr(98, "Unable to keep a roll-back copy of the local notes file.");
    case 99:
        return TranslateOr(99, "Synchronization Error");
    case 100:
        return TranslateOr(100, "FTP Synchronization Failed");
    case 101:
        return TranslateOr(101, "Disconnecting");
    case 102:
        return TranslateOr(102, "Please Wait");
    default:
        return Translate(n);
    }
}

QString englishWeekday(const QDate& d)
{
    // Fixed English names, so the stored stamp does not follow the system locale.
    static const char* const names[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                        "Friday", "Saturday", "Sunday"};
    // dayOfWeek gives 1 for Monday up to 7 for Sunday: Monday maps to (1+6)%7 = 0 and Sunday to
    // (7+6)%7 = 6.
    return QString::fromLatin1(names[(d.dayOfWeek() + 6) % 7]);
}

bool isMissingOnServer(const FtpResult& r)
{
    // download uses this to tell an empty server apart from a failed request; any other error
    // stays a failure.
    return r.reply == 550 || r.code == CURLE_REMOTE_FILE_NOT_FOUND;
}

// What the downloaded file is: 0 a notes file of the current layout, 47 one
// of another layout (the older one converts), anything else not a notes
// file we can use (*reason says why).
int notesFileLayout(const QString& path, QString* reason)
{
    // A missing file is reported as InvalidDataFile, so the caller never sees FileNotFound as the
    // verdict on the downloaded file itself.
    auto db = store::Database::forThread(path);
    int rc = db->ensureOpen(false);
    if (rc != store::NoError) {
        *reason = QStringLiteral("The file on the server is not a notes file of this program (%1).")
                      .arg(store::storeErrorText(rc));
        return rc == store::FileNotFound ? store::InvalidDataFile : rc;
    }
    rc = db->checkIntegrity();
    if (rc != store::NoError) {
        *reason = QStringLiteral("The notes file on the server is damaged (%1).")
                      .arg(store::storeErrorText(rc));
        return rc;
    }
    // InvalidRecordDecl comes back without a reason. It is the one result download treats as a
    // possibly older layout worth converting, and download writes its own reason for it.
    rc = db->ensureTable(Sticky::definition(), false);
    if (rc == store::InvalidRecordDecl)
        return rc;
    if (rc != store::NoError) {
        *reason = QStringLiteral(
            "The file on the server is not a notes file of this program (it has no notes table).");
        return store::InvalidDataFile;
    }
    // The other tables may be missing (they are made on first use), but
    // one that is there must have our layout.
    for (const store::TableDef* def :
         {&Sticky2::definition(), &Sticky3::definition(), &Sticky4::definition()}) {
        rc = db->ensureTable(*def, false);
        // FileNotFound here means the table is absent, which is allowed; any other error makes the
        // whole file unusable.
        if (rc != store::NoError && rc != store::FileNotFound) {
            *reason = QStringLiteral("The file on the server is not a notes file of this program "
                                     "(table %1: %2).")
                          .arg(def->label, store::storeErrorText(rc));
            return store::InvalidDataFile;
        }
    }
    return store::NoError;
}

// One synchronisation, made once for each FtpSynchronize call or exit upload. It holds the
// services by reference, so they must outlive it. Between its steps it keeps the FTP client, the
// progress window state and the web pages still to send or withdraw.
class SyncRun
{
public:
    SyncRun(int mode, const SyncServices& services)
        : m_mode(mode), m_services(services), m_state(ProgramState::instance()),
          m_settings(platform::SettingsStore::user()), m_data(m_state.DataDirectory)
    {
    }

    void run();

private:
    QString dataFile(const char* name) const { return QDir(m_data).filePath(QLatin1String(name)); }
    // A nonzero SyncSilent makes a background run: no progress window, and a failed connection
    // shows no dialog and sets no failure flag.
    bool foreground() const { return m_state.SyncSilent == 0; }
    void status(const QString& s)
    {
        // Status text reaches the window only while it is open; after showSyncError closes it,
        // later messages are dropped.
        if (m_progressOpen && m_services.showStatus)
            m_services.showStatus(s);
    }
    void statusMessage(int n) { status(text(n) + QStringLiteral(" ...")); }
    QString errorLine(const QString& error) const { return text(14) + u' ' + error; }

    bool chooseDirection();
    void upload();
    void download();
    bool replaceLocalFile();
    void uploadWebPages();
    void recordSyncSuccess();
    void showSyncError(const QString& message);
    void finishSync();

    const int m_mode;
    const SyncServices& m_services;
    ProgramState& m_state;
    platform::SettingsStore& m_settings;
    const QString m_data;

    // The answer from getSyncType. It stays Cancel when no question was asked, which is the normal
    // case for plain uploads and downloads.
    int m_choice = Cancel;
    bool m_dialogShown = false;
    bool m_downloadForUpload = false; // a mode-1 run the user turned round
    bool m_progressOpen = false;
    QString m_directory;
    QStringList m_webQueue;
    WebPagesResult m_web; // what the pages' build left to withdraw
    std::unique_ptr<FtpClient> m_ftp;
    // Set only once connect is attempted, so finishSync logs out only a started session; a refused
    // login value leaves it false.
    bool m_connectTried = false;
};

// Decides whether the run goes ahead and fills m_choice. An initialisation always asks and
// proceeds only on KeepLocal or KeepRemote. Other modes proceed without asking unless
// FailedSyncUpdate is "1". In that case a web-only run stops, and the others ask; WorkOffline
// marks the session failed and stops.
bool SyncRun::chooseDirection()
{
    if (m_mode == Initialize) {
        m_choice = m_services.getSyncType ? m_services.getSyncType(0) : Cancel;
        return m_choice == KeepLocal || m_choice == KeepRemote;
    }
    if (rtrim(settings::readText(m_settings, Setting::FailedSyncUpdate)) != u"1")
        return true;
    if (m_mode == WebOnly)
        return false;
    m_choice = m_services.getSyncType ? m_services.getSyncType(1) : Cancel;
    if (m_choice == Cancel)
        return false;
    m_dialogShown = true;
    if (m_choice == WorkOffline) {
        // A nonzero SyncFailed also keeps exitUploadDue false for the rest of the session.
        m_state.SyncFailed = 1;
        return false;
    }
    if (m_mode == Upload && m_choice == KeepRemote) {
        // The user wants the server's copy: never upload over it. Replacing
        // the local file is only safe while no note is open to write into
        // it; otherwise the question stays open for the next run.
        if (!m_state.OpenNotes.empty() || !m_state.OpeningNotes.empty() ||
            m_state.ManageNotesThread != 0)
            return false;
        // run() then sends this Upload-mode run down the download path.
        m_downloadForUpload = true;
    }
    return true;
}

void SyncRun::run()
{
    // 1. Only the directory that was set up, except when setting one up.
    if (m_mode != Initialize && rtrim(settings::readText(m_settings, Setting::FTPSync)) !=
                                    rtrim(settings::readText(m_settings, Setting::FTPDirectory)))
        return;

    // 2. The client library.
    m_ftp = std::make_unique<FtpClient>();
    // The curl check comes before any question or progress window, and its message box appears
    // even for silent runs. This path returns without finishSync because nothing was connected.
    if (!m_ftp->isReady()) {
        platform::Dialogs::instance().messageBox(
            QStringLiteral("Unable to Initialize FTP Socket DLL.||") +
                errorLine(QStringLiteral("curl could not be started.")),
            QStringLiteral("Socket Error"), platform::Dialogs::Icon::Exclamation,
            platform::Dialogs::Ok, platform::Dialogs::Ok);
        return;
    }
    m_ftp->setTimeouts(m_services.connectTimeout, m_services.replyTimeout, m_services.stallTimeout);

    // 4. Which way.
    if (!chooseDirection())
        return;

    // 5. The progress window.
    if (foreground() && m_services.openProgress) {
        m_services.openProgress();
        m_progressOpen = true;
        statusMessage(87);
    }

    // 6. The web pages, built before the connection.
    const QString style = settings::readText(m_settings, Setting::FTPWebpageType).left(1);
    // Pages are built whenever local data goes up: in Upload and WebOnly modes and on a KeepLocal
    // answer. They are built before the connection, so a failed login leaves them built but
    // unsent; finishSync then drops the queue.
    if ((m_mode == Upload || m_mode == WebOnly || m_choice == KeepLocal) &&
        m_services.buildWebPages)
        runBlocking([&] {
            const WebPagesResult pages = m_services.buildWebPages(m_data, style, m_mode);
            m_webQueue = pages.queue;
            m_web = pages;
        });

    // 7. The login.
    FtpLogin login;
    login.host = settings::readText(m_settings, Setting::FTPSite).trimmed();
    login.user = rtrim(settings::readText(m_settings, Setting::FTPUser));
    login.password = rtrim(settings::readText(m_settings, Setting::FTPPassword));
    m_directory = rtrim(settings::readText(m_settings, Setting::FTPDirectory));
    // The header treats 0 as the default port 21.
    login.port = settings::readInt(m_settings, Setting::FTPPort);
    // FTPPassive 1 selects passive and 2 secure; 0 and any unexpected value fall back to active.
    switch (settings::readInt(m_settings, Setting::FTPPassive)) {
    case 1:
        login.transfer = FtpTransfer::Passive;
        break;
    case 2:
        login.transfer = FtpTransfer::Secure;
        break;
    default:
        login.transfer = FtpTransfer::Active;
        break;
    }
    login.certificateFile = settings::readText(m_settings, Setting::FTPCertificate);
    // A trace is written only with tracing switched on and a data directory to hold it.
    if (settings::readInt(m_settings, Setting::CSTrace) > 0 && !m_data.isEmpty())
        login.traceFile = dataFile("cstrace.log");

    // 8, 9. Connect.
    FtpResult r;
    // A refused value never reaches curl. The run fails as a malformed URL, with the refused field
    // named in the message.
    const QString refused = FtpClient::refusedValue(login, m_directory);
    if (!refused.isEmpty()) {
        r.code = CURLE_URL_MALFORMAT;
        r.text = QStringLiteral("Refused: ") + refused + u'.';
    } else {
        m_connectTried = true;
        runBlocking([&] { r = m_ftp->connect(login); });
    }
    // A silent run fails quietly and leaves SyncFailed and FailedSyncUpdate as they were. A
    // foreground failure sets both, so the next run asks the user which way to go.
    if (!r.ok()) {
        if (!foreground()) {
            finishSync();
            return;
        }
        m_state.SyncFailed = 1;
        settings::writeText(m_settings, Setting::FailedSyncUpdate, QStringLiteral("1"));
        showSyncError(text(88) + QStringLiteral("\r\r") + errorLine(r.text));
        finishSync();
        return;
    }

    // 10. The directory.
    if (!m_directory.trimmed().isEmpty()) {
        statusMessage(90);
        runBlocking([&] { r = m_ftp->changeDirectory(m_directory); });
        if (!r.ok()) {
            showSyncError(text(94) + QStringLiteral("\r\r") + m_directory + QStringLiteral("\r\r") +
                          errorLine(r.text));
            finishSync();
            return;
        }
    }

    // 11. Every transfer is binary (the client never asks for text mode).
    if (m_mode == WebOnly) {
        uploadWebPages();
    } else if (m_choice == KeepLocal || (m_mode == Upload && !m_dialogShown)) {
        upload();
    } else if ((m_mode == Download && !m_dialogShown) ||
               ((m_mode == Download || m_mode == Initialize) && m_choice == KeepRemote) ||
               m_downloadForUpload) {
        download();
    }
    finishSync();
}

void SyncRun::upload()
{
    statusMessage(91);
    // A snapshot, never the live file: a note saved meanwhile must not
    // reach the server half written.
    const QString snapshot = dataFile("JOTBOX.TPS.upload");
    FtpResult r;
    qint64 expected = -1;
    int rc = store::NoError;
    runBlocking([&] {
        // A snapshot failure returns before any transfer, leaving r ok; the read error is filled
        // in after the lambda.
        rc = store::Database::copySnapshot(dataFile(NotesFile), snapshot);
        if (rc != store::NoError)
            return;
        expected = QFileInfo(snapshot).size();
        // Under another name first: a cut upload leaves the server's copy.
        m_ftp->remove(QLatin1String(PartFile), true);
        r = m_ftp->put(snapshot, QLatin1String(PartFile));
        if (!r.ok())
            return;
        FtpResult sized;
        const qint64 size = m_ftp->size(QLatin1String(PartFile), &sized);
        // Catches a transfer the server cut short. For example, 40960 bytes sent and a SIZE answer
        // of 32768 become CURLE_PARTIAL_FILE with "holds 32768 of the 40960 bytes". When SIZE
        // itself failed (-1), its own result is reported. The part file is removed either way.
        if (size != expected) {
            r = sized.ok() ? FtpResult{CURLE_PARTIAL_FILE, 0,
                                       QStringLiteral("The server holds %1 of the %2 bytes sent.")
                                           .arg(size)
                                           .arg(expected)}
                           : sized;
            m_ftp->remove(QLatin1String(PartFile), true);
            return;
        }
        r = m_ftp->rename(QLatin1String(PartFile), QLatin1String(NotesFile));
        if (!r.ok()) {
            // Some servers will not rename over a file.
            m_ftp->remove(QLatin1String(NotesFile), true);
            r = m_ftp->rename(QLatin1String(PartFile), QLatin1String(NotesFile));
        }
    });
    // The snapshot is removed whether or not the upload worked.
    QFile::remove(snapshot);
    if (rc != store::NoError) {
        r.code = CURLE_READ_ERROR;
        r.text = QStringLiteral("The local notes file could not be read (%1).")
                     .arg(store::storeErrorText(rc));
    }
    if (!r.ok()) {
        showSyncError(text(95) + QStringLiteral("\r\r") + QLatin1String(NotesFile) +
                      QStringLiteral("\r\r") + errorLine(r.text));
        return;
    }
    const QDateTime now = platform::Clock::now();
    const StdDateTime stamp = StdDateTime::fromQDateTime(now);
    // This stamp starts with the English weekday, unlike the stamp a download writes.
    settings::writeText(m_settings, Setting::FTPLastUpdate,
                        englishWeekday(now.date()) + QStringLiteral(", ") +
                            pictures::format(QStringLiteral("D017"), stamp.date) + u' ' +
                            pictures::format(QStringLiteral("t07"), stamp.time));
    recordSyncSuccess();
    say(QStringLiteral("sync uploaded"));
    // Pages go up only after the notes file went up; a failed notes upload returns before this.
    uploadWebPages();
}

void SyncRun::download()
{
    FtpResult r;
    // Only an initialisation probes write access. The probe is written into a scratch directory
    // under the data directory, which is removed with its file when scratch goes out of scope;
    // only the put's result counts.
    if (m_mode == Initialize) {
        // Can we write here at all? A few bytes tell as well as the notes.
        statusMessage(92);
        QTemporaryDir scratch(m_data + QStringLiteral("/.writetest-XXXXXX"));
        const QString probe = scratch.filePath(QLatin1String(WriteTestFile));
        QFile f(probe);
        if (f.open(QIODevice::WriteOnly)) {
            f.write("Pinwell write test\r\n");
            f.close();
        }
        runBlocking([&] {
            m_ftp->remove(QLatin1String(WriteTestFile), true);
            r = m_ftp->put(probe, QLatin1String(WriteTestFile));
            if (r.ok())
                m_ftp->remove(QLatin1String(WriteTestFile), true);
        });
        if (!r.ok()) {
            showSyncError(text(96) + QStringLiteral("\r\r") + errorLine(r.text));
            return;
        }
    }

    statusMessage(93);
    const QString target = dataFile(DownloadFile);
    QString reason;
    int layout = store::NoError;
    bool serverEmpty = false;
    runBlocking([&] {
        // The landing file is removed first, so a failed get leaves no old copy behind under that
        // name.
        QFile::remove(target);
        FtpResult sized;
        const qint64 size = m_ftp->size(QLatin1String(NotesFile), &sized);
        // SIZE comes first. A negative size means failure, and serverEmpty is set only when the
        // server reports the file missing.
        if (size < 0) {
            serverEmpty = isMissingOnServer(sized);
            r = sized;
            return;
        }
        r = m_ftp->get(QLatin1String(NotesFile), target);
        // A get reported as ok but of another length becomes a partial-file error, e.g. "Only 1000
        // of the 4096 bytes arrived."
        if (r.ok() && QFileInfo(target).size() != size)
            r = {CURLE_PARTIAL_FILE, 0,
                 QStringLiteral("Only %1 of the %2 bytes arrived.")
                     .arg(QFileInfo(target).size())
                     .arg(size)};
        if (!r.ok())
            return;
        layout = notesFileLayout(target, &reason);
        if (layout == store::InvalidRecordDecl) {
            // Perhaps the older layout: the converter works on JOTBOX.TPS in
            // its current directory, so give it a private one.
            QTemporaryDir convert(m_data + QStringLiteral("/.convert-XXXXXX"));
            const QString inside = convert.filePath(QLatin1String(NotesFile));
            QString report;
            int exitCode = -1;
            // If the temporary directory, the move or the converter is unavailable, exitCode stays
            // -1 and the layout stays unreadable. The file then goes with the temporary directory.
            if (convert.isValid() && QFile::rename(target, inside) && m_services.runConverter)
                exitCode = m_services.runConverter(convert.path(), report);
            layout = exitCode == 0 ? notesFileLayout(inside, &reason) : store::InvalidRecordDecl;
            if (layout == store::InvalidRecordDecl)
                reason = QStringLiteral("The notes file on the server has a layout this "
                                        "program cannot read") +
                         (report.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(report)) +
                         u'.';
            // A converted file is moved back to the landing name, because replaceLocalFile looks
            // for it there.
            if (layout == store::NoError && !QFile::rename(inside, target)) {
                layout = store::FileSystemError;
                reason = QStringLiteral("The converted file could not be moved back.");
            }
        }
    });

    if (!r.ok()) {
        QFile::remove(target);
        // Only an initialisation treats a missing server file as success; every other failure
        // leaves the local file untouched and shows an error.
        if (m_mode == Initialize && serverEmpty) {
            // Nothing on the server yet: the directory counts as set up and
            // the local file goes up with the next upload.
            recordSyncSuccess();
            return;
        }
        showSyncError(text(97) + QStringLiteral("\r\r") + errorLine(r.text));
        return;
    }
    // A file that arrived but is not usable notes is discarded, and the local file is not
    // replaced.
    if (layout != store::NoError) {
        QFile::remove(target);
        showSyncError(text(97) + QStringLiteral("\r\r") + errorLine(reason));
        return;
    }
    replaceLocalFile();
}

// Puts the checked download in place of the local notes file. If a local file exists, a roll-back
// copy is written first, and a failure there stops before the replacement. On success the state
// flags show the local file as current and unchanged.
bool SyncRun::replaceLocalFile()
{
    const QString target = dataFile(DownloadFile);
    int copied = store::NoError;
    QString problems;
    int replaced = store::NoError;
    runBlocking([&] {
        // The local file goes into the ring first (a copy: the file is never
        // missing), unless there is none yet.
        if (QFileInfo::exists(dataFile(NotesFile))) {
            copied = writeRollBackCopy(m_settings, m_data, nullptr, &problems);
            if (copied != store::NoError)
                return;
        }
        replaced = store::Database::replaceFile(target, dataFile(NotesFile));
    });
    if (copied != store::NoError) {
        showSyncError(
            text(98) + QStringLiteral("\r\r") +
            errorLine(store::storeErrorText(copied) +
                      (problems.isEmpty() ? QString() : QStringLiteral(": ") + problems)));
        return false;
    }
    if (replaced != store::NoError) {
        QFile::remove(target);
        showSyncError(text(97) + QStringLiteral("\r\r") +
                      errorLine(QStringLiteral("The local notes file could not be replaced (%1).")
                                    .arg(store::storeErrorText(replaced))));
        return false;
    }
    QFile::remove(target);
    say(QStringLiteral("sync downloaded"));
    // The downloaded file is now current: nothing is waiting to download, nothing local needs
    // uploading, and the next run asks no question.
    m_state.DownloadPending = 0;
    m_state.NotesChanged = 0;
    m_state.SyncFailed = 0;
    settings::writeText(m_settings, Setting::FailedSyncUpdate, QStringLiteral("0"));
    const StdDateTime stamp = platform::Clock::stamp();
    // This stamp has no weekday, unlike the one an upload writes.
    settings::writeText(m_settings, Setting::FTPLastUpdate,
                        pictures::format(QStringLiteral("d017"), stamp.date) + u' ' +
                            pictures::format(QStringLiteral("t07"), stamp.time));
    if (m_mode == Initialize) {
        // The directory is set up whichever way the first run went.
        m_state.StartupSyncDone = 1;
        // This is the directory step 1 of run() compares against, so later runs for it are
        // allowed.
        settings::writeText(m_settings, Setting::FTPSync, m_directory);
    }
    return true;
}

void SyncRun::recordSyncSuccess()
{
    // NotesChanged is cleared only when local data went up. The other caller is an initialisation
    // that found the server empty; there it becomes 1, so exitUploadDue can send the local file.
    m_state.NotesChanged = (m_mode == Upload || m_choice == KeepLocal) ? 0 : 1;
    if (m_choice == KeepLocal) {
        // The server now holds the local file: it is current.
        m_state.DownloadPending = 0;
    }
    if (m_mode == Initialize) {
        m_state.DownloadPending = 0;
        m_state.StartupSyncDone = 1;
        settings::writeText(m_settings, Setting::FTPSync, m_directory);
    }
    // FailedSyncUpdate is cleared only where it could be "1", after an initialisation or an
    // answered question. An unasked run reached here only because it was not "1".
    if (m_mode == Initialize || m_dialogShown)
        settings::writeText(m_settings, Setting::FailedSyncUpdate, QStringLiteral("0"));
    m_state.SyncFailed = 0;
}

void SyncRun::uploadWebPages()
{
    // Pages that must no longer be public go first, whether or not any are
    // sent: those the build took from the data directory, and those the
    // server's listing shows of notes now locked or gone and of subjects
    // past the current count.
    if (m_web.listed || !m_web.withdrawn.isEmpty())
        runBlocking([&] {
            QStringList names = m_web.withdrawn;
            QStringList listing;
            // If the listing fails, only the pages the build withdrew are removed.
            if (m_web.listed && m_ftp->list(listing).ok())
                for (const QString& name : std::as_const(listing))
                    if (isWithdrawnPage(m_web, name) && !names.contains(name))
                        names << name;
            for (const QString& name : std::as_const(names))
                m_ftp->remove(name, true);
        });
    // Cleared so a second call from upload or finishSync does not remove the same pages again.
    m_web = {};
    if (m_webQueue.isEmpty())
        return;
    status(QStringLiteral("Updating Webpages ..."));
    const int n = int(m_webQueue.size());
    for (int i = 0; i < n; ++i) {
        const QString name = m_webQueue.at(i);
        status(QStringLiteral("Updating Webpages %1 of %2 ...").arg(i + 1).arg(n));
        FtpResult r;
        // Each page goes up under its own name from the data directory.
        runBlocking([&] { r = m_ftp->put(QDir(m_data).filePath(name), name); });
        // A page that did not go stays for the next run.
        if (r.ok())
            QFile::remove(QDir(m_data).filePath(name));
    }
    // An initialisation sends the pages' style sheets and script once.
    if (m_mode == Initialize)
        runBlocking([&] {
            // Each asset is sent only if present locally. Results are ignored, and the local files
            // stay.
            for (const char* asset : {"pinwell.css", "iphonenav.css", "iphonenav.js"})
                if (QFile::exists(dataFile(asset)))
                    m_ftp->put(dataFile(asset), QString::fromLatin1(asset));
        });
}

void SyncRun::showSyncError(const QString& message)
{
    // The progress window is closed before the error dialog, and later status calls are dropped.
    if (m_progressOpen && m_services.closeProgress)
        m_services.closeProgress();
    m_progressOpen = false;
    platform::Dialogs::instance().generalError(message, text(100), text(99));
}

void SyncRun::finishSync()
{
    // The queue and withdrawal list are dropped even when they were never sent; a page left unsent
    // stays in the data directory.
    m_webQueue.clear();
    m_web = {};
    if (m_connectTried) {
        statusMessage(101);
        runBlocking([&] { m_ftp->logout(); });
    }
    if (m_progressOpen && m_services.closeProgress)
        m_services.closeProgress();
    m_progressOpen = false;
}

} // namespace

// Off the GUI thread, or without an application, the work runs on a new thread joined at once. On
// the GUI thread a local event loop runs until the worker posts quit. If done is already true,
// exec is skipped; a quit posted just after the check is delivered once exec starts. The work
// captures by reference, so the caller's locals stay alive only because this waits.
void runBlocking(const std::function<void()>& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        std::thread worker(work);
        worker.join();
        return;
    }
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!done)
        loop.exec();
    worker.join();
}

bool syncRunActive()
{
    return runActive;
}

void queueExitUpload()
{
    exitUploadQueued = true;
}

bool exitUploadDue()
{
    const ProgramState& state = ProgramState::instance();
    platform::SettingsStore& settings = platform::SettingsStore::user();
    // For the directory that was set up, the login directory (both blank)
    // included: skipping it there would let the next start bring back the
    // older copy from the server.
    const QString synced = rtrim(settings::readText(settings, Setting::FTPSync));
    // All must hold: no failed run this session, local changes not yet sent, shutdown sync
    // switched on, the directory already set up, and no download waiting.
    return state.SyncFailed == 0 && state.NotesChanged == 1 &&
           settings::readFlag(settings, Setting::FTPShutdownSync) &&
           synced == rtrim(settings::readText(settings, Setting::FTPDirectory)) &&
           state.DownloadPending == 0;
}

void FtpSynchronize(int mode, const SyncServices& services)
{
    // A nested call returns without running or queuing anything; an exit upload must go through
    // queueExitUpload instead.
    if (runActive)
        return;
    runActive = true;
    say(QStringLiteral("sync mode %1 started").arg(mode));
    {
        // The run is scoped so its client is destroyed before any exit upload makes a new one.
        SyncRun run(mode, services);
        run.run();
    }
    say(QStringLiteral("sync mode %1 ended").arg(mode));
    // The session ended while the run was under way: the exit upload
    // follows it rather than running beside it.
    if (exitUploadQueued) {
        exitUploadQueued = false;
        if (exitUploadDue()) {
            ProgramState& state = ProgramState::instance();
            // The exit upload always runs in the foreground, with progress and error dialogs; the
            // earlier silent setting comes back afterwards.
            const int silent = std::exchange(state.SyncSilent, 0);
            say(QStringLiteral("sync mode 1 started after the run"));
            SyncRun exitRun(Upload, services);
            exitRun.run();
            say(QStringLiteral("sync mode 1 ended"));
            state.SyncSilent = silent;
        }
    }
    // Cleared only after any exit upload, so a call during it also returns at once.
    runActive = false;
}

} // namespace pinwell::sync
