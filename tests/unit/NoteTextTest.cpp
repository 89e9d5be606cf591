// The stored form of a note's text and the packed window field.
#include "core/NoteText.h"

#include "core/FormatPictures.h"
#include "core/Tables.h"
#include "notes/NotePlacement.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::notes;

namespace {
// The name splitTabs gives to any tab whose stored name is absent or unusable.
const QString Default = QStringLiteral("Main");

// One tab in stored form: its text, the marker bytes FC FB, the name and the closing FD.
QByteArray tab(const char* text, const char* name)
{
    return QByteArray(text) + "\xFC\xFB" + name + "\xFD";
}
} // namespace

TEST(NoteTextTest, SplitsTabsWithAndWithoutMarkers)
{
    struct Case
    {
        QByteArray stored;
        std::vector<std::pair<QString, QString>> tabs; // (name, text)
    };
    // Stored text with no markers is one default-named tab, with CRLF turned into LF, and an empty
    // store still gives one empty tab. A name runs to the end of the text when its FD is missing,
    // and the default name is used when no name follows FC FB. Text after the last complete tab
    // becomes one more default tab unless it is only whitespace and line ends. When the would-be
    // name is 40 characters long, the FC FB pair comes back as a line break in the text.
    const std::vector<Case> cases = {
        {"plain words\r\nline two", {{Default, QStringLiteral("plain words\nline two")}}},
        {"", {{Default, QString()}}},
        {tab("one", "First") + tab("two", "Second"),
         {{QStringLiteral("First"), QStringLiteral("one")},
          {QStringLiteral("Second"), QStringLiteral("two")}}},
        // Text cut off before its markers (older files) is a last tab up to
        // the end of the text: without its FD, its name, or its whole marker.
        {tab("one", "First") + "two\xFC\xFB"
                               "Unfinished",
         {{QStringLiteral("First"), QStringLiteral("one")},
          {QStringLiteral("Unfinished"), QStringLiteral("two")}}},
        {"only tab\xFC\xFB"
         "Ma",
         {{QStringLiteral("Ma"), QStringLiteral("only tab")}}},
        {"only tab\xFC\xFB", {{Default, QStringLiteral("only tab")}}},
        {"only tab\xFC", {{Default, QStringLiteral("only tab")}}},
        {tab("one", "First") + "two, cut in its text",
         {{QStringLiteral("First"), QStringLiteral("one")},
          {Default, QStringLiteral("two, cut in its text")}}},
        {tab("one", "First") + " \r\n", {{QStringLiteral("First"), QStringLiteral("one")}}},
        // What is too long to be a name stays text.
        {"text\xFC\xFB" + QByteArray(40, 'n'),
         {{Default, QStringLiteral("text\n") + QString(40, QLatin1Char('n'))}}},
        {tab("caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", "\xC3\x9C"),
         {{QStringLiteral("Ü"), QStringLiteral("café 日本 😀")}}},
    };
    // Tab numbers are 1-based positions in the stored order, whatever the names.
    for (const Case& c : cases) {
        const auto tabs = splitTabs(c.stored, Default);
        ASSERT_EQ(tabs.size(), c.tabs.size()) << c.stored.toStdString();
        for (size_t i = 0; i < tabs.size(); ++i) {
            EXPECT_EQ(tabs[i].number, int(i) + 1);
            EXPECT_EQ(tabs[i].name, c.tabs[i].first);
            EXPECT_EQ(tabs[i].text, c.tabs[i].second);
        }
    }
}

// composeStored writes markers even for a single default-named tab. It trims trailing spaces from
// texts and from names ("B " is stored as "B"), turns LF into CRLF and stores UTF-8.
TEST(NoteTextTest, ComposeAlwaysWritesTabMarkersAndRoundTrips)
{
    std::vector<NoteTab> tabs = {{1, Default, {}, QStringLiteral("only text   ")}};
    EXPECT_EQ(composeStored(tabs, {}), tab("only text", "Main"));

    tabs = {{1, QStringLiteral("A"), {}, QStringLiteral("x\ny")},
            {2, QStringLiteral("B "), {}, QStringLiteral("😀 ü")}};
    const QByteArray stored = composeStored(tabs, {});
    EXPECT_EQ(stored, tab("x\r\ny", "A") + tab("\xF0\x9F\x98\x80 \xC3\xBC", "B"));
    const auto back = splitTabs(stored, Default);
    ASSERT_EQ(back.size(), 2u);
    // The emoji and the ü survive the round trip through UTF-8.
    EXPECT_EQ(back[1].text, QStringLiteral("😀 ü"));
    // ü is U+00FC, the same value as the first marker byte, and the first tab must hold none of
    // the second tab's text.
    EXPECT_FALSE(back[0].text.contains(QChar(0xFC)));
}

