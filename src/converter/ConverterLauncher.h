#pragma once

#include "core/ConverterExit.h"

#include <QString>

namespace pinwell {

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
