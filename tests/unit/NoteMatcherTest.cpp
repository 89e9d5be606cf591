// The one text matcher of the search and the find walk, on stored note bytes.
#include "core/NoteMatcher.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

using pinwell::NoteMatcher;

namespace {

// Takes the literal's bytes as they are, with no decoding, so every haystack below is raw stored
// note bytes rather than a QString.
QByteArray u8(const char* s)
{
    return QByteArray(s);
}

// A stored text of two tabs with their markers.
QByteArray twoTabs(const char* first, const char* name, const char* second)
{
    // Each tab's text is followed by the marker pair, the tab's name and the closing byte, and the
    // first tab is always named "One"; twoTabs("a", "Two", "b") gives "a", markers, "One", closing
    // byte, "b", markers, "Two", closing byte.
    return u8(first) + "\xFC\xFB" + "One" + "\xFD" + u8(second) + "\xFC\xFB" + u8(name) + "\xFD";
}

// The needle is UTF-8 text that the test turns into a QString; the haystack stays bytes, which is
// what containsInNoteText reads.
struct Case
{
    const char* name;
    const char* needle;
    QByteArray haystack;
    bool folded; // found when case is folded
    bool exact;  // found when case must match
};

class NoteMatcherCases : public ::testing::TestWithParam<Case>
{
};

// Each row runs twice on the same needle and haystack, once with case folded and once exact, so a
// row such as "ascii other case" shows that folding finds "plumber" in "PLUMBER" while the exact
// matcher does not.
TEST_P(NoteMatcherCases, FindsWhatAUserWouldCallTheSameText)
{
    const Case& c = GetParam();
    const QString needle = QString::fromUtf8(c.needle);
    EXPECT_EQ(NoteMatcher(needle, NoteMatcher::Case::Fold).containsInNoteText(c.haystack), c.folded)
        << c.name;
    EXPECT_EQ(NoteMatcher(needle, NoteMatcher::Case::Exact).containsInNoteText(c.haystack), c.exact)
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NoteMatcherCases,
    ::testing::Values(
        Case{"ascii other case", "plumber", u8("Call the PLUMBER today"), true, false},
        Case{"ascii same case", "PLUMBER", u8("Call the PLUMBER today"), true, true},
        Case{"absent", "plumber", u8("Call the electrician"), false, false},
        Case{"needle longer than text", "plumbers", u8("plumber"), false, false},
        Case{"at the very end", "day", u8("today"), true, true},
        Case{"trailing blanks of the needle are off", "today   ", u8("today"), true, true},
        Case{"leading blanks count", " today", u8("today"), false, false},
        Case{"accented capitals", "été", u8("L'ÉTÉ indien"), true, false},
        Case{"accented, same case", "ÉTÉ", u8("L'ÉTÉ indien"), true, true},
        Case{"accent is not folded away", "ete", u8("L'ÉTÉ indien"), false, false},
        Case{"greek", "σοφία", u8("ΣΟΦΊΑ"), true, false},
        Case{"kelvin sign folds to k", "5 k", u8("5 \xE2\x84\xAA"), true, false},
        Case{"cjk", "東京", u8("明日は東京へ行く"), true, true},
        Case{"cjk absent", "京都", u8("明日は東京へ行く"), false, false},
        Case{"ascii needle in a text with multibyte letters", "zürich", u8("Zürich Straße"), true,
             false},
        Case{"in the second tab", "second", twoTabs("first part", "Two", "the SECOND part"), true,
             false},
        Case{"a tab's name is text the user wrote", "two", twoTabs("a", "Two", "b"), true, false},
        Case{"never across the markers between tabs", "endstart",
             twoTabs("the end", "Two", "start here"), false, false},
        Case{"never across a tab's name", "endonestart", u8("the end\xFC\xFBOne\xFDstart here"),
             false, false},
        Case{"the sound header is not the note's text", "chime",
             u8("![[/usr/share/sounds/chime.wav]Remember the milk"), false, false},
        Case{"text after the sound header is", "milk",
             u8("![[/usr/share/sounds/chime.wav]Remember the MILK"), true, false},
        Case{"a stray marker byte ends nothing else", "ab",
             u8("xa\xFD"
                "b"),
             false, false},
        Case{"a cut multibyte character at the end", "é", u8("caf\xC3"), false, false}),
    [](const ::testing::TestParamInfo<Case>& param) {
        // gtest accepts only letters, digits and underscores in parameter names, so every other
        // character of the row name becomes '_'; "at the very end" becomes "at_the_very_end".
        std::string name;
        for (const char* p = param.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// A needle of blanks only counts as blank just like the empty one, in both case modes, and then
// even an empty byte array contains it.
TEST(NoteMatcher, BlankNeedleMatchesEverything)
{
    for (const char* needle : {"", "   "}) {
        for (const auto mode : {NoteMatcher::Case::Fold, NoteMatcher::Case::Exact}) {
            const NoteMatcher m(QString::fromLatin1(needle), mode);
            EXPECT_TRUE(m.isBlank());
            EXPECT_TRUE(m.contains(QByteArray()));
            EXPECT_TRUE(m.containsInNoteText(u8("anything")));
        }
    }
}

// The one-argument constructor uses the default case mode, and "bill" finding "BILL" shows that
// this default folds case.
TEST(NoteMatcher, TitlesAreSearchedAsTheyAre)
{
    const NoteMatcher m(QStringLiteral("bill"));
    EXPECT_TRUE(m.contains(QStringLiteral("Plumber BILL")));
    EXPECT_FALSE(m.contains(QStringLiteral("Plumber")));
    // A title is no stored text: "![[" in it is what the user typed.
    EXPECT_TRUE(NoteMatcher(QStringLiteral("bell")).contains(QStringLiteral("![[bell]")));
}

// A search that restarts after the failed character would miss these: in "AAAB" the first try
// matches "AA" and fails on the third A, while the real match begins at the second A. The accented
// row repeats this with two-byte characters, so the retry has to step through multibyte text.
TEST(NoteMatcher, FindsAMatchThatStartsAfterAFalseStart)
{
    // The first candidate fails half way; the match starts inside it.
    EXPECT_TRUE(NoteMatcher(QStringLiteral("aab")).contains(QByteArrayView("AAAB")));
    EXPECT_TRUE(NoteMatcher(QStringLiteral("éé!")).contains(QByteArrayView("ÉÉÉ!")));
}

} // namespace
