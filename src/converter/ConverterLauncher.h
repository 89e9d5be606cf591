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
    ConverterNothingToDo = 3,  // the notes table already had the current layout, or there was none
    ConverterDidNotStart = -1, // launchConverter: the program could not be started
    ConverterDidNotEnd = -2,   // launchConverter: it crashed or was killed
};

// Starts jotboxcvt from programDirectory with dataDirectory as its current
// directory and waits for it to end, however long the conversion takes
// (blocking: call it from a worker thread when windows must stay alive).
// Returns the program's exit code, ConverterDidNotStart or
// ConverterDidNotEnd. What it writes on standard error is passed on to ours;
// `report`, when given, gets its last line without the program's name (or
// why it could not be started).
int launchConverter(const QString& programDirectory, const QString& dataDirectory,
                    QString* report = nullptr);

} // namespace pinwell
