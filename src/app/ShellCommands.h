#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace pinwell {
struct CommandLine;
}

// jotbox's commands for the shell: --new, --list, --find, --export and
// --version. They work on the notes file of the user whose initials the
// program has, in the program's data folder, through the record store and
// its locking, and need no display. Every failure is one line on standard
// error and a non-zero exit code; nothing is half done when one is reported.
namespace pinwell::app {

// Exit codes beside 0 and CommandLineRefused (2).
inline constexpr int ShellNothingFound = 1; // --find found no note
inline constexpr int ShellFailed = 3;       // the notes could not be read or written

// More of standard input than this is never read: it could not be one note.
inline constexpr qint64 ShellInputLimit = 1 << 20;

// What the commands read and write: the process's streams in jotbox.
struct ShellIo
{
    // Standard input to its end, but no more than ShellInputLimit + 1 bytes.
    std::function<QByteArray()> readInput;
    std::function<void(const QByteArray&)> write; // standard output
    std::function<void(const QString&)> error;    // one line, without its end
};

struct ShellEnvironment
{
    QString programPath;    // this jotbox, started to show a note added by --new
    QString startDirectory; // the shipped files (the language file)
    QString version;
};

// Runs the shell command of `line` (line.isShellCommand()); its exit code.
int runShellCommand(const CommandLine& line, const ShellEnvironment& env, const ShellIo& io);

// The data folder the program uses: the folder chosen in the settings when it
// exists, else $XDG_DATA_HOME/Pinwell.
QString shellDataDirectory();

// The name an exported note is written under: its key with the initials'
// blanks dropped and every character that is not a letter, digit, "-" or
// "_" written as "_", then ".txt".
QString exportFileName(qint32 date, qint32 time, const QString& per);

} // namespace pinwell::app
