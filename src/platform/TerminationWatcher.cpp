#include "platform/TerminationWatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace pinwell::platform {

namespace {
int pipeFds[2] = {-1, -1};

void onSignal(int sig)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    if (::write(pipeFds[1], &byte, 1) < 0) {
        // Nothing to do in a signal handler; a full pipe already holds a request.
    }
    errno = saved;
}
} // namespace

TerminationWatcher::TerminationWatcher(QObject* parent) : QObject(parent)
{
    if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationWatcher::readSignal);
    struct sigaction sa
    {
    };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        sigaction(sig, &sa, nullptr);
}

TerminationWatcher::~TerminationWatcher()
{
    struct sigaction sa
    {
    };
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        sigaction(sig, &sa, nullptr);
}

namespace {
void endProcessAfter(int sig)
{
    QCoreApplication::exit(0);
    // A last resort, off the main thread: whatever the main thread is stuck
    // in, the process is gone a little later. The rescue already ran.
    std::thread([sig] {
        std::this_thread::sleep_for(std::chrono::milliseconds(TerminationWatcher::GraceMs));
        std::fprintf(stderr, "jotbox: ended %d ms after signal %d\n", TerminationWatcher::GraceMs,
                     sig);
        ::_exit(128 + sig);
    }).detach();
}
} // namespace

void TerminationWatcher::readSignal()
{
    unsigned char byte = 0;
    if (::read(pipeFds[0], &byte, 1) != 1)
        return;
    // A handler may delete this watcher; nothing of it is used after the emit.
    Q_EMIT terminationRequested(byte);
    endProcessAfter(byte);
}

} // namespace pinwell::platform
