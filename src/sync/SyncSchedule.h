#pragma once

#include "platform/StdDate.h"

namespace pinwell::sync {

// "Work offline until" a stored moment ("FTPNextSyncDate",
// "FTPNextSyncTime"): true while it lies ahead of now. No date (0) never
// lies ahead; no time on a date means its midnight.
bool offlineMomentAhead(qint32 nextDate, qint32 nextTime, const StdDateTime& now);

// An hour after now, the sync-method dialog's proposal for working offline:
// past midnight it is tomorrow at the wrapped time.
StdDateTime oneHourLater(const StdDateTime& now);

} // namespace pinwell::sync
