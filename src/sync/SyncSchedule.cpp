/*
 * Date-and-time helpers for the "work offline until" moment.
 */
#include "sync/SyncSchedule.h"

namespace pinwell::sync {

bool offlineMomentAhead(qint32 nextDate, qint32 nextTime, const StdDateTime& now)
{
    if (nextDate == StdDate::None)
        return false;
    if (now.date != nextDate)
        return now.date < nextDate;
    return now.time < nextTime;
}

StdDateTime oneHourLater(const StdDateTime& now)
{
    StdDateTime later = now;
    later.time = now.time + StdTime::Hour;
    // Past the day's last time, a day comes off the time and the date moves on to tomorrow.
    if (later.time > StdTime::Last) {
        later.time -= StdTime::Day;
        later.date = StdDate::addDays(now.date, 1);
    }
    return later;
}

} // namespace pinwell::sync
