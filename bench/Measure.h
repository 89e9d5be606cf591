#pragma once

// What the timing programs measure with: resident memory, CPU time, and the
// median time of repeated runs.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <algorithm>
#include <functional>
#include <sys/resource.h>
#include <vector>

// Resident memory of this process in KiB (-1 when it cannot be read).
inline long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// User and system CPU time of this process so far, in seconds.
inline double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The median of `runs` timings of `run` in milliseconds; `before` runs
// ahead of each, untimed.
inline double medianMs(int runs, const std::function<void()>& run,
                       const std::function<void()>& before = {})
{
    std::vector<double> ms;
    for (int i = 0; i < std::max(1, runs); ++i) {
        if (before)
            before();
        QElapsedTimer t;
        t.start();
        run();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}
