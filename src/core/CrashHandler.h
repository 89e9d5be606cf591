#pragma once

#include <QString>
#include <atomic>

namespace pinwell {

// What the user was doing when the program faulted: the numbers line 2 of a
// crash report shows. Windows update them as focus and keys move; the signal
// handler only reads them, which lock-free atomics allow. All start at 0.
struct CrashContext
{
    std::atomic<int> field{0};     // the control that has the focus
    std::atomic<int> lastField{0}; // the control that had it before
    std::atomic<int> event{0};     // the event being handled
    std::atomic<int> lastKey{0};   // the last key code
    std::atomic<int> accepted{0};  // the last control whose entry was accepted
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

// Gives the calling thread its own alternate signal stack, so that a stack
// overflow on a worker thread is reported as well; the stack is released when
// the thread ends. installCrashHandler does this for the thread that calls it.
bool armCrashStackForThisThread();

} // namespace pinwell
