#pragma once

#include <QString>
#include <atomic>

namespace pinwell {

// What the user was doing when the program faulted: what line 2 of a crash
// report shows. The main thread updates it as focus, keys and events move
// (see CrashContextRecorder); the signal handler only reads it, which
// lock-free atomics and a fixed text buffer allow. All start at 0 and empty.
struct CrashContext
{
    std::atomic<int> field{0};     // the control that has the focus
    std::atomic<int> lastField{0}; // the control that had it before
    std::atomic<int> event{0};     // the event being handled
    std::atomic<int> lastKey{0};   // the last key code
    std::atomic<int> accepted{0};  // the last control that took a key or a click

    // The focused window and control by name, e.g. "NoteWindow > QPlainTextEdit".
    static constexpr int WindowTextSize = 96;
    void setWindowText(const char* text);
    // Copies the text into out (NUL-terminated, at most WindowTextSize bytes).
    // Safe in a signal handler; a text being rewritten at that moment may come
    // out mixed, never unterminated.
    void readWindowText(char* out) const;

private:
    // Two buffers: a writer fills the one not in use, then switches.
    char m_window[2][WindowTextSize] = {};
    std::atomic<int> m_windowSlot{0};
};
static_assert(std::atomic<int>::is_always_lock_free);

CrashContext& crashContext();

// Installs the process's handler for faults nothing else handles: SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT and SIGSYS (termination requests
// are not faults and are left alone). The handler runs on an alternate stack,
// so a stack overflow is reported too. On a fault it writes the report to
// "<reportDirectory>/pinwell-crash-<pid>.txt", starts
// "<programPath> --crash-report <that file>" to show it and waits for that
// process. It then removes the file (it is kept, and its name printed on
// standard error, when the window could not be shown) and ends the process
// with exit code 128 + the signal number.
//
// Everything the handler needs is prepared here; call again to change the
// paths. An empty reportDirectory means the system's temporary directory.
// Returns false when a handler could not be installed.
bool installCrashHandler(const QString& programPath, const QString& reportDirectory);

// Where reports are kept: the folder (usually the data directory's "crash"
// folder, made with mode 0700 when missing; its parent must exist). A report
// written there is named "pinwell-crash-YYYYMMDD-HHMMSS-<pid>.txt" (UTC), is
// written with mode 0600, stays after the crash window has shown it, and the
// window is told so ("--crash-report <file> --kept") and shows its path. When
// the folder cannot be written the report goes to the installation's
// directory as before. An empty folder turns keeping off. Main thread only.
// Also prunes the folder to the newest reports (pruneCrashReports).
void setCrashReportFolder(const QString& folder);

// Gives the calling thread its own alternate signal stack, so that a stack
// overflow on a worker thread is reported as well; the stack is released when
// the thread ends. installCrashHandler does this for the thread that calls it.
bool armCrashStackForThisThread();

} // namespace pinwell
