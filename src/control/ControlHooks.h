#pragma once

#include <QtGlobal>
#include <functional>

namespace pinwell::control {

// What the control window reaches in other subsystems, filled in by those
// subsystems as they come. An empty hook means the subsystem is not there:
// the tray menu shows its item disabled, and the routine that would start it
// does nothing. Set them before the control window starts: the hot keys of
// manage notes, find notes and the clipboard log are grabbed at its set-up,
// and only when their hook is there.
struct ControlHooks
{
    static ControlHooks& instance();

    // One synchronisation run with the FTP server (modes 1 upload,
    // 2 download, 4 web pages only). It runs on the control window's thread
    // and returns when the run is over.
    std::function<void(int mode)> ftpSynchronize;
    // The clipboard log's recorder: called at every change of the clipboard.
    std::function<void()> clipboardRecorder;
    // Manage notes: starts the window and returns.
    std::function<void()> manageNotes;
    // The Find window, modal; 1 when the notes it found are to be opened.
    std::function<int()> findNotes;
    // The clipboard log window; modal when started by its hot key.
    std::function<void(bool modal)> clipboardLog;
    // The options window, modal.
    std::function<void()> options;
    // Puts the roll-back copy named in RestoreFileName back in place of the
    // data file (after the options window asked for it).
    std::function<void()> restoreRollBackCopy;
    // The About box, modal.
    std::function<void()> about;
    // Starts the network listener.
    std::function<void()> startListener;

    // Shared with the attach dialog of a note (process-wide): while it
    // collects window titles the attachment scan pauses; the window it names
    // is never taken for an attachment; and its skip flag, clear at start and
    // cleared by the dialog, makes the scan pass over the first window it meets.
    bool attachCollecting = false;
    quint64 attachExcludedWindow = 0;
    bool attachSkipFlag = false;
};

} // namespace pinwell::control
