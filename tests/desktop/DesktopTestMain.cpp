#include "DesktopHelpers.h"
#include "platform/widgets/Pictures.h"
#include "support/ScopedEnv.h"
#include "support/WarningGuard.h"

#include <QApplication>
#include <cstring>
#include <gtest/gtest.h>

// Desktop tests run on the X session of the CTest fixture: the test process
// itself is an X client there (for the tests of the X11 code), and it starts
// the real jotbox there. Listing the tests needs no session.
int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) {
            ::testing::InitGoogleTest(&argc, argv);
            return RUN_ALL_TESTS();
        }

    const QString display = pinwell::desktop::sessionDisplay();
    if (display.isEmpty()) {
        std::fprintf(stderr, "No X session: PINWELL_DESKTOP_STATE must name a started one.\n");
        return 1;
    }
    qputenv("DISPLAY", display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    const pinwell::testing::TestHome home; // private XDG folders for the whole run
    pinwell::testing::installWarningGuard();
    QApplication app(argc, argv);
    pinwell::platform::initPictures();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
