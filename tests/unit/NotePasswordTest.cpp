// The rule that decides whether a typed text opens a protected note.
#include "notes/NotePassword.h"

#include <gtest/gtest.h>

using pinwell::notes::passwordMatches;

namespace {

// One row of the table: a label for failure output, the typed and stored passwords, and whether
// the rule should let the note open.
struct Case
{
    const char* what;
    const char* typed;  // UTF-8
    const char* stored; // UTF-8
    bool matches;
};

// GoogleTest finds this through argument-dependent lookup. A failing parameter is then named by
// its label instead of a byte dump of the struct.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.what;
}

class PasswordMatchTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(PasswordMatchTest, Decides)
{
    const Case& c = GetParam();
    // Both literals go through fromUtf8, so the accented, Cyrillic, CJK and emoji rows rely on the
    // source file being saved as UTF-8.
    EXPECT_EQ(passwordMatches(QString::fromUtf8(c.typed), QString::fromUtf8(c.stored)), c.matches)
        << c.what << ": typed \"" << c.typed << "\", stored \"" << c.stored << "\"";
}

// 20 characters: the width of the password field.
#define TWENTY "abcdefghijklmnopqrst"

// Read together, the rows ask for a match that ignores letter case and trailing spaces on either
// side. Leading blanks, inner blanks and a trailing tab still count. Only the first twenty
// characters are compared, counted as whole code points: twenty emoji match, while a typed 21st
// one fails because it is not a space.
const Case cases[] = {
    {"same text", "secret", "secret", true},
    {"other letter case", "SeCrEt", "sEcReT", true},
    {"different text", "secret", "secrets", false},
    {"one letter off", "secret", "secreT1", false},
    {"typed trailing blanks", "secret   ", "secret", true},
    {"stored padded to the field", "secret", "secret              ", true},
    {"leading blank counts", " secret", "secret", false},
    {"inner blank counts", "sec ret", "secret", false},
    {"trailing tab is not a blank", "secret\t", "secret", false},
    {"digits and signs exact", "p@ss-1", "P@SS-1", true},

    {"twenty characters", TWENTY, TWENTY, true},
    {"twenty in the other case", TWENTY, "ABCDEFGHIJKLMNOPQRST", true},
    {"typed longer than the field is not the password", TWENTY "x", TWENTY, false},
    {"typed longer only by blanks", TWENTY "    ", TWENTY, true},
    {"stored longer than the field counts its first twenty", TWENTY, TWENTY "xyz", true},
    {"short typed against a long stored value", "abc", TWENTY "xyz", false},
    {"long stored value cut before a blank", "abcdefghijklmnopqrs", "abcdefghijklmnopqrs xyz",
     true},

    {"both empty", "", "", true},
    {"blanks against empty", "   ", "", true},
    {"empty typed against a password", "", "secret", false},
    {"a password against a blank one", "secret", "", false},

    {"accented letters in the other case", "ÉTÉ", "été", true},
    {"accented against plain letters", "ete", "été", false},
    {"Cyrillic in the other case", "ПАРОЛЬ", "пароль", true},
    {"German sharp s is not SS", "STRASSE", "straße", false},
    {"German sharp s matches itself", "STRAßE", "straße", true},
    {"CJK", "密码", "密码", true},
    {"twenty emoji fill the field", "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", true},
    {"a 21st emoji is past the field", "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", false},
    {"different emoji", "😀", "😁", false},
};

// ValuesIn runs Decides once per row, numbered in array order.
INSTANTIATE_TEST_SUITE_P(NotePassword, PasswordMatchTest, ::testing::ValuesIn(cases));

} // namespace
