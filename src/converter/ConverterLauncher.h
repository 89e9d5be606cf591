#pragma once

#include <QString>

namespace pinwell {

// The converter's executable, in the program's directory.
inline constexpr const char* ConverterProgramName = "jotboxcvt";

// Exit codes of jotboxcvt.
enum ConverterExit : int {
    ConverterConverted = 0,    // the notes table has the current layout
    ConverterFailed = 1,       // failed before the older table was touched; the user was told
    ConverterNotReplaced = 2,  // the older table could not be replaced and is still there
    ConverterDidNotStart = -1, // launchConverter: the program could not be started
    ConverterDidNotEnd = -2,   // launchConverter: it crashed or was killed
};

// Starts jotboxcvt from programDirectory with dataDirectory as its current
// directory and waits for it to end, however long the conversion takes
// (blocking: call it from a worker thread when windows must stay alive).
// Returns the program's exit code, ConverterDidNotStart or
// ConverterDidNotEnd.
int launchConverter(const QString& programDirectory, const QString& dataDirectory);

} // namespace pinwell
