#pragma once

#include <QString>
#include <QStringList>

namespace pinwell {

// The language file `jotbox.lng` in the start directory holds the program's
// run-time texts, one per line: line n is message n, read back by Translate(n).
namespace language {
inline constexpr int MaxTextLength = 80;         // characters kept of each line
inline constexpr int HighestMessageNumber = 294; // a complete file has at least this many
QString fileName();                              // "jotbox.lng"
} // namespace language

// Reads the language file of `startDirectory` and appends its texts to
// ProgramState::Translations. The list is not emptied first: the program loads
// once, before any window asks for a text.
//
// Returns 0, or the store's error code when the file cannot be opened or read
// (2 missing, 90 other). On failure the list keeps what it held, and
// `failureText` (when given) receives the text of the message box the caller
// shows with caption "Error" and a stop icon.
int loadLanguageTable(const QString& startDirectory, QString* failureText = nullptr);

// Appends the texts of the language file at `path` to `texts` as the table
// keeps them: reading stops at the first line that begins with "//"; each
// text loses its trailing blanks and keeps its first 80 characters; a blank
// line still takes its number; "|" stays as it is (message boxes turn it into
// a line break). On an error `texts` is left unchanged.
int readLanguageFile(const QString& path, QStringList* texts);

} // namespace pinwell
