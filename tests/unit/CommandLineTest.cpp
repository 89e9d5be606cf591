/*
 * Checks CommandLine::parse against tables of argument lists. Each case gives the arguments,
 * whether test hooks are allowed, the action expected and, for a start, the arguments the program
 * then starts with. Note keys are trimmed, short initials are padded with a blank and a split key
 * is joined with one blank. The load-icon switch is matched in any case and passed on in upper
 * case. Anything unknown, misplaced or out of range gives Refuse with a non-empty error. Shell
 * commands must come first and take at most their one argument, which is kept exactly as written.
 */
#include "core/CommandLine.h"

#include "support/QtPrint.h"

#include <gtest/gtest.h>

using pinwell::CommandLine;
using Action = CommandLine::Action;

namespace {

TEST(CommandLine, NoteKeysSwitchesAndEverythingElse)
{
    // Initials of three letters pass with up to two trailing digits ("TST12") but not four
    // ("TST1000"). "--help" wins even after an unknown argument. "--test-crash" starts only when
    // hooks are on, and then passes nothing on.
    const struct
    {
        QStringList args;
        bool hooks;
        Action action;
        QStringList startWith;
    } cases[] = {
        {{}, false, Action::Start, {}},
        {{"/USELOADICON"}, false, Action::Start, {"/USELOADICON"}},
        {{"/useLoadIcon"}, false, Action::Start, {"/USELOADICON"}},
        {{"00790000000042TST"}, false, Action::Start, {"00790000000042TST"}},
        {{"  00790000000042TST  "}, false, Action::Start, {"00790000000042TST"}},
        {{"00790000000042TST12"}, false, Action::Start, {"00790000000042TST12"}},
        {{"00000000000000TST"}, false, Action::Start, {"00000000000000TST"}}, // a new note
        // Short initials are blank-padded; a split key is joined with a blank.
        {{"00790000000042AB"}, false, Action::Start, {"00790000000042AB "}},
        {{"00790000000042AB", "7"}, false, Action::Start, {"00790000000042AB 7"}},
        {{"/USELOADICON", "00790000000042TST"},
         false,
         Action::Start,
         {"/USELOADICON", "00790000000042TST"}},
        {{"--test-crash=segv"}, true, Action::Start, {}},
        {{"--test-crash=segv"}, false, Action::Refuse, {}},
        {{"--help"}, false, Action::Help, {}},
        {{"garbage", "--help"}, false, Action::Help, {}},
        {{"garbage"}, false, Action::Refuse, {}},
        {{"00790000000042"}, false, Action::Refuse, {}},
        {{"29946270000042TST"}, false, Action::Refuse, {}}, // one day after the last
        {{"00000030000042TST"}, false, Action::Refuse, {}}, // one day before the first
        {{"00790008640001TST"}, false, Action::Refuse, {}}, // beyond the end of a day
        {{"00000000000042TST"}, false, Action::Refuse, {}}, // no day, but a time
        {{"00790000000042TST1000"}, false, Action::Refuse, {}},
        {{"00790000000042TSTx"}, false, Action::Refuse, {}},
        {{"-x"}, false, Action::Refuse, {}},
        {{"/x"}, false, Action::Refuse, {}},
    };
    // SCOPED_TRACE joins the arguments with '|' so a failing case names its own input.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char('|')).toStdString());
        const CommandLine line = CommandLine::parse(c.args, c.hooks);
        EXPECT_EQ(line.action, c.action);
        if (c.action == Action::Start) {
            EXPECT_EQ(line.startArguments(), c.startWith);
        }
        // Help and Start carry no error text; only Refuse does.
        EXPECT_EQ(line.error.isEmpty(), c.action != Action::Refuse);
    }
}

TEST(CommandLine, ShellCommandsComeFirstWithTheirOneArgument)
{
    const struct
    {
        QStringList args;
        Action action;
        // Qt compares a null QString equal to an empty one, so the nullness is checked again
        // separately below.
        QString argument; // null: none
        bool fromStdin;
    } cases[] = {
        {{"--new"}, Action::NewNote, QString(), false},
        {{"--new", "buy milk"}, Action::NewNote, "buy milk", false},
        {{"--new", "-"}, Action::NewNote, QString(), true},
        {{"--new", "--help"}, Action::NewNote, "--help", false}, // text, as written
        {{"--list"}, Action::List, QString(), false},
        {{"--find", "-x"}, Action::Find, "-x", false},
        {{"--find", "Été"}, Action::Find, "Été", false},
        {{"--export", "/tmp/out"}, Action::Export, "/tmp/out", false},
        {{"--version"}, Action::Version, QString(), false},
        {{"--find"}, Action::Refuse, QString(), false},
        {{"--find", ""}, Action::Refuse, QString(), false},
        {{"--export"}, Action::Refuse, QString(), false},
        {{"--new", "a", "b"}, Action::Refuse, QString(), false},
        {{"--list", "--help"}, Action::Refuse, QString(), false},
        {{"--version", "x"}, Action::Refuse, QString(), false},
        {{"00790000000042TST", "--list"}, Action::Refuse, QString(), false},
        {{"/USELOADICON", "--new"}, Action::Refuse, QString(), false},
        {{"--List"}, Action::Refuse, QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char('|')).toStdString());
        const CommandLine line = CommandLine::parse(c.args, false);
        EXPECT_EQ(line.action, c.action) << line.error.toStdString();
        // Every shell action counts as a shell command; only Refuse does not.
        EXPECT_EQ(line.isShellCommand(), c.action != Action::Refuse);
        EXPECT_EQ(line.commandArgument, c.argument);
        // This tells "--new" with no text (null) apart from "--new" with text. "--find" with an
        // empty text is refused outright.
        EXPECT_EQ(line.commandArgument.isNull(), c.argument.isNull());
        EXPECT_EQ(line.textFromStdin, c.fromStdin);
        EXPECT_EQ(line.error.isEmpty(), c.action != Action::Refuse);
        // A shell command never passes arguments on to a normal start.
        EXPECT_TRUE(line.startArguments().isEmpty());
    }
}

} // namespace
