#pragma once

#include "core/NoteKey.h"

#include <QString>
#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace pinwell {
namespace platform {
class SettingsStore;
}

namespace control {

// A job of another subsystem that runs beside the control window (today the
// check of the notes file): made by a service, started and cancelled by the
// control window. `object` is the job itself, for tests that watch it.
struct BackgroundJob
{
    std::unique_ptr<QObject> object;
    std::function<void()> start;
    std::function<void()> cancel;
};

// What the control window reaches in the other subsystems. src/app fills it
// (app::controlServices()); a test hands in its own. An empty entry means the
// subsystem is not there and the control window goes without it.
struct ControlServices
{
    // ---- notes ----
    // Opens the note in a window of its own and shows it once it is open; a
    // protected note asks for its password first, without waiting here.
    std::function<void(NoteMode mode, const NoteArgument& argument)> openNoteWindow;
    // A run with a note argument: shows just that note and returns when it
    // has closed (or would not open). The session ending closes it with its
    // text kept.
    std::function<void(const QString& argument)> runNoteWindow;
    // Moves the open note with that window id to a tiling position.
    std::function<void(int windowId, int x, int y)> moveNoteWindow;
    // Names, once, the rescue files earlier runs left.
    std::function<void(const QString& dataDirectory, platform::SettingsStore& settings)>
        reportRescueFiles;

    // ---- sync ----
    // The exit step (roll-back copy, last upload) before the program ends.
    std::function<void(int first, int second)> exitStep;
    // The check of the notes file that runs once the start is over; `checked`
    // hears its outcome (0 passes, 36 damaged, else not checked) and whether
    // the user was told just now.
    std::function<BackgroundJob(const QString& dataDirectory,
                                std::function<void(int rc, bool told)> checked)>
        notesFileCheck;

    // ---- the tray menu's and the hot keys' windows ----
    // Manage notes: starts the window and returns.
    std::function<void()> manageNotes;
    // The Find window, modal; 1 when the notes it found are to be opened.
    std::function<int()> findNotes;
    // The clipboard log window; modal when started by its hot key.
    std::function<void(bool modal)> clipboardLog;
    // The options window, modal.
    std::function<void()> options;
    // Puts the roll-back copy named in RestoreFileName back in place of the
    // data file (after the options window asked for it). `upload` is the
    // synchronisation run that follows a put-back, with the tray showing it
    // runs; empty without synchronisation.
    std::function<void(const std::function<void(int mode)>& upload)> restoreRollBackCopy;
    // The About box, modal.
    std::function<void()> about;
    // The address book, modal over `parent` (the options window opens it).
    std::function<void(QWidget* parent)> addressBook;

    // ---- clipboard log, network, synchronisation ----
    // The clipboard log's recorder: called at every change of the clipboard.
    std::function<void()> clipboardRecorder;
    // Starts the network listener.
    std::function<void()> startListener;
    // One synchronisation run with the FTP server (modes 1 upload,
    // 2 download, 4 web pages only). It runs on the control window's thread
    // and returns when the run is over.
    std::function<void(int mode)> ftpSynchronize;

    // ---- converter ----
    // Runs jotboxcvt on the data directory and waits for it; its exit code
    // (or ConverterDidNotStart / ConverterDidNotEnd) and its last error line.
    std::function<int(const QString& programDirectory, const QString& dataDirectory,
                      QString& report)>
        runConverter;
};

} // namespace control
} // namespace pinwell
