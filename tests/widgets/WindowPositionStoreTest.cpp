/*
 * Tests that a window's placement is written to settings under a per-window subkey, that it is
 * read back onto a fresh widget, and that saved rectangles are pulled back onto visible screens.
 * The fixture sets XDG_CONFIG_HOME to a new temporary directory before each test and afterwards
 * restores or unsets it. The value helper reads one stored string back for checking. Tests either
 * save from a shown widget through WindowPositionStore::update or write a WindowPlacement
 * directly, then check what fetch applies to a new widget.
 */
#include "platform/widgets/WindowPositionStore.h"

#include "platform/settings/SettingsStore.h"
#include "platform/settings/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using pinwell::platform::SettingsStore;
using pinwell::platform::WindowPlacement;
using pinwell::platform::WindowPositionStore;

namespace {

class WindowPositionStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // qgetenv returns an empty array both when the variable is unset and when it is set to
        // empty, so hadConfigHome records which case held and TearDown can restore it exactly.
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        // Test windows are placed relative to the primary screen's available area so that
        // keepOnScreens has no reason to move them.
        screen = QGuiApplication::primaryScreen()->availableGeometry();
    }
    void TearDown() override
    {
        if (hadConfigHome)
            qputenv("XDG_CONFIG_HOME", savedConfigHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    // Reads the raw stored string, so the tests check the exact text written, such as "0" or
    // "300", not a parsed number.
    QString value(const QString& window, const char* name) const
    {
        return SettingsStore().read(WindowPlacement::subkeyFor(window), QString::fromUtf8(name));
    }

    QTemporaryDir dir;
    QByteArray savedConfigHome;
    bool hadConfigHome = false;
    QRect screen;
};

TEST(WindowPlacementTest, KeepOnScreensMovesOnlyWindowsThatCannotBeSeen)
{
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024);
    struct Case
    {
        const char* what;
        QList<QRect> screens;
        QRect saved;
        QRect expected;
    };
    // In the single-screen cases a window showing 60 px in each direction stays put, but one
    // showing 10 px is moved. For example, x 1910 with width 400 becomes 1920 - 400 = 1520. A
    // window larger than the screen is shrunk to it, and with no screens the rectangle is returned
    // unchanged.
    const Case cases[] = {
        {"inside", {left}, QRect(100, 100, 400, 300), QRect(100, 100, 400, 300)},
        {"mostly off but 60 px show",
         {left},
         QRect(1860, 1020, 400, 300),
         QRect(1860, 1020, 400, 300)},
        {"only 10 px show", {left}, QRect(1910, 100, 400, 300), QRect(1520, 100, 400, 300)},
        {"far right", {left}, QRect(5000, 200, 400, 300), QRect(1520, 200, 400, 300)},
        {"above and left", {left}, QRect(-900, -700, 400, 300), QRect(0, 0, 400, 300)},
        {"larger than the screen", {left}, QRect(-5000, 0, 2500, 1500), QRect(0, 0, 1920, 1080)},
        {"on the second screen",
         {left, right},
         QRect(2000, 100, 400, 300),
         QRect(2000, 100, 400, 300)},
        {"second screen unplugged", {left}, QRect(2000, 100, 400, 300), QRect(1520, 100, 400, 300)},
        {"below the second screen",
         {left, right},
         QRect(2500, 3000, 400, 300),
         QRect(2500, 724, 400, 300)},
        {"no screens known", {}, QRect(9000, 9000, 10, 10), QRect(9000, 9000, 10, 10)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowPlacement::keepOnScreens(c.saved, c.screens), c.expected) << c.what;
}

TEST_F(WindowPositionStoreTest, UpdateWritesTheSixValuesAndFetchRestoresThem)
{
    const QRect placed(screen.x() + 40, screen.y() + 50, 300, 200);
    {
        // The widget lives in its own scope, so the stored values are read only after it is
        // destroyed.
        QWidget window;
        window.setGeometry(placed);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EQ(window.geometry(), placed);
        EXPECT_TRUE(WindowPositionStore().update(QStringLiteral("FindWindow"), &window));
    }
    const QString name = QStringLiteral("FindWindow");
    EXPECT_EQ(value(name, "Maximize"), QStringLiteral("0"));
    EXPECT_EQ(value(name, "Minimize"), QStringLiteral("0"));
    EXPECT_EQ(value(name, "XPos"), QString::number(placed.x()));
    EXPECT_EQ(value(name, "YPos"), QString::number(placed.y()));
    EXPECT_EQ(value(name, "Width"), QStringLiteral("300"));
    EXPECT_EQ(value(name, "Height"), QStringLiteral("200"));

    QWidget reopened;
    ASSERT_TRUE(WindowPositionStore().fetch(name, &reopened));
    reopened.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&reopened));
    EXPECT_EQ(reopened.geometry(), placed);
    EXPECT_FALSE(reopened.isMaximized());
}

