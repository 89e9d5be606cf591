#include "core/CommandLine.h"

#include "core/NoteKey.h"

namespace pinwell {

namespace {

const QLatin1String kUseLoadIcon("/USELOADICON");
const QLatin1String kTestCrash("--test-crash=");

bool isHelp(const QString& word)
{
    return word == QLatin1String("--help") || word == QLatin1String("-h") ||
           word == QLatin1String("/?");
}

bool looksLikeSwitch(const QString& word)
{
    return word.startsWith(QLatin1Char('-')) || word.startsWith(QLatin1Char('/'));
}

CommandLine refuse(const QString& why)
{
    CommandLine line;
    line.action = CommandLine::Action::Refuse;
    line.error = why;
    return line;
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments, bool testHooks)
{
    CommandLine line;
    QStringList words;
    for (const QString& word : arguments) {
        if (isHelp(word)) {
            line.action = Action::Help;
        } else if (word.compare(kUseLoadIcon, Qt::CaseInsensitive) == 0) {
            line.useLoadIcon = true;
        } else if (testHooks && word.startsWith(kTestCrash)) {
            // Read by the crash test switch before the start.
        } else if (looksLikeSwitch(word)) {
            return refuse(QStringLiteral("unknown option \"%1\"").arg(word));
        } else {
            words << word;
        }
    }
    if (line.action == Action::Help)
        return line;

    const QString text = words.join(QLatin1Char(' ')).trimmed();
    if (text.isEmpty())
        return line;
    const std::optional<NoteArgument> note = NoteArgument::parse(text);
    // Date 0 belongs to the new-note key alone (fourteen zeros): with a time
    // it names no note there can be.
    if (!note || (note->key.date() == 0 && note->key.time() != 0))
        return refuse(QStringLiteral("\"%1\" is not a note key").arg(text));
    line.noteArgument = note->toString();
    return line;
}

QStringList CommandLine::startArguments() const
{
    QStringList out;
    if (useLoadIcon)
        out << kUseLoadIcon;
    if (!noteArgument.isEmpty())
        out << noteArgument;
    return out;
}

QString commandLineUsage()
{
    return QStringLiteral(
        "Usage: jotbox [/USELOADICON] [NOTEKEY[CASCADE]]\n"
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
        "  --help        shows this text.\n");
}

} // namespace pinwell
