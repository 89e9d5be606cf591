// The caret stops blinking after a spell without input and blinks again at
// the next key or click; the program leaves the desktop's blink as it was.
#include "platform/widgets/CaretBlinkTimeout.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTest>
#include <gtest/gtest.h>

using pinwell::platform::CaretBlinkTimeout;

TEST(CaretBlinkTimeoutTest, StopsAfterASpellWithoutInputAndBlinksAgainAtTheNextKeyOrClick)
{
    QStyleHints* hints = QGuiApplication::styleHints();
    hints->setCursorFlashTime(1000);
    QPlainTextEdit box;
    box.show();
    {
        CaretBlinkTimeout timeout(600);
        EXPECT_TRUE(timeout.isBlinking());
        QTest::qWait(300);
        QTest::keyClick(&box, Qt::Key_A); // typing puts the stop off
        QTest::qWait(350);
        EXPECT_TRUE(timeout.isBlinking());
        EXPECT_EQ(hints->cursorFlashTime(), 1000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !timeout.isBlinking(); }, 3000));
        EXPECT_EQ(hints->cursorFlashTime(), 0);

        QTest::keyClick(&box, Qt::Key_B);
        EXPECT_TRUE(timeout.isBlinking());
        EXPECT_EQ(hints->cursorFlashTime(), 1000);
        EXPECT_EQ(box.toPlainText(), QStringLiteral("ab")); // the keys still reach the box

        EXPECT_TRUE(QTest::qWaitFor([&] { return !timeout.isBlinking(); }, 3000));
        QTest::mouseClick(box.viewport(), Qt::LeftButton);
        EXPECT_TRUE(timeout.isBlinking());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !timeout.isBlinking(); }, 3000));
    }
    // Gone while stopped: the blink is as it was before.
    EXPECT_EQ(hints->cursorFlashTime(), 1000);
}

TEST(CaretBlinkTimeoutTest, ASteadyCaretChosenByTheDesktopStaysSteady)
{
    QStyleHints* hints = QGuiApplication::styleHints();
    hints->setCursorFlashTime(0);
    {
        CaretBlinkTimeout timeout(20);
        QTest::qWait(60);
        QPlainTextEdit box;
        box.show();
        QTest::keyClick(&box, Qt::Key_A);
        EXPECT_EQ(hints->cursorFlashTime(), 0);
    }
    EXPECT_EQ(hints->cursorFlashTime(), 0);
    hints->setCursorFlashTime(1000);
}
