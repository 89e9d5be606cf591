#include "core/NoteKey.h"

#include <QList>
#include <gtest/gtest.h>
#include <ostream>

// Readable failure messages for the texts compared below.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using pinwell::NoteArgument;
using pinwell::NoteKey;

namespace {

TEST(NoteKey, WritesDateTimeAndInitials)
{
    struct
    {
        qint32 date, time;
        QString per;
        QString text;
    } const cases[] = {
        {77000, 3600001, "ABC", "00770003600001ABC"},
        {4, 1, "xyz", "00000040000001xyz"},
        {2994626, 8640000, "ABC", "29946268640000ABC"},
        {77000, 3600001, "AB", "00770003600001AB "},   // padded to three
        {77000, 3600001, "ABCD", "00770003600001ABC"}, // cut to three
        {0, 0, "ABC", "00000000000000ABC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const NoteKey key(c.date, c.time, c.per);
        EXPECT_EQ(key.toString(), c.text);
        EXPECT_EQ(key.toString().size(), NoteKey::Length);
        EXPECT_EQ(NoteKey::parse(c.text), key);
    }
}

TEST(NoteKey, NewNoteKeyIsFourteenZerosAndInitials)
{
    const NoteKey key = NoteKey::newNote("ABC");
    EXPECT_TRUE(key.isNew());
    EXPECT_EQ(key.toString(), "00000000000000ABC");
    EXPECT_FALSE(NoteKey(77000, 3600001, "ABC").isNew());
    EXPECT_FALSE(NoteKey(0, 3600001, "ABC").isNew());
}

TEST(NoteKey, InvalidKeysHaveNoText)
{
    struct
    {
        qint32 date, time;
        QString per;
    } const cases[] = {
        {-1, 1, "ABC"},          {3, 1, "ABC"}, // before the first date
        {2994627, 1, "ABC"},                    // after the last date
        {77000, 8640001, "ABC"},                // not a time of day
        {77000, -5, "ABC"},                     //
        {77000, 1, "   "},                      // no initials
        {77000, 1, ""},                         //
        {77000, 1, "A\nB"},                     // control character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        const NoteKey key(c.date, c.time, c.per);
        EXPECT_FALSE(key.isValid());
        EXPECT_TRUE(key.toString().isEmpty());
    }
}

TEST(NoteKey, ParseRejectsGarbage)
{
    const QString bad[] = {
        "",
        "ABC",
        "00770003600001",     // no initials
        "0077000360000",      // too short
        "0077000x600001ABC",  // letter among the digits
        "x0770003600001ABC",  //
        "-0770003600001ABC",  //
        "00770003600001ABCD", // a key is 17 characters at most
        "99999993600001ABC",  // no such date
        "00770009999999ABC",  // no such time
        "00770003600001\tBC", // control character in the initials
        "٠٠٧٧٠٠٠٣٦٠٠٠٠١ABC",  // only ASCII digits make a key
    };
    for (const QString& text : bad) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(NoteKey::parse(text).has_value());
        EXPECT_FALSE(NoteArgument::parse(text).has_value());
    }
    // Blanks around the key are not part of it; short initials end the text.
    EXPECT_EQ(NoteKey::parse("  00770003600001ABC \n"), NoteKey(77000, 3600001, "ABC"));
    EXPECT_EQ(NoteKey::parse("00770003600001A"), NoteKey(77000, 3600001, "A"));
}

TEST(NoteKey, CountsCharactersNotUtf16Units)
{
    const QString per = QString::fromUtf8("A\xF0\x9F\x98\x80"
                                          "B"); // A, emoji, B
    const NoteKey key(77000, 3600001, per);
    const QString text = key.toString();
    EXPECT_EQ(text.toUcs4().size(), NoteKey::Length);
    EXPECT_EQ(NoteKey::parse(text), key);
    EXPECT_EQ(NoteArgument::parse(text + "7"), (NoteArgument{key, 7}));
    // Four characters are cut to three without splitting the emoji.
    EXPECT_EQ(NoteKey(1, 1,
                      QString::fromUtf8("AB\xF0\x9F\x98\x80"
                                        "C"))
                  .per(),
              QString::fromUtf8("AB\xF0\x9F\x98\x80"));
}

TEST(NoteArgument, KeyWithOptionalCascadeIndex)
{
    const NoteKey abc(77000, 3600001, "ABC");
    struct
    {
        QString text;
        std::optional<NoteArgument> expected;
    } const cases[] = {
        {"00770003600001ABC", NoteArgument{abc, 0}},
        {"00770003600001ABC1", NoteArgument{abc, 1}},
        {"00770003600001ABC123", NoteArgument{abc, 123}},
        {" 00770003600001ABC12 ", NoteArgument{abc, 12}},
        {"00000000000000ABC", NoteArgument{NoteKey::newNote("ABC"), 0}},
        // Characters 15-17 are the initials whatever they hold.
        {"00770003600001AB1", NoteArgument{NoteKey(77000, 3600001, "AB1"), 0}},
        {"00770003600001ABC1234", std::nullopt}, // more than three digits
        {"00770003600001ABC1a", std::nullopt},
        {"00770003600001ABC-1", std::nullopt},
        {"00770003600001ABC 1", std::nullopt},
        {"/USELOADICON", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(NoteArgument::parse(c.text), c.expected);
    }
}

TEST(NoteArgument, WritesWhatItReads)
{
    const NoteKey abc(77000, 3600001, "ABC");
    EXPECT_EQ((NoteArgument{abc, 0}).toString(), "00770003600001ABC");
    EXPECT_EQ((NoteArgument{abc, 5}).toString(), "00770003600001ABC5");
    EXPECT_EQ((NoteArgument{abc, 1000}).toString(), "00770003600001ABC999");
    EXPECT_EQ((NoteArgument{NoteKey(-1, 0, "ABC"), 5}).toString(), "");
    for (int cascade : {0, 1, 42, 999}) {
        const NoteArgument arg{abc, cascade};
        EXPECT_EQ(NoteArgument::parse(arg.toString()), arg) << cascade;
    }
}

} // namespace
