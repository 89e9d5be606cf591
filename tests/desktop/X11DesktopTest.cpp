// The X11 code on a real X server with a window manager: the window list in
// stacking order with titles and processes, and global hot keys grabbed on
// the root window, pressed with xdotool, with the lock keys on, and refused
// while another client holds them.
#include "DesktopHelpers.h"
#include "options/widgets/HotKeyTrial.h"
#include "platform/x11/X11HotKeys.h"
#include "platform/x11/X11WindowList.h"
#include "support/QtPrint.h"

#include <QApplication>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

using namespace pinwell;
using namespace pinwell::desktop;
using platform::GlobalHotKeys;

namespace {

constexpr int CtrlAlt = GlobalHotKeys::Control | GlobalHotKeys::Alt;

const platform::DesktopWindow* findTitle(const std::vector<platform::DesktopWindow>& list,
                                         const QString& title)
{
    const auto it = std::find_if(list.begin(), list.end(), [&](const platform::DesktopWindow& w) {
        return w.title == title;
    });
    return it == list.end() ? nullptr : &*it;
}

} // namespace

TEST(X11WindowListTest, ListsTopLevelWindowsTopmostFirstWithTitleAndProcess)
{
    platform::X11WindowList list;
    ASSERT_TRUE(list.available());
    const QString titleA = QStringLiteral("Window list A \u00e9\u00fc");
    const QString titleB = QStringLiteral("Window list B");
    QWidget a, b, hidden;
    a.setWindowTitle(titleA);
    b.setWindowTitle(titleB);
    hidden.setWindowTitle(QStringLiteral("Window list hidden"));
    a.resize(200, 100);
    b.resize(200, 100);
    a.show();
    b.show();
    ASSERT_TRUE(waitUntil([&] {
        const auto w = list.topLevelWindows();
        return findTitle(w, titleA) && findTitle(w, titleB);
    }));
    b.raise();
    b.activateWindow();
    ASSERT_TRUE(waitUntil([&] {
        const auto w = list.topLevelWindows();
        return findTitle(w, titleB) < findTitle(w, titleA); // earlier in the list: higher up
    }));

    const auto windows = list.topLevelWindows();
    const platform::DesktopWindow* wa = findTitle(windows, titleA);
    ASSERT_NE(wa, nullptr);
    EXPECT_TRUE(wa->visible);
    EXPECT_EQ(wa->pid, QCoreApplication::applicationPid());
    EXPECT_EQ(platform::processExecutable(wa->pid), QCoreApplication::applicationFilePath());
    EXPECT_EQ(findTitle(windows, QStringLiteral("Window list hidden")), nullptr);

    // Another program's window; a minimised window still counts as shown.
    XClient other;
    ASSERT_TRUE(other.isConnected());
    const quint32 id = other.showWindow(QStringLiteral("Another program"));
    ASSERT_TRUE(waitUntil(
        [&] { return findTitle(list.topLevelWindows(), QStringLiteral("Another program")); }));
    EXPECT_EQ(findTitle(list.topLevelWindows(), QStringLiteral("Another program"))->id, id);
    a.showMinimized();
    ASSERT_TRUE(waitUntil([&] { return a.isMinimized(); }));
    QThread::msleep(300);
    const platform::DesktopWindow* minimised = findTitle(list.topLevelWindows(), titleA);
    ASSERT_NE(minimised, nullptr);
    EXPECT_TRUE(minimised->visible);
    other.destroyWindow(id);
    EXPECT_TRUE(waitUntil(
        [&] { return !findTitle(list.topLevelWindows(), QStringLiteral("Another program")); }));
}

TEST(X11HotKeysTest, AGrabbedKeyReportsItsNumberWhateverTheLockKeys)
{
    platform::X11HotKeys keys;
    ASSERT_TRUE(keys.available());
    std::vector<int> pressed;
    keys.setHandler([&](int n) { pressed.push_back(n); });
    ASSERT_EQ(keys.add(7, CtrlAlt, QLatin1Char('J')), GlobalHotKeys::Result::Registered);
    ASSERT_EQ(keys.add(8, GlobalHotKeys::Control | GlobalHotKeys::Shift, QLatin1Char('0')),
              GlobalHotKeys::Result::Registered);

    pressKeys(QStringLiteral("ctrl+alt+j"));
    EXPECT_TRUE(waitUntil([&] { return pressed.size() == 1; }));
    pressKeys(QStringLiteral("ctrl+shift+0"));
    EXPECT_TRUE(waitUntil([&] { return pressed.size() == 2; }));
    for (const char* lock : {"Num_Lock", "Caps_Lock"}) {
        pressKeys(QString::fromLatin1(lock));
        pressKeys(QStringLiteral("ctrl+alt+j"));
        pressKeys(QString::fromLatin1(lock));
    }
    EXPECT_TRUE(waitUntil([&] { return pressed.size() == 4; }));
    EXPECT_EQ(pressed, (std::vector<int>{7, 8, 7, 7}));

    // Another modifier is another key.
    pressKeys(QStringLiteral("ctrl+alt+shift+j"));
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(pressed.size(), 4u);

    keys.removeAll();
    pressKeys(QStringLiteral("ctrl+alt+j"));
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(pressed.size(), 4u);
}

TEST(X11HotKeysTest, AKeyAnotherProgramHoldsIsRefusedUntilItLetsGo)
{
    XClient other;
    ASSERT_TRUE(other.grabCtrlAlt('K'));
    platform::X11HotKeys keys;
    EXPECT_EQ(keys.add(1, CtrlAlt, QLatin1Char('K')), GlobalHotKeys::Result::Taken);
    // Nothing of ours is left grabbed: the other program keeps its key and
    // may have it with the lock keys on too.
    other.ungrabAll();
    ASSERT_TRUE(other.grabCtrlAlt('K', true));
    other.ungrabAll();
    EXPECT_EQ(keys.add(1, CtrlAlt, QLatin1Char('K')), GlobalHotKeys::Result::Registered);
    EXPECT_FALSE(other.grabCtrlAlt('K'));
    EXPECT_EQ(keys.add(2, CtrlAlt, QChar(0x4e2d)), GlobalHotKeys::Result::NoSuchKey);
    // A key given back is free for the others at once.
    keys.remove(1);
    EXPECT_TRUE(other.grabCtrlAlt('K', true));
}

TEST(X11HotKeysTest, TheOptionsTrialGrabSeesAKeyAnotherProgramHoldsAndKeepsNothing)
{
    XClient other;
    ASSERT_TRUE(other.grabCtrlAlt('J'));
    EXPECT_TRUE(options::hotKeyHeldElsewhere(CtrlAlt, QLatin1Char('J')));
    EXPECT_FALSE(options::hotKeyHeldElsewhere(CtrlAlt, QLatin1Char('L')));
    // The trial let go of the free key: the other program can have it.
    EXPECT_TRUE(other.grabCtrlAlt('L', true));
    other.ungrabAll();
}
