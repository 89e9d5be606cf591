/*
 * Keeps one process-wide clock state (a mode and its value) behind a mutex, and every reading goes
 * through currentMsecs. That function returns the fixed instant, the system time plus the offset,
 * or the plain system time. The test controls write the mode and value together through setState,
 * except advance, which edits them in place under the lock. ScopedClock saves the pair before
 * fixing the clock and writes it back on destruction, so nested scopes must end in the reverse
 * order of their creation.
 */
#include "platform/Clock.h"

#include <mutex>

namespace pinwell::platform {

namespace {

enum Mode : int { System = 0, Fixed = 1, Offset = 2 };

// One state for the process. The mode and its value change together, so they
// sit under one lock; reads are a few per timer tick, far from contended.
struct ClockState
{
    std::mutex lock;
    int mode = System;
    qint64 value = 0; // Fixed: msecs since the epoch; Offset: msecs to add
};

ClockState& state()
{
    // Function-local static, built on the first call, so readers on any thread share one state
    // without relying on the order of static initialisation.
    static ClockState s;
    return s;
}

qint64 currentMsecs()
{
    ClockState& s = state();
    std::lock_guard guard(s.lock);
    switch (s.mode) {
    case Fixed:
        return s.value;
    case Offset:
        return QDateTime::currentMSecsSinceEpoch() + s.value;
    default:
        return QDateTime::currentMSecsSinceEpoch();
    }
}

void setState(int mode, qint64 value)
{
    ClockState& s = state();
    std::lock_guard guard(s.lock);
    s.mode = mode;
    s.value = value;
}

} // namespace

QDateTime Clock::now()
{
    return QDateTime::fromMSecsSinceEpoch(currentMsecs());
}

qint32 Clock::today()
{
    return stamp().date;
}

qint32 Clock::clockTime()
{
    return stamp().time;
}

StdDateTime Clock::stamp()
{
    return StdDateTime::fromQDateTime(now());
}

void Clock::setFixed(const QDateTime& localTime)
{
    if (!localTime.isValid())
        return;
    setState(Fixed, localTime.toMSecsSinceEpoch());
}

void Clock::setFixed(qint32 stdDate, qint32 stdTime)
{
    setFixed(StdDateTime{stdDate, stdTime}.toQDateTime());
}

void Clock::setOffset(qint64 msecs)
{
    setState(Offset, msecs);
}

void Clock::advance(qint64 msecs)
{
    ClockState& s = state();
    std::lock_guard guard(s.lock);
    // Advancing a system clock turns it into an offset that starts at its value of 0, so
    // advance(1000) gives the system time plus one second; a fixed clock just moves its instant.
    if (s.mode == System)
        s.mode = Offset;
    s.value += msecs;
}

void Clock::useSystem()
{
    setState(System, 0);
}

bool Clock::isOverridden()
{
    ClockState& s = state();
    std::lock_guard guard(s.lock);
    return s.mode != System;
}

ScopedClock::ScopedClock(const QDateTime& localTime)
{
    ClockState& s = state();
    {
        std::lock_guard guard(s.lock);
        // Copied under the lock so mode and value come from one state; setFixed then takes the
        // lock again, and an invalid time leaves the clock as saved.
        m_mode = s.mode;
        m_value = s.value;
    }
    Clock::setFixed(localTime);
}

ScopedClock::ScopedClock(qint32 stdDate, qint32 stdTime)
    : ScopedClock(StdDateTime{stdDate, stdTime}.toQDateTime())
{
}

ScopedClock::~ScopedClock()
{
    setState(m_mode, m_value);
}

} // namespace pinwell::platform