TEST_F(WindowPositionStoreTest, MaximisedWindowKeepsItsNormalGeometry)
{
    const QRect normal(screen.x() + 30, screen.y() + 20, 320, 240);
    {
        QWidget window;
        window.setGeometry(normal);
        window.showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(window.isMaximized());
        // The maximised geometry must differ from the normal one, or the stored 320 x 240 would
        // not prove that update saves the normal geometry.
        ASSERT_NE(window.geometry(), normal);
        WindowPositionStore().update(QStringLiteral("ManageNotes"), &window);
    }
    const QString name = QStringLiteral("ManageNotes");
    EXPECT_EQ(value(name, "Maximize"), QStringLiteral("1"));
    EXPECT_EQ(value(name, "Width"), QStringLiteral("320"));
    EXPECT_EQ(value(name, "Height"), QStringLiteral("240"));
    EXPECT_EQ(value(name, "XPos"), QString::number(normal.x()));

    QWidget reopened;
    ASSERT_TRUE(WindowPositionStore().fetch(name, &reopened));
    reopened.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&reopened));
    EXPECT_TRUE(reopened.isMaximized());
    reopened.showNormal();
    // showNormal may apply the geometry asynchronously, so this polls for up to 2000 ms before the
    // exact comparison.
    QTRY_COMPARE_WITH_TIMEOUT(reopened.geometry(), normal, 2000);
    EXPECT_EQ(reopened.geometry(), normal);
}

TEST_F(WindowPositionStoreTest, FetchBringsAWindowBackFromOffTheScreens)
{
    WindowPlacement saved;
    // 3000 px past the right edge of the screen is far enough that no part of the window could be
    // visible.
    saved.xPos = screen.right() + 3000;
    saved.yPos = screen.y() + 10;
    saved.width = 200;
    saved.height = 150;
    SettingsStore store;
    ASSERT_TRUE(saved.save(store, QStringLiteral("ClipboardViewer")));

    QWidget window;
    ASSERT_TRUE(WindowPositionStore(store).fetch(QStringLiteral("ClipboardViewer"), &window));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The whole window must lie inside the available area, and the width and height must survive
    // the move.
    EXPECT_TRUE(screen.contains(window.geometry())) << window.geometry().x();
    EXPECT_EQ(window.size(), QSize(200, 150));
}

TEST_F(WindowPositionStoreTest, FetchLeavesAWindowAloneWithoutUsableValues)
{
    // "NoSize" has only an XPos stored, so the test covers both a missing entry and a partial one.
    SettingsStore store;
    // Never saved, and saved without a size.
    store.writeNumber(WindowPlacement::subkeyFor(QStringLiteral("NoSize")), QStringLiteral("XPos"),
                      10);
    for (const QString& name : {QStringLiteral("NeverSaved"), QStringLiteral("NoSize")}) {
        QWidget window;
        window.setGeometry(60, 70, 123, 97);
        EXPECT_FALSE(WindowPositionStore(store).fetch(name, &window)) << name.toStdString();
        // A failed fetch must not touch the widget's existing geometry.
        EXPECT_EQ(window.geometry(), QRect(60, 70, 123, 97));
    }
    // A null widget makes fetch return false.
    EXPECT_FALSE(WindowPositionStore(store).fetch(QStringLiteral("NeverSaved"), nullptr));
}

TEST_F(WindowPositionStoreTest, WindowSavedMinimisedOpensNormal)
{
    WindowPlacement saved;
    saved.minimize = true;
    saved.xPos = screen.x() + 10;
    saved.yPos = screen.y() + 10;
    saved.width = 250;
    saved.height = 180;
    SettingsStore store;
    ASSERT_TRUE(saved.save(store, QStringLiteral("GeneralError")));
    // Loading with a lower-case name must find the entry saved as "GeneralError".
    EXPECT_EQ(WindowPlacement::load(store, QStringLiteral("generalerror")), saved);

    QWidget window;
    ASSERT_TRUE(WindowPositionStore(store).fetch(QStringLiteral("GeneralError"), &window));
    // The minimised flag is saved, but fetch does not reapply it, so the window opens in a normal
    // state with its saved size.
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_EQ(window.size(), QSize(250, 180));
}

} // namespace
