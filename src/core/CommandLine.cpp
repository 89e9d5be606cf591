/*
 * Turns the words after the program name into a CommandLine. When the first word is a shell
 * command from kShellCommands, parseShellCommand handles the whole line. Otherwise parse walks
 * every word: it picks out help and the tray switch, refuses stray switches and misplaced shell
 * commands, and joins the rest into one note argument checked by NoteArgument::parse. Each
 * rejection is built by refuse with a one-line reason. startArguments rebuilds the start
 * sequence's words from the fields parse set.
 */
#include "core/CommandLine.h"

#include "core/NoteKey.h"

namespace pinwell {

namespace {

// Matched in parse without regard to letter case, but startArguments always writes it back in this
// spelling.
const QLatin1String kUseLoadIcon("/USELOADICON");
// This is a prefix: any word starting with it is passed over, and only when test hooks are on.
const QLatin1String kTestCrash("--test-crash=");

// Help is tested before the switch test, so "-h" and "/?" set Action::Help instead of being
// refused as unknown options.
bool isHelp(const QString& word)
{
    return word == QLatin1String("--help") || word == QLatin1String("-h") ||
           word == QLatin1String("/?");
}

// This test runs last in parse, so a note word that begins with '-' or '/' is refused rather than
// parsed as a key.
bool looksLikeSwitch(const QString& word)
{
    return word.startsWith(QLatin1Char('-')) || word.startsWith(QLatin1Char('/'));
}

// Every other field keeps its default, so a refused line carries only its action and the reason.
CommandLine refuse(const QString& why)
{
    CommandLine line;
    line.action = CommandLine::Action::Refuse;
    line.error = why;
    return line;
}

// How many words may follow a shell command: none, one if given, or exactly one.
enum class Takes { Nothing, Optional, Required };

struct ShellCommand
{
    const char* word;
    CommandLine::Action action;
    Takes takes;
    // Used only to name the argument in refusal messages.
    const char* argumentName;
};

// A word is looked up by an exact, case-sensitive match of the whole word. "--NEW" or "--new=x"
// therefore fall through to the unknown-option refusal.
constexpr ShellCommand kShellCommands[] = {
    {"--new", CommandLine::Action::NewNote, Takes::Optional, "TEXT"},
    {"--list", CommandLine::Action::List, Takes::Nothing, ""},
    {"--find", CommandLine::Action::Find, Takes::Required, "TEXT"},
    {"--export", CommandLine::Action::Export, Takes::Required, "DIR"},
    {"--version", CommandLine::Action::Version, Takes::Nothing, ""},
};

const ShellCommand* shellCommand(const QString& word)
{
    for (const ShellCommand& c : kShellCommands)
        if (word == QLatin1String(c.word))
            return &c;
    return nullptr;
}

CommandLine parseShellCommand(const ShellCommand& command, const QStringList& arguments)
{
    const QString name = QLatin1String(command.word);
    // The arguments still include the command word, and the limit counts it. "--find foo" has size
    // 2 and is allowed; "--list foo" also has size 2 and is over its limit of 1.
    const qsizetype allowed = command.takes == Takes::Nothing ? 1 : 2;
    if (arguments.size() > allowed)
        return refuse(command.takes == Takes::Nothing
                          ? QStringLiteral("%1 takes no arguments").arg(name)
                          : QStringLiteral("%1 takes one %2 (put it in quotes when it has blanks)")
                                .arg(name, QLatin1String(command.argumentName)));
    CommandLine line;
    line.action = command.action;
    // With Takes::Optional and no second word, commandArgument stays null. That is how --new
    // without text shows.
    if (arguments.size() == 2)
        line.commandArgument = arguments.at(1);
    // An explicitly empty argument, such as --find "", is refused just like a missing one.
    if (command.takes == Takes::Required && line.commandArgument.isEmpty())
        return refuse(
            QStringLiteral("%1 needs a %2").arg(name, QLatin1String(command.argumentName)));
    // Only --new gives "-" a meaning. For --find or --export it stays the literal argument.
    if (command.action == CommandLine::Action::NewNote &&
        line.commandArgument == QLatin1String("-")) {
        line.commandArgument.clear();
        line.textFromStdin = true;
    }
    return line;
}

} // namespace

bool CommandLine::isShellCommandWord(const QString& word)
{
    return shellCommand(word) != nullptr;
}

bool CommandLine::isShellCommand() const
{
    // Every Action is listed and there is no default case, so only the five shell actions answer
    // true.
    switch (action) {
    case Action::Version:
    case Action::NewNote:
    case Action::List:
    case Action::Find:
    case Action::Export:
        return true;
    case Action::Start:
    case Action::Help:
    case Action::Refuse:
        break;
    }
    return false;
}

CommandLine CommandLine::parse(const QStringList& arguments, bool testHooks)
{
    // Only the first word can select a shell command. An empty list skips the loop and stays a
    // plain Start.
    if (!arguments.isEmpty()) {
        if (const ShellCommand* command = shellCommand(arguments.first()))
            return parseShellCommand(*command, arguments);
    }
    CommandLine line;
    QStringList words;
    // The loop reads every word even after help is seen, so an unknown switch after --help still
    // refuses the whole line.
    for (const QString& word : arguments) {
        if (isHelp(word)) {
            line.action = Action::Help;
        } else if (word.compare(kUseLoadIcon, Qt::CaseInsensitive) == 0) {
            line.useLoadIcon = true;
        } else if (testHooks && word.startsWith(kTestCrash)) {
            // Read by the crash test switch before the start.
        } else if (shellCommand(word)) {
            // Without this branch, a shell command in any later place would be refused as an
            // unknown option; this message names the real mistake.
            return refuse(QStringLiteral("%1 must be the first word").arg(word));
        } else if (looksLikeSwitch(word)) {
            return refuse(QStringLiteral("unknown option \"%1\"").arg(word));
        } else {
            words << word;
        }
    }
    // Help wins over any note words, which are then dropped.
    if (line.action == Action::Help)
        return line;

    // The words are joined with blanks and trimmed. A line without note words stays Start with an
    // empty noteArgument.
    const QString text = words.join(QLatin1Char(' ')).trimmed();
    if (text.isEmpty())
        return line;
    const std::optional<NoteArgument> note = NoteArgument::parse(text);
    // Date 0 belongs to the new-note key alone (fourteen zeros): with a time
    // it names no note there can be.
    if (!note || (note->key.date() == 0 && note->key.time() != 0))
        return refuse(QStringLiteral("\"%1\" is not a note key").arg(text));
    // noteArgument is rebuilt from the parsed value rather than copied from the typed text, so
    // startArguments passes on the parser's own written form.
    line.noteArgument = note->toString();
    return line;
}

QStringList CommandLine::startArguments() const
{
    // Reads only useLoadIcon and noteArgument, whatever the action, always with the switch first
    // and the note argument second.
    QStringList out;
    if (useLoadIcon)
        out << kUseLoadIcon;
    if (!noteArgument.isEmpty())
        out << noteArgument;
    return out;
}

QString commandLineUsage()
{
    // A fixed literal: a change to kShellCommands or parse does not change this text.
    return QStringLiteral(
        "Usage: jotbox [/USELOADICON] [NOTEKEY[CASCADE]]\n"
        "       jotbox --new [TEXT | -]\n"
        "       jotbox --list\n"
        "       jotbox --find TEXT\n"
        "       jotbox --export DIR\n"
        "       jotbox --version | --help\n"
        "\n"
        "Without a note key, starts Pinwell: the tray icon, the hot keys and the notes\n"
        "that open at start. A second start while Pinwell runs is refused.\n"
        "With a note key, shows just that note and ends when it is closed.\n"
        "\n"
        "  NOTEKEY       17 characters: the day the note was made as seven digits,\n"
        "                the time it was made as seven digits, then the owner's\n"
        "                initials (one to three characters), e.g. 00801230360000ABC.\n"
        "                Fourteen zeros followed by the initials make a new note.\n"
        "  CASCADE       one to three digits right after the key: the note opens at\n"
        "                that step of the cascade unless it has a place of its own.\n"
        "  /USELOADICON  the tray icon keeps the program's main picture.\n"
        "  --help        shows this text.\n"
        "  --version     prints \"jotbox\" and the version.\n"
        "\n"
        "From the shell (no display needed; the notes of the user whose initials\n"
        "Pinwell has, in its data folder; a command must be the first word):\n"
        "  --new [TEXT]  adds a note holding TEXT, or the text read from standard\n"
        "                input when TEXT is \"-\", or an empty one; prints its key.\n"
        "                When Pinwell runs for this user, the note also opens on\n"
        "                the screen.\n"
        "  --list        prints the notes in the order they were made, one a line:\n"
        "                KEY, DATE, SUBJECT and TITLE separated by tab characters.\n"
        "                DATE is when the note last changed, \"YYYY-MM-DD HH:MM\"\n"
        "                in local time; tabs and line breaks in the subject or\n"
        "                title are printed as blanks.\n"
        "  --find TEXT   prints the keys of the notes whose text (any tab) or title\n"
        "                holds TEXT, letter case ignored. Notes locked with a\n"
        "                password are not searched.\n"
        "  --export DIR  writes every note into DIR (made when missing) as a UTF-8\n"
        "                text file named KEY.txt: a first line naming the note, its\n"
        "                title, each tab as a section under its name, then its time\n"
        "                slips. A locked note is written without its text. Files of\n"
        "                an earlier export are replaced; any other file in the way\n"
        "                stops the export before anything is written.\n"
        "\n"
        "Output is UTF-8. Exit status: 0 done; 1 --find found no note; 2 the command\n"
        "line was not understood; 3 the notes could not be read or written (the\n"
        "reason is on standard error).\n");
}

} // namespace pinwell
