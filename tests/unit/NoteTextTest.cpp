// The stored form of a note's text and the packed window field.
#include "core/Pictures.h"
#include "core/Tables.h"
#include "notes/NotePlacement.h"
#include "notes/NoteText.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::notes;

namespace {
const QString Default = QStringLiteral("Main");

QByteArray tab(const char* text, const char* name)
{
    return QByteArray(text) + "\xFC\xFB" + name + "\xFD";
}
} // namespace

TEST(NoteTextTest, SplitsTabsWithAndWithoutMarkers)
{
    struct Case {
        QByteArray stored;
        std::vector<std::pair<QString, QString>> tabs; // (name, text)
    };
    const std::vector<Case> cases = {
        {"plain words\r\nline two", {{Default, QStringLiteral("plain words\nline two")}}},
        {"", {{Default, QString()}}},
        {tab("one", "First") + tab("two", "Second"),
         {{QStringLiteral("First"), QStringLiteral("one")}, {QStringLiteral("Second"), QStringLiteral("two")}}},
        // A last tab whose name has no closing FD is dropped.
        {tab("one", "First") + "two\xFC\xFB" "Unfinished",
         {{QStringLiteral("First"), QStringLiteral("one")}}},
        {tab("caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", "\xC3\x9C"),
         {{QStringLiteral("Ü"), QStringLiteral("café 日本 😀")}}},
    };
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
    EXPECT_EQ(back[1].text, QStringLiteral("😀 ü"));
    EXPECT_FALSE(back[0].text.contains(QChar(0xFC)));
}

TEST(NoteTextTest, SoundHeaderIsKeptOrLeftInTheText)
{
    QString sound;
    EXPECT_EQ(splitSoundHeader("![[/home/a/ding.wav]hello", &sound), QByteArray("hello"));
    EXPECT_EQ(sound, QStringLiteral("/home/a/ding.wav"));
    const auto tabs = splitTabs("hello", Default);
    EXPECT_EQ(composeStored(tabs, sound), "![[/home/a/ding.wav]" + tab("hello", "Main"));

    // Without its "]" the header is part of the text.
    EXPECT_EQ(splitSoundHeader("![[no end here", &sound), QByteArray("![[no end here"));
    EXPECT_TRUE(sound.isEmpty());
}

TEST(NoteTextTest, StoredTextIsCutAt25000CharactersHeaderIncluded)
{
    std::vector<NoteTab> tabs = {{1, QStringLiteral("T"), {}, QString(24990, QChar(0x00E9))}};
    QByteArray stored = composeStored(tabs, {});
    EXPECT_EQ(stored.size(), 24990 * 2 + 4); // whole: text, FC FB, name, FD
    stored = composeStored(tabs, QStringLiteral("/s.wav"));
    // 25,000 characters: the header (9) in front, and the end of the last tab gone.
    EXPECT_EQ(stored.left(9), QByteArray("![[/s.wav]").left(9));
    int chars = 0;
    for (char c : stored)
        chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_EQ(chars, 25000);
    QString sound;
    EXPECT_EQ(splitTabs(splitSoundHeader(stored, &sound), Default).size(), 1u);
}

TEST(NotePlacementTest, FileNameFieldPacksGeometryAttachmentAndMark)
{
    const QString packed = packFileName(QRect(-12, 34, 250, 9999), QStringLiteral("Inbox - Mail"));
    EXPECT_EQ(packed.size(), 153);
    EXPECT_EQ(packed.left(24), QStringLiteral("-00012000034000250009999"));
    EXPECT_EQ(packed.at(152), QLatin1Char('Y'));
    EXPECT_EQ(storedGeometry(packed), QRect(-12, 34, 250, 9999));
    EXPECT_EQ(attachmentText(packed), QStringLiteral("Inbox - Mail"));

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
        {"a monitor gone on the right", one, QRect(2500, 300, 300, 200), QRect(1620, 300, 300, 200)},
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

TEST(NotePlacementTest, ColoursAndTitle)
{
    std::array<int, 7> custom{};
    EXPECT_EQ(noteColor(0, custom), 255 | 127 << 8 | 20 << 16);
    EXPECT_EQ(noteColor(2, custom), 237 | 243 << 8 | 250 << 16);
    EXPECT_EQ(noteColor(8, custom), noteColor(1, custom));
    custom[1] = 0x0000FF;
    EXPECT_EQ(noteColor(2, custom), 0x0000FF);
    custom[1] = -5; // not a colour: the built-in one
    EXPECT_EQ(noteColor(2, custom), 16446445);
    EXPECT_EQ(flashColor(), 255 | 128 << 8 | 128 << 16);

    ScopedPictureLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
    Sticky note;
    note.TITLEBAR = QStringLiteral("Shopping  ");
    EXPECT_EQ(windowTitle(note), QStringLiteral("Shopping"));
    note.WARNDATE = 81816; // 2024-12-25? any valid date
    const QString date = pictures::format(QStringLiteral("d01"), note.WARNDATE);
    EXPECT_EQ(windowTitle(note), QStringLiteral("Shopping [Alarm ") + date + QStringLiteral("]"));
    note.WARNTIME = 3600001;
    EXPECT_TRUE(windowTitle(note).endsWith(QLatin1String(" 10:00 AM]")) ||
                windowTitle(note).endsWith(QLatin1String(" 10:00]")))
        << windowTitle(note);
}
