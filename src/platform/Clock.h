#pragma once

#include "platform/StdDate.h"

#include <QDateTime>
#include <QtGlobal>

namespace pinwell::platform {

// The program's one clock. Everything that needs "today" or "now" asks here,
// never QDateTime::currentDateTime() directly, so that tests can stop time or
// move it (alarms, day changes, the hourly upload, stamps on new records).
//
// By default it follows the system clock in local time. A test may fix it at
// an instant (it then stands still until advanced) or run it at an offset
// from the system clock. Safe to read from any thread.
class Clock
{
public:
    // Local date and time now.
    static QDateTime now();
    // Today as a standard date.
    static qint32 today();
    // Now as a standard time (the "clock" of the program).
    static qint32 clockTime();
    // Today and now from one reading, so that a stamp taken around midnight
    // never pairs one day's date with the next day's time.
    static StdDateTime stamp();

    // Test controls.
    // Stand still at localTime (an invalid QDateTime is ignored).
    static void setFixed(const QDateTime& localTime);
    // Stand still at a standard date and time (time 0 reads as midnight).
    static void setFixed(qint32 stdDate, qint32 stdTime);
    // Follow the system clock shifted by msecs.
    static void setOffset(qint64 msecs);
    // Move the clock by msecs: a fixed clock moves its instant, a running
    // clock its offset.
    static void advance(qint64 msecs);
    // Back to the plain system clock.
    static void useSystem();
    // True while the clock is fixed or offset.
    static bool isOverridden();
};

// Fixes the clock for the lifetime of the object and puts back whatever the
// clock was doing before (tests that nest or run in sequence stay isolated).
class ScopedClock
{
public:
    explicit ScopedClock(const QDateTime& localTime);
    ScopedClock(qint32 stdDate, qint32 stdTime);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    int m_mode;
    qint64 m_value;
};

} // namespace pinwell::platform
