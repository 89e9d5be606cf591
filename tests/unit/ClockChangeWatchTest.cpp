// The watch on the wall clock: on Linux it arms (a failure would silently
// leave the control window's timers waking late after a jump or a resume),
// and it stays quiet while the clock runs on normally. A real jump needs the
// right to set the system's clock, which a test does not take.
#include "platform/ClockChangeWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace pinwell::platform;

TEST(ClockChangeWatchTest, ArmsAndStaysQuietWhileTheClockRunsOn)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    ClockChangeWatch watch;
    ASSERT_TRUE(watch.available());
    int changed = 0;
    QObject::connect(&watch, &ClockChangeWatch::clockChanged, [&] { ++changed; });
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(watch.available());
}
