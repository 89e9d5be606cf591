#pragma once

#include <QtGlobal>

namespace pinwell {

// Shared by the control window's attachment scan and a note's attach dialog
// (process-wide, as both run on the main thread): while the dialog collects
// window titles the scan pauses; the window it names is never taken for an
// attachment; and its skip flag, clear at start and cleared by the dialog,
// makes the scan pass over the first window it meets.
struct AttachScan
{
    static AttachScan& instance();

    bool collecting = false;
    quint64 excludedWindow = 0;
    bool skipFlag = false;
};

} // namespace pinwell
