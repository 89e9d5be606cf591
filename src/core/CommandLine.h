#pragma once

#include <QString>
#include <QStringList>

namespace pinwell {

// What jotbox was asked to do by its command line (the words after the
// program name, with the toolkit's own options already taken out).
//
// A command line holds at most one note argument: a NoteKey, optionally
// followed by a cascade index (see NoteArgument), given as one word or split
// over several words that are joined with blanks. Beside it the tray icon's
// switch "/USELOADICON" (any case), "--help", and, only when test hooks are
// on, the crash test switch "--test-crash=KIND". Anything else is refused
// before the program starts anything, so that a mistyped key can neither
// make a note under initials nobody uses nor start the whole application.
//
// A shell command ("--new", "--list", "--find", "--export", "--version") must
// be the first word; the word after it is its argument, taken as written
// (so "--find -x" looks for "-x"), and nothing may follow.
struct CommandLine
{
    enum class Action { Start, Help, Refuse, Version, NewNote, List, Find, Export };

    Action action = Action::Start;
    // The note argument in its written form, empty when there is none.
    QString noteArgument;
    // The argument of a shell command: the note's text (--new), the text to
    // look for (--find) or the folder (--export). Null when --new has none.
    QString commandArgument;
    // --new -: the text comes from standard input.
    bool textFromStdin = false;
    bool useLoadIcon = false;
    // Why the command line was refused (Action::Refuse), one line.
    QString error;

    // The words the start sequence reads: the note argument as one word and
    // the tray switch, so that it never sees a word this check did not.
    QStringList startArguments() const;

    // Whether the action is one of the shell commands, which are answered
    // without a display and never start the program.
    bool isShellCommand() const;

    static CommandLine parse(const QStringList& arguments, bool testHooks);
    // Whether the word names a shell command ("--list", ...).
    static bool isShellCommandWord(const QString& word);
};

// The text "jotbox --help" prints.
QString commandLineUsage();

// Exit code of a process whose command line was refused.
inline constexpr int CommandLineRefused = 2;

} // namespace pinwell
