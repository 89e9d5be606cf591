#pragma once

#include <QString>

namespace pinwell {

// Why an existing file cannot be opened and its first page read, in the
// system's words (strerror). Empty when it reads, or when it is missing and
// its folder lets that be known.
QString fileReadProblem(const QString& path);

// Puts a data file that cannot be used out of the way without deleting it:
// renames it, with its journal, to "<base>-damaged-<yyyyMMdd-HHmmss>.<ext>"
// beside it ("-2", "-3" ... when that name is taken), never over another
// file. Returns the new path; on failure an empty text and *error says why.
QString setDataFileAside(const QString& path, QString* error);

} // namespace pinwell
