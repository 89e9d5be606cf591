/*
 * Gives every caller the same AttachScan, built on the first call.
 */
#include "core/AttachScan.h"

namespace pinwell {

AttachScan& AttachScan::instance()
{
    static AttachScan scan;
    return scan;
}

} // namespace pinwell
