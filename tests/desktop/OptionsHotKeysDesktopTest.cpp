// The options window's trial grab of changed hot keys on a real X server,
// beside the keys this program registered at its start as the control
// window does: swapping two rows keeps both keys working.
#include "DesktopHelpers.h"
#include "control/HotKeyRegistration.h"
#include "core/ProgramState.h"
#include "options/widgets/HotKeyTrial.h"
#include "options/widgets/UserOptions.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ScriptedDialogs.h"
#include "platform/x11/X11HotKeys.h"
#include "support/QtPrint.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::desktop;
using platform::GlobalHotKeys;
using platform::testing::ScriptedDialogs;

TEST(OptionsHotKeysDesktopTest, SwappingTwoRowsKeepsTheKeysThisProgramHolds)
{
    QTemporaryDir dir;
    platform::SettingsStore settings(dir.filePath(QStringLiteral("Pinwell.conf")));
    settings.write(QString(), QStringLiteral("UserID"), QStringLiteral("ABC"));
    ProgramState& state = ProgramState::instance();
    state.reset();
    state.DataDirectory = dir.path();
    ScriptedDialogs* dialogs = ScriptedDialogs::install();

    // The keys of the start: new note Ctrl+Alt+N, open all Ctrl+Alt+O, ...
    platform::X11HotKeys keys;
    ASSERT_TRUE(keys.available());
    std::vector<int> pressed;
    keys.setHandler([&](int n) { pressed.push_back(n); });
    ASSERT_EQ(control::registerHotKeys(settings, keys, state, *dialogs, {1, 2, 5, 6}), 4);
    ASSERT_TRUE(dialogs->calls().empty());

    // A key of this program is not another program's.
    constexpr int CtrlAlt = GlobalHotKeys::Control | GlobalHotKeys::Alt;
    EXPECT_FALSE(options::hotKeyHeldElsewhere(CtrlAlt, QLatin1Char('N')));

    options::OptionsServices services;
    services.hotKeyTaken = options::hotKeyHeldElsewhere;
    options::UserOptions w(settings, services);
    w.findChild<QLineEdit*>(QStringLiteral("hotKey1"))->setText(QStringLiteral("O"));
    w.findChild<QLineEdit*>(QStringLiteral("hotKey2"))->setText(QStringLiteral("N"));
    w.accept();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(dialogs->calls(ScriptedDialogs::Kind::MessageBox).empty());
    EXPECT_EQ(settings.read(QString(), QStringLiteral("CNHotKey")), QStringLiteral("110O"));
    EXPECT_EQ(settings.read(QString(), QStringLiteral("ONHotKey")), QStringLiteral("110N"));

    // Until the next start both keys still do what they did.
    pressKeys(QStringLiteral("ctrl+alt+n"));
    EXPECT_TRUE(waitUntil([&] { return pressed.size() == 1; }));
    pressKeys(QStringLiteral("ctrl+alt+o"));
    EXPECT_TRUE(waitUntil([&] { return pressed.size() == 2; }));
    EXPECT_EQ(pressed, (std::vector<int>{1, 2}));
    XClient other;
    ASSERT_TRUE(other.isConnected());
    EXPECT_FALSE(other.grabCtrlAlt('N'));
    EXPECT_FALSE(other.grabCtrlAlt('O'));
    other.ungrabAll();
    keys.removeAll();
    state.reset();
}