// A sound header is "![[", the path and "]" at the very start of the text. splitSoundHeader hands
// back what follows it, and composeStored puts the header back in front of the tab markers.
TEST(NoteTextTest, SoundHeaderIsKeptOrLeftInTheText)
{
    QString sound;
    EXPECT_EQ(splitSoundHeader("![[/home/a/ding.wav]hello", &sound), QByteArray("hello"));
    EXPECT_EQ(sound, QStringLiteral("/home/a/ding.wav"));
    const auto tabs = splitTabs("hello", Default);
    EXPECT_EQ(composeStored(tabs, sound), "![[/home/a/ding.wav]" + tab("hello", "Main"));

    // Without its "]" the header is part of the text.
    EXPECT_EQ(splitSoundHeader("![[no end here", &sound), QByteArray("![[no end here"));
    // The sound out-parameter is cleared when no header is found, even though it still held a path
    // from the call above.
    EXPECT_TRUE(sound.isEmpty());
}

// Every layout of tabs, over the limit by nothing up to a megabyte, keeps
// every tab's markers and name: the text of the tab being edited gives way
// first, then the other tabs from the last one back.
TEST(NoteTextTest, TooLongTextsAreShortenedInTheirTabsNeverInTheMarkers)
{
    // One arrangement of tabs: their names, which one is being edited, and an optional sound
    // header that also takes room.
    struct Layout
    {
        const char* what;
        std::vector<QString> names;
        int edited;    // 0-based
        QString sound; // header in front
    };
    // A 208-character path (8 + 200), so the header takes a noticeable share of the limit.
    const QString longPath = QStringLiteral("/sounds/") + QString(200, QLatin1Char('p'));
    const std::vector<Layout> layouts = {
        {"one tab", {QStringLiteral("Main")}, 0, {}},
        {"two tabs, the first edited", {QStringLiteral("One"), QStringLiteral("Two")}, 0, {}},
        {"three tabs, the middle edited",
         {QStringLiteral("A"), QStringLiteral("Bé"), QStringLiteral("C")},
         1,
         {}},
        {"header and two tabs", {QStringLiteral("One"), QStringLiteral("Two")}, 1, longPath},
        {"twelve tabs, the last edited",
         {QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3"), QStringLiteral("t4"),
          QStringLiteral("t5"), QStringLiteral("t6"), QStringLiteral("t7"), QStringLiteral("t8"),
          QStringLiteral("t9"), QStringLiteral("t10"), QStringLiteral("t11"),
          QStringLiteral("twelfth tab's long name")},
         11,
         {}},
    };
    // Over by 1 the old cut took the last FD, by 2 to 4 part of a name, by 10
    // and 30 the markers and text before them; a megabyte is a big paste.
    const int overflows[] = {0, 1, 2, 4, 10, 30, 1 << 20};
    for (const Layout& layout : layouts) {
        for (const int over : overflows) {
            SCOPED_TRACE(std::string(layout.what) + ", over by " + std::to_string(over));
            // Every tab carries 50 é characters, each counting as one stored character like any
            // character that is not a line end.
            std::vector<NoteTab> tabs;
            for (size_t i = 0; i < layout.names.size(); ++i)
                tabs.push_back({int(i) + 1,
                                layout.names[i],
                                {},
                                QStringLiteral("start of %1 ").arg(i) + QString(50, QChar(0xE9))});
            // The edited tab gets what brings the whole to the limit and over.
            const int fill = StoredTextLimit - storedLength(composeStored(tabs, layout.sound));
            NoteTab& edited = tabs[size_t(layout.edited)];
            edited.text += QString(fill + over, QLatin1Char('x'));
            // Swapping one character for a line end adds one more stored character, which is why
            // leftOut is expected to be over + 1. Index 1000 exists because the layouts leave most
            // of the limit to fill.
            edited.text.replace(1000, 1, QLatin1Char('\n')); // a line end counts two

            int leftOut = -1;
            // The last two arguments name the edited tab (0-based) and receive how many stored
            // characters were left out.
            const QByteArray stored = composeStored(tabs, layout.sound, layout.edited, &leftOut);
            EXPECT_LE(storedLength(stored), StoredTextLimit);
            EXPECT_EQ(leftOut, over + 1);
            QString sound;
            const auto back = splitTabs(splitSoundHeader(stored, &sound), Default);
            EXPECT_EQ(sound, layout.sound);
            // No tab is dropped however far over the text goes, and every name reads back
            // unchanged.
            ASSERT_EQ(back.size(), tabs.size());
            for (size_t i = 0; i < tabs.size(); ++i) {
                EXPECT_EQ(back[i].name, layout.names[i]);
                if (int(i) != layout.edited) {
                    // In these layouts the edited tab alone absorbs the excess, so every other tab
                    // keeps all its text.
                    EXPECT_EQ(back[i].text, tabs[i].text);
                }
            }
            // The edited tab is cut only at its end, so what is kept is a prefix of what was
            // typed.
            EXPECT_TRUE(
                tabs[size_t(layout.edited)].text.startsWith(back[size_t(layout.edited)].text));
        }
    }
}

