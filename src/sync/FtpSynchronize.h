#pragma once

#include "sync/WebPages.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace pinwell::sync {

// The argument of FtpSynchronize.
enum SyncMode : int { Upload = 1, Download = 2, Initialize = 3, WebOnly = 4 };

// What the sync-method dialog (GetSyncType) answers.
enum SyncChoice : int { Cancel = 0, KeepLocal = 1, KeepRemote = 2, WorkOffline = 3 };

// What a run reaches outside the engine: its windows and the other
// subsystems. Empty entries go without (no dialog answers Cancel, no
// progress window, no web pages, no converter).
struct SyncServices
{
    // The sync-method dialog, form 0 (plain) or 1 (after a failed run).
    std::function<int(int form)> getSyncType;
    // SyncProgress with the wait cursor: opened, given a status line, closed.
    std::function<void()> openProgress;
    std::function<void(const QString& status)> showStatus;
    std::function<void()> closeProgress;
    // Writes the web pages into the data directory (BuildWebPages): the
    // files to upload, and the pages to take off the server; style is
    // "FTPWebpageType", mode the run's. Runs on a worker thread.
    std::function<WebPagesResult(const QString& dataDirectory, const QString& style, int mode)>
        buildWebPages;
    // Runs jotboxcvt in `directory` and waits for it; its exit code.
    std::function<int(const QString& directory, QString& report)> runConverter;

    // The client's bounds in seconds (tests shorten them).
    int connectTimeout = 64;
    int replyTimeout = 30;
    int stallTimeout = 60;
};

// One synchronisation run of the notes file JOTBOX.TPS in the data directory
// with the server's directory: mode 1 uploads, 2 downloads, 3 asks the user
// which copy wins and marks the directory as set up, 4 only uploads the web
// pages. Called on the main thread; the network and file work runs on a
// worker while the windows go on, and the call returns when the run is over.
// A call while a run is under way does nothing.
void FtpSynchronize(int mode, const SyncServices& services);

// True while a run is under way.
bool syncRunActive();
// The exit step asks for its upload while a run is under way (a session
// that ends mid-run): the run makes it once it is over, if still due.
void queueExitUpload();

// The exit step's condition for its upload.
bool exitUploadDue();

// Runs work on a worker thread; on the main thread its events go on
// meanwhile. Returns when work has returned.
void runBlocking(const std::function<void()>& work);

} // namespace pinwell::sync
