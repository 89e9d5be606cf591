#pragma once

#include "core/Tables.h"

#include <QString>

namespace pinwell::cliplog {

// The refresh the recorder posts to an open log window after each entry.
inline constexpr int RefreshEvent = 0x501;

// Logs the texts that pass through the clipboard. The control window hands
// it every change; it keeps its handle on the log file open, since opening
// derives the file's key. No widgets: the caller reads the clipboard.
class ClipboardRecorder
{
public:
    enum class Outcome {
        Disabled, // "ClipboardDisable" is on
        SelfCopy, // the log window put the text there itself
        Private,  // a privacy pattern or the clipboard owner's secret mark
        Primed,   // remembered only: the text the clipboard had first
        Same,     // the text logged last
        NoText,
        Recorded,
        Dropped, // a second entry in the same hundredth of a second
        Failed,  // the store's error: not logged, not reported
    };

    explicit ClipboardRecorder(const QString& dataDirectory);

    // A change of the clipboard to `text`; `secret` when its owner marked
    // it as a password (not logged, not remembered). The first call is the
    // watch joining: what the clipboard holds then is remembered, not
    // logged, so that the first copy afterwards is logged whatever it was
    // (an empty clipboard included).
    Outcome record(const QString& text, bool secret = false);
    int lastError() const { return m_lastError; }

private:
    Sticky5Table m_log;
    int m_lastError = 0;
};

} // namespace pinwell::cliplog