// Here the edited tab is too short to absorb the excess, so once it is empty the cut moves on to
// the other tabs, from the last one back.
TEST(NoteTextTest, WhenTheEditedTabIsNotEnoughTheLastTabsGiveWayFirst)
{
    std::vector<NoteTab> tabs = {{1, QStringLiteral("One"), {}, QString(10000, QLatin1Char('a'))},
                                 {2, QStringLiteral("Two"), {}, QString(10000, QLatin1Char('b'))},
                                 {3, QStringLiteral("Three"), {}, QString(10000, QLatin1Char('c'))},
                                 {4, QStringLiteral("Four"), {}, QStringLiteral("short")}};
    int leftOut = 0;
    // Index 3, the tab named "Four", is the one being edited.
    const auto back = splitTabs(composeStored(tabs, {}, 3, &leftOut), Default);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[3].text, QString()); // the edited tab first
    EXPECT_EQ(back[3].name, QStringLiteral("Four"));
    EXPECT_EQ(back[0].text, tabs[0].text);
    EXPECT_EQ(back[1].text, tabs[1].text);
    // 30,005 characters of text, 15 of names and 12 marker bytes: 5,032 over,
    // 5 of them from the edited tab and the rest from the end of the last
    // long one.
    EXPECT_EQ(back[2].text.size(), 10000 - 5027);
    // leftOut counts both cuts: 5 + 5,027 = 5,032, and 30,032 − 5,032 leaves exactly 25,000 stored
    // characters.
    EXPECT_EQ(leftOut, 5032);
}

// storedLength counts a line end as two, whether it is given as LF or CRLF. Any other character
// counts as one, even an emoji that takes two UTF-16 units.
TEST(NoteTextTest, StoredLengthCountsLineEndsTwiceAndCutsNeverSplitACharacter)
{
    EXPECT_EQ(storedLength(QStringLiteral("a\nb")), 4);
    EXPECT_EQ(storedLength(QStringLiteral("a\r\nb")), 4);
    EXPECT_EQ(storedLength(QStringLiteral("😀é")), 2);
    // a, CR, LF, b and the emoji: five.
    EXPECT_EQ(storedLength(toStoredText(QStringLiteral("a\nb😀"))), 5);
    // On stored bytes, each marker byte counts one: 1 + 2 + 4 + 1 = 8.
    EXPECT_EQ(storedLength(QByteArray("x\xFC\xFBName\xFD")), 8);
    // "ab" uses 2 of the 3 allowed and the line end would need 2 more, so the line end is left out
    // rather than split.
    EXPECT_EQ(cutToStoredLength(QStringLiteral("ab\ncd"), 3), QStringLiteral("ab"));
    EXPECT_EQ(cutToStoredLength(QStringLiteral("ab\ncd"), 4), QStringLiteral("ab\n"));
    // The cut is in characters, so the emoji's surrogate pair stays whole: "a" and the emoji fill
    // the 2 allowed.
    EXPECT_EQ(cutToStoredLength(QStringLiteral("a😀b"), 2), QStringLiteral("a😀"));
    EXPECT_EQ(cutToStoredLength(QStringLiteral("a😀b"), 1), QStringLiteral("a"));
    // A negative length gives an empty string rather than failing.
    EXPECT_EQ(cutToStoredLength(QStringLiteral("abc"), -4), QString());

    // The room of a tab: the limit less everything around it.
    const std::vector<NoteTab> tabs = {{1, QStringLiteral("One"), {}, QStringLiteral("a\nb")},
                                       {2, QStringLiteral("Two"), {}, QStringLiteral("typed")}};
    // For the tab at index 1, the other tab costs its stored text (4, the line end counting two),
    // its name (3) and 3 marker bytes. The tab itself still needs room for its own name (3) and
    // its 3 marker bytes.
    EXPECT_EQ(roomForTab(tabs, {}, 1), StoredTextLimit - (4 + 3 + 3) - (3 + 3));
    // "![[/s.wav]" is 10 characters. After it come the other tab's "typed" (5) with its name and
    // markers, and then this tab's own name and markers.
    EXPECT_EQ(roomForTab(tabs, QStringLiteral("/s.wav"), 0),
              StoredTextLimit - 10 - (5 + 3 + 3) - (3 + 3));
}

