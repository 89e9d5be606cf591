#include "platform/ClockChangeWatch.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace pinwell::platform {

ClockChangeWatch::ClockChangeWatch(QObject* parent) : QObject(parent)
{
    m_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0)
        return;
    if (!arm()) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ClockChangeWatch::readCancel);
}

ClockChangeWatch::~ClockChangeWatch()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ClockChangeWatch::arm()
{
    // An absolute moment far beyond any run (the 23rd century; the kernel
    // takes any positive second): the timer itself never fires, only its
    // cancellation is of interest.
    itimerspec spec{};
    spec.it_value.tv_sec = std::time_t(8'000'000'000);
    return ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) ==
           0;
}

void ClockChangeWatch::readCancel()
{
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(m_fd, &expirations, sizeof expirations);
    if (n < 0 && errno == EAGAIN)
        return;
    // ECANCELED: the clock jumped. The timer is disarmed by it and is armed
    // again for the next jump. (An expiry of the far moment reads as a count
    // and is ignored.)
    const bool jumped = n < 0 && errno == ECANCELED;
    if (!arm()) {
        m_notifier->setEnabled(false);
        ::close(m_fd);
        m_fd = -1;
    }
    if (jumped)
        Q_EMIT clockChanged();
}

} // namespace pinwell::platform
