// Hot-key settings: the four-character values and their display texts, the
// order the keys are registered in, the messages for keys that cannot be
// had, and no key for a command the program does not have.
#include "control/HotKeySetting.h"

#include "control/ControlEvents.h"
#include "control/ControlServices.h"
#include "control/HotKeyRegistration.h"
#include "core/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/GlobalHotKeys.h"
#include "platform/settings/SettingsStore.h"
#include "support/QtPrint.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

using namespace pinwell;
using control::HotKeySetting;

namespace {

// Records one call to add, in the order the calls came, so tests can compare both the arguments
// and the sequence of registration attempts; the defaulted == lets EXPECT_EQ compare whole
// vectors.
struct Added
{
    int number;
    int modifiers;
    QChar key;
    friend bool operator==(const Added&, const Added&) = default;
};
// Lets gtest print an Added in a failure message as {number, modifiers, 'key'} instead of raw
// bytes.
void PrintTo(const Added& a, std::ostream* os)
{
    *os << "{" << a.number << ", " << a.modifiers << ", '" << QString(a.key).toStdString() << "'}";
}

// Plays the desktop's global hot keys: session switches the whole service on or off, heldElsewhere
// lists the numbers that come back Taken, and added keeps every attempt.
class FakeHotKeys : public platform::GlobalHotKeys
{
public:
    bool session = true;
    std::set<int> heldElsewhere; // numbers another program holds
    std::vector<Added> added;

    bool available() const override { return session; }
    // Records before deciding, so refused attempts still show up in added. The checks run in a
    // fixed order: no session wins over a null key, and a null key wins over a number held
    // elsewhere.
    Result add(int number, int modifiers, QChar key) override
    {
        added.push_back({number, modifiers, key});
        if (!session)
            return Result::NoSession;
        if (key.isNull())
            return Result::NoSuchKey;
        return heldElsewhere.count(number) ? Result::Taken : Result::Registered;
    }
    void remove(int) override {}
    void removeAll() override {}
};

// Collects each generalError as one string, so a test can compare title, second line and main text
// in a single check.
class RecordingDialogs : public platform::Dialogs
{
public:
    QStringList errors; // "title | second line | main text"
    void generalError(const QString& mainText, const QString& secondLine,
                      const QString& title) override
    {
        errors << title + QStringLiteral(" | ") + secondLine + QStringLiteral(" | ") + mainText;
    }
    // Answers every message box with its default button, so nothing waits for a user.
    int messageBox(const QString&, const QString&, Icon, int, int def) override { return def; }
};

// The modifier value that every default key is expected to be added with.
constexpr int CtrlAlt = platform::GlobalHotKeys::Control | platform::GlobalHotKeys::Alt;
// Every command with a hot key: new, open, manage, find, hide, show, clipboard log.
const std::set<int> AllCommands{1, 2, 3, 4, 5, 6, 9};

class HotKeyRegistrationTest : public ::testing::Test
{
protected:
    // dir is declared before settings, and members are built in declaration order, so the
    // temporary folder exists when the store is given a file inside it; each test gets its own new
    // folder.
    QTemporaryDir dir;
    platform::SettingsStore settings{QDir(dir.path()).filePath(QStringLiteral("Pinwell.conf"))};
    ProgramState state;
    FakeHotKeys keys;
    RecordingDialogs dialogs;
};

} // namespace

TEST(HotKeySettingTest, ValuesGiveModifiersKeyAndText)
{
    const struct
    {
        const char* value;
        char defaultKey;
        int modifiers;
        char key; // 0: none
        const char* text;
    } cases[] = {
        {"", 'N', HotKeySetting::Ctrl | HotKeySetting::Alt, 'N', "Ctrl+Alt+N"},
        {"    ", 'O', HotKeySetting::Ctrl | HotKeySetting::Alt, 'O', "Ctrl+Alt+O"},
        {"1010", 'N', HotKeySetting::Ctrl | HotKeySetting::Shift, '0', "Ctrl+Shift+0"},
        {"000O", 'O', 0, 'O', "+O"},
        {"111Z", 'N', HotKeySetting::Ctrl | HotKeySetting::Alt | HotKeySetting::Shift, 'Z',
         "Ctrl+Alt+Shift+Z"},
        {"011K", 'N', HotKeySetting::Alt | HotKeySetting::Shift, 'K', "Alt+Shift+K"},
        {"0010", 'N', HotKeySetting::Shift, '0', "Shift+0"},
        // Modifiers without a key: shown as they are, and tried (and refused).
        {"110", 'N', HotKeySetting::Ctrl | HotKeySetting::Alt, 0, "Ctrl+Alt+"},
        // Neither modifier nor key: nothing to register, nothing to show.
        {"000 ", 'N', 0, 0, ""},
        {"0", 'N', 0, 0, ""},
    };
    // For example "1010" gives Ctrl on, Alt off, Shift on and key '0', so the flags come from the
    // first three characters and the key from the fourth. Only an empty or all-blank value falls
    // back to Ctrl+Alt and the default key, and "000O" shows that the text keeps its plus even
    // with no modifier.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const HotKeySetting s =
            HotKeySetting::parse(QString::fromLatin1(c.value), QLatin1Char(c.defaultKey));
        EXPECT_EQ(s.modifiers, c.modifiers);
        EXPECT_EQ(s.key, c.key ? QChar(QLatin1Char(c.key)) : QChar());
        EXPECT_EQ(s.text, QString::fromLatin1(c.text));
        // A setting is worth trying when it has a modifier or a key: "110" still qualifies with
        // modifiers alone, while "000 " and "0" do not.
        EXPECT_EQ(s.registrable(), c.modifiers != 0 || c.key != 0);
    }
}