TEST(NoteTextTest, AChangeMadeElsewhereKeepsBothTexts)
{
    // Builds tabs numbered by their position from pairs of UTF-8 name and text.
    const auto tabsOf = [](std::initializer_list<std::pair<const char*, const char*>> list) {
        std::vector<NoteTab> out;
        for (const auto& [name, text] : list)
            out.push_back(
                {int(out.size()) + 1, QString::fromUtf8(name), {}, QString::fromUtf8(text)});
        return out;
    };
    const QString stamp = QStringLiteral("14:05");
    struct Case
    {
        const char* what;
        std::vector<NoteTab> base, theirs, ours;
        std::vector<std::pair<QString, QString>> expected; // (name, text)
        bool fits;
    };
    // When both sides changed a tab, theirs stays in place and ours is appended as a new tab named
    // with the stamp, a space and the old name. A change of only trailing spaces, an emptied tab,
    // or a text that theirs already holds in any tab adds nothing. The added name is cut to 25
    // characters, as "14:05 A very long tab nam" shows. Twelve tabs on their side leave no place
    // for another, so fits is false.
    const std::vector<Case> cases = {
        {"both changed the one tab",
         tabsOf({{"Main", "start"}}),
         tabsOf({{"Main", "start and theirs"}}),
         tabsOf({{"Main", "start and ours"}}),
         {{QStringLiteral("Main"), QStringLiteral("start and theirs")},
          {QStringLiteral("14:05 Main"), QStringLiteral("start and ours")}},
         true},
        {"only they changed: theirs alone",
         tabsOf({{"Main", "start"}}),
         tabsOf({{"Main", "theirs"}}),
         tabsOf({{"Main", "start  "}}),
         {{QStringLiteral("Main"), QStringLiteral("theirs")}},
         true},
        {"ours cleared, or the same as theirs: nothing added",
         tabsOf({{"A", "one"}, {"B", "two"}}),
         tabsOf({{"A", "one!"}, {"B", "two"}}),
         tabsOf({{"A", ""}, {"B", "one!"}}),
         {{QStringLiteral("A"), QStringLiteral("one!")},
          {QStringLiteral("B"), QStringLiteral("two")}},
         true},
        {"a tab added here",
         tabsOf({{"A", "one"}}),
         tabsOf({{"A", "one"}, {"X", "their new tab"}}),
         tabsOf({{"A", "one"}, {"A very long tab name here", "our new tab"}}),
         {{QStringLiteral("A"), QStringLiteral("one")},
          {QStringLiteral("X"), QStringLiteral("their new tab")},
          {QStringLiteral("14:05 A very long tab nam"), QStringLiteral("our new tab")}},
         true},
        {"no tab free",
         tabsOf({{"1", "a"}}),
         tabsOf({{"1", "b"},
                 {"2", ""},
                 {"3", ""},
                 {"4", ""},
                 {"5", ""},
                 {"6", ""},
                 {"7", ""},
                 {"8", ""},
                 {"9", ""},
                 {"10", ""},
                 {"11", ""},
                 {"12", ""}}),
         tabsOf({{"1", "c"}}),
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // merged.tabs starts from theirs, and merged.added has one entry per tab appended for our
        // changes.
        const MergedText merged = mergeChangedText(c.base, c.theirs, c.ours, stamp, {});
        EXPECT_EQ(merged.fits, c.fits);
        if (!c.fits) {
            // When ours does not fit, theirs is returned as it is and nothing is added.
            ASSERT_EQ(merged.tabs.size(), c.theirs.size());
            EXPECT_TRUE(merged.added.empty());
            continue;
        }
        ASSERT_EQ(merged.tabs.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(merged.tabs[i].name, c.expected[i].first);
            EXPECT_EQ(merged.tabs[i].text, c.expected[i].second);
        }
        EXPECT_EQ(merged.added.size(), c.expected.size() - c.theirs.size());
    }

    // Theirs so long that ours does not fit beside it.
    const std::vector<NoteTab> full = {{1, Default, {}, QString(24990, QLatin1Char('t'))}};
    const std::vector<NoteTab> base = {{1, Default, {}, QStringLiteral("old")}};
    const std::vector<NoteTab> ours = {{1, Default, {}, QStringLiteral("old and some more words")}};
    // Theirs alone stores 24,990 + 4 + 3 = 24,997 characters with its name and markers, leaving 3
    // for a stamped tab holding 23 characters of text.
    EXPECT_FALSE(mergeChangedText(base, full, ours, stamp, {}).fits);
}

// The packed field holds four signed six-character numbers for x, y, width and height, then the
// attachment text. It is filled out to 153 characters, with the mark Y in the last place.
TEST(NotePlacementTest, FileNameFieldPacksGeometryAttachmentAndMark)
{
    const QString packed = packFileName(QRect(-12, 34, 250, 9999), QStringLiteral("Inbox - Mail"));
    EXPECT_EQ(packed.size(), 153);
    // -12 is written as "-00012", the sign taking one of the six places.
    EXPECT_EQ(packed.left(24), QStringLiteral("-00012000034000250009999"));
    EXPECT_EQ(packed.at(152), QLatin1Char('Y'));
    EXPECT_EQ(storedGeometry(packed), QRect(-12, 34, 250, 9999));
    EXPECT_EQ(attachmentText(packed), QStringLiteral("Inbox - Mail"));

    // No geometry, as for a minimised note, leaves the 24 geometry places as spaces. Both that and
    // an empty field read back as no geometry.
    const QString minimised = packFileName(std::nullopt, QString());
    EXPECT_EQ(minimised.left(24), QString(24, QLatin1Char(' ')));
    EXPECT_EQ(storedGeometry(minimised), std::nullopt);
    EXPECT_EQ(storedGeometry(QString()), std::nullopt);
}

TEST(NotePlacementTest, StoredPositionsFollowTheScreenRules)
{
    // One screen; two side by side of different sizes, the second one higher
    // up; a second screen to the left of the primary one (negative x).
    const QList<QRect> one{QRect(0, 0, 1920, 1080)};
    const QList<QRect> two{QRect(0, 0, 1280, 800), QRect(1280, -200, 1920, 1080)};
    const QList<QRect> left{QRect(0, 0, 1920, 1080), QRect(-1280, 100, 1280, 1024)};
    const QSize current(300, 200);
    struct Case
    {
        const char* what;
        QList<QRect> screens;
        QRect stored;
        std::optional<QRect> placed;
    };
    // Worked values: off the right edge, x becomes 1920 − 250 = 1670, and off the bottom, y
    // becomes 1080 − 250 = 830. A note too large shrinks to 1920 − 300 by 1080 − 200, the screen
    // less the current size. A note on no screen that is larger than the screen it comes back to
    // takes that whole screen. At an outer left edge x moves 31 in and at a top edge y moves 1
    // down, while touching the edge shared with another screen keeps the place. A sliver of 20
    // pixels on screen counts as off it.
    const Case cases[] = {
        {"on the screen", one, QRect(100, 200, 250, 250), QRect(100, 200, 250, 250)},
        {"at the left and top edges", one, QRect(0, 0, 250, 250), QRect(31, 1, 250, 250)},
        {"larger than the screen", one, QRect(50, 60, 3000, 2000), QRect(50, 60, 1620, 880)},
        {"partly off the right edge stays", one, QRect(1800, 10, 250, 250),
         QRect(1800, 10, 250, 250)},
        {"beyond the right edge comes back", one, QRect(1921, 10, 250, 250),
         QRect(1670, 10, 250, 250)},
        {"beyond the bottom comes back", one, QRect(10, 1081, 250, 250), QRect(10, 830, 250, 250)},
        {"a sliver on the screen counts as off it", one, QRect(1900, 500, 250, 250),
         QRect(1670, 500, 250, 250)},
        {"far away, larger than the screen", one, QRect(99999, -99999, 4000, 3000),
         QRect(0, 0, 1920, 1080)},
        {"on the second screen", two, QRect(2000, -150, 250, 250), QRect(2000, -150, 250, 250)},
        {"across both, mostly on the second", two, QRect(1200, 100, 250, 250),
         QRect(1200, 100, 250, 250)},
        {"top edge of the higher second screen", two, QRect(2000, -200, 250, 250),
         QRect(2000, -199, 250, 250)},
        {"above the first, beside the second: on no screen", two, QRect(300, -300, 250, 250),
         QRect(300, 1, 250, 250)},
        {"where a larger second screen was", two, QRect(3300, 900, 250, 250),
         QRect(2950, 630, 250, 250)},
        {"a monitor gone on the right", one, QRect(2500, 300, 300, 200),
         QRect(1620, 300, 300, 200)},
        {"larger than the smaller screen it comes back to", two, QRect(-2000, 100, 1500, 900),
         QRect(0, 0, 1280, 800)},
        {"on the screen to the left", left, QRect(-1000, 200, 250, 250),
         QRect(-1000, 200, 250, 250)},
        {"left edge of the screen on the left", left, QRect(-1280, 200, 250, 250),
         QRect(-1249, 200, 250, 250)},
        {"touching the inner edge keeps its place", left, QRect(0, 200, 250, 250),
         QRect(0, 200, 250, 250)},
        {"the left screen gone", one, QRect(-1000, 200, 250, 250), QRect(31, 200, 250, 250)},
        {"no screens", {}, QRect(10, 10, 250, 250), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(placeOnScreens(c.stored, c.screens, current, 30), c.placed);
    }
    EXPECT_EQ(cascadePosition(2, 5), QPoint(24, 24));
    EXPECT_EQ(cascadePosition(1, 40), QPoint(40, 12));
}

// Colours are packed with red in the low byte, green next and blue above them.
TEST(NotePlacementTest, ColoursAndTitle)
{
    std::array<int, 7> custom{};
    EXPECT_EQ(noteColor(0, custom), 255 | 127 << 8 | 20 << 16);
    EXPECT_EQ(noteColor(2, custom), 237 | 243 << 8 | 250 << 16);
    // An index past the built-in colours gives the same colour as index 1.
    EXPECT_EQ(noteColor(8, custom), noteColor(1, custom));
    // custom[1] is what colour index 2 uses, so the custom table is offset by one from the
    // indices.
    custom[1] = 0x0000FF;
    EXPECT_EQ(noteColor(2, custom), 0x0000FF);
    custom[1] = -5; // not a colour: the built-in one
    // 16446445 is 237 | 243 << 8 | 250 << 16, the built-in colour for index 2 seen above.
    EXPECT_EQ(noteColor(2, custom), 16446445);
    EXPECT_EQ(flashColor(), 255 | 128 << 8 | 128 << 16);

    ScopedPictureLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
    Sticky note;
    note.TITLEBAR = QStringLiteral("Shopping  ");
    // With no alarm date set, the title is TITLEBAR with its trailing spaces removed.
    EXPECT_EQ(windowTitle(note), QStringLiteral("Shopping"));
    note.WARNDATE = 81816; // 2024-12-25? any valid date
    // The expected date uses the same picture, d01, that the title uses.
    const QString date = pictures::format(QStringLiteral("d01"), note.WARNDATE);
    EXPECT_EQ(windowTitle(note), QStringLiteral("Shopping [Alarm ") + date + QStringLiteral("]"));
    note.WARNTIME = 3600001;
    // Either a 12-hour or a 24-hour clock form is accepted.
    EXPECT_TRUE(windowTitle(note).endsWith(QLatin1String(" 10:00 AM]")) ||
                windowTitle(note).endsWith(QLatin1String(" 10:00]")))
        << windowTitle(note);
}
