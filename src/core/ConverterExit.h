#pragma once

namespace pinwell {

// The converter's executable, in the program's directory. The start of jotbox
// runs it on an older notes table and reads how it ended from its exit code.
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

} // namespace pinwell