TEST(HotKeySettingTest, EveryHotKeyNumberPostsItsEvent)
{
    using namespace control::ControlEvent;
    // Number 7 belongs to no command and gives 0.
    const std::pair<int, int> expected[] = {{1, NewNote},      {2, OpenNotes}, {3, ManageNotes},
                                            {4, FindNotes},    {5, HideNotes}, {6, ShowNotes},
                                            {9, ClipboardLog}, {7, 0}};
    for (const auto& [number, event] : expected)
        EXPECT_EQ(control::hotKeyEvent(number), event) << number;
}

TEST_F(HotKeyRegistrationTest, DefaultsAreRegisteredInTheirOrderWithTheFixedKeyFourth)
{
    // All seven commands exist and nothing is taken, so the count of registered keys is 7.
    EXPECT_EQ(control::registerHotKeys(settings, keys, state, dialogs, AllCommands), 7);
    // Registration order is not number order: the clipboard log's fixed key, number 9 with P,
    // comes fourth, and show (6) is tried before hide (5).
    const std::vector<Added> expected{
        {1, CtrlAlt, QLatin1Char('N')}, {2, CtrlAlt, QLatin1Char('O')},
        {3, CtrlAlt, QLatin1Char('M')}, {9, CtrlAlt, QLatin1Char('P')},
        {4, CtrlAlt, QLatin1Char('F')}, {6, CtrlAlt, QLatin1Char('U')},
        {5, CtrlAlt, QLatin1Char('H')},
    };
    EXPECT_EQ(keys.added, expected);
    // Texts by hot-key number: new, open, manage, find, hide, show.
    EXPECT_EQ(state.HotKeyTexts,
              (std::array<QString, 6>{QStringLiteral("Ctrl+Alt+N"), QStringLiteral("Ctrl+Alt+O"),
                                      QStringLiteral("Ctrl+Alt+M"), QStringLiteral("Ctrl+Alt+F"),
                                      QStringLiteral("Ctrl+Alt+H"), QStringLiteral("Ctrl+Alt+U")}));
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(HotKeyRegistrationTest, ConfiguredValuesAreUsedAndAnEmptyOneIsLeftOut)
{
    // CNHotKey, ONHotKey and MGHotKey are the settings for numbers 1, 2 and 3, as the added
    // records below show.
    settings.write(QString(), QStringLiteral("CNHotKey"), QStringLiteral("1010"));
    settings.write(QString(), QStringLiteral("ONHotKey"), QStringLiteral("000O"));
    settings.write(QString(), QStringLiteral("MGHotKey"), QStringLiteral("000 "));
    control::registerHotKeys(settings, keys, state, dialogs, AllCommands);
    // Checked first so the indexed reads below cannot run past the end when fewer attempts were
    // made.
    ASSERT_GE(keys.added.size(), 3u);
    EXPECT_EQ(keys.added[0],
              (Added{1, platform::GlobalHotKeys::Control | platform::GlobalHotKeys::Shift,
                     QLatin1Char('0')}));
    // "000O" is added with no modifier at all.
    EXPECT_EQ(keys.added[1], (Added{2, 0, QLatin1Char('O')}));
    EXPECT_EQ(keys.added[2].number, 9); // manage notes has nothing to register
    EXPECT_EQ(state.HotKeyTexts[0], QStringLiteral("Ctrl+Shift+0"));
    EXPECT_EQ(state.HotKeyTexts[1], QStringLiteral("+O"));
    // A setting with nothing to register also leaves its menu text empty.
    EXPECT_EQ(state.HotKeyTexts[2], QString());
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(HotKeyRegistrationTest, AKeyHeldElsewhereIsReportedOnceAndTheRestGoOn)
{
    keys.heldElsewhere = {3, 9}; // manage notes, and the clipboard log's fixed key
    settings.write(QString(), QStringLiteral("MGHotKey"), QStringLiteral("101M"));
    // Seven keys are tried and the two held elsewhere fail, leaving 5.
    EXPECT_EQ(control::registerHotKeys(settings, keys, state, dialogs, AllCommands), 5);
    EXPECT_EQ(keys.added.size(), 7u);
    // The fixed key fails silently.
    EXPECT_EQ(dialogs.errors,
              QStringList{QStringLiteral("Hotkey Error | Unable to register Ctrl+Shift+M for "
                                         "Manages Notes Hook | Check to see if another instance of "
                                         "Pinwell is running.")});
    // The menu text still shows the configured key although registering it failed.
    EXPECT_EQ(state.HotKeyTexts[2], QStringLiteral("Ctrl+Shift+M"));
}

TEST_F(HotKeyRegistrationTest, NoHotKeySwitchesThemAllOffAndLeavesNoTexts)
{
    // A text left from an earlier call must be cleared, not kept, when hot keys are switched off.
    state.HotKeyTexts[0] = QStringLiteral("stale");
    // NOHotKey set to "1" turns registration off entirely, so add is never called.
    settings.write(QString(), QStringLiteral("NOHotKey"), QStringLiteral("1"));
    EXPECT_EQ(control::registerHotKeys(settings, keys, state, dialogs, AllCommands), 0);
    EXPECT_TRUE(keys.added.empty());
    for (const QString& t : state.HotKeyTexts)
        EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(HotKeyRegistrationTest, ASessionWithoutHotKeysGetsOneMessageNotOnePerKey)
{
    // With no session available() is false; the empty added list shows add is never reached, so
    // the one message comes from the availability check rather than from seven NoSession results.
    keys.session = false;
    EXPECT_EQ(control::registerHotKeys(settings, keys, state, dialogs, AllCommands), 0);
    EXPECT_TRUE(keys.added.empty());
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].startsWith(QLatin1String("Hotkey Error | ")));
    EXPECT_TRUE(dialogs.errors[0].contains(QLatin1String("X11")));
    for (const QString& t : state.HotKeyTexts)
        EXPECT_TRUE(t.isEmpty()); // the menu shows no shortcut that does not work
}

TEST_F(HotKeyRegistrationTest, OnlyTheKeysOfCommandsThatExistAreGrabbedAndShown)
{
    const struct
    {
        const char* name;
        std::set<int> commands;
        std::vector<int> grabbed; // in registration order
    } cases[] = {
        {"every command", AllCommands, {1, 2, 3, 9, 4, 6, 5}},
        {"no manage, find or clipboard log", {1, 2, 5, 6}, {1, 2, 6, 5}},
        {"the clipboard log alone of the three", {1, 2, 5, 6, 9}, {1, 2, 9, 6, 5}},
        {"manage and find, no clipboard log", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 6, 5}},
        {"none", {}, {}},
    };
    // settings and state are shared by all cases, so each case clears only the fake's records and
    // the dialog list; the "none" case, run after the others, shows that a call also empties the
    // texts that earlier cases filled.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keys.added.clear();
        // Manage (3) and find (4) are taken, so a case where they exist must see one failure for
        // each, and a case without them must not see them tried at all.
        keys.heldElsewhere = {3, 4}; // a missing command's key is not even tried
        dialogs.errors.clear();
        const int registered = control::registerHotKeys(settings, keys, state, dialogs, c.commands);
        std::vector<int> tried;
        for (const Added& a : keys.added)
            tried.push_back(a.number);
        EXPECT_EQ(tried, c.grabbed);
        // For example "manage and find, no clipboard log" tries six keys and two fail, so 4 are
        // registered and 2 errors are shown.
        const int taken = int(c.commands.count(3) + c.commands.count(4));
        EXPECT_EQ(registered, int(c.grabbed.size()) - taken);
        EXPECT_EQ(dialogs.errors.size(), taken);
        // The menu shows a key only for a command that has it.
        for (const control::HotKeyDefinition& k : control::configurableHotKeys())
            EXPECT_EQ(state.HotKeyTexts[size_t(k.textIndex)].isEmpty(), !c.commands.count(k.number))
                << settings::name(k.setting).toStdString();
    }
}

TEST(HotKeyCommandsTest, ACommandIsThereOnceItsSubsystemHasSetItsHook)
{
    control::ControlServices hooks;
    // With no hook set, only new, open, hide and show (1, 2, 5, 6) are there.
    EXPECT_EQ(control::availableHotKeyCommands(hooks), (std::set<int>{1, 2, 5, 6}));
    hooks.manageNotes = [] {};
    EXPECT_EQ(control::availableHotKeyCommands(hooks), (std::set<int>{1, 2, 3, 5, 6}));
    // Setting findNotes and clipboardLog together adds 4 and 9, completing the full set.
    hooks.findNotes = [] { return 0; };
    hooks.clipboardLog = [](bool) {};
    EXPECT_EQ(control::availableHotKeyCommands(hooks), AllCommands);
}
