#include "platform/widgets/Pictures.h"
#include "support/ScopedEnv.h"
#include "support/WarningGuard.h"

#include <QApplication>
#include <gtest/gtest.h>

// Window tests need one QApplication for the whole run; GoogleTest drives the
// cases. The run gets private XDG folders so nothing touches the real home.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const pinwell::testing::TestHome home; // private XDG folders for the whole run
    pinwell::testing::installWarningGuard();
    QApplication app(argc, argv);
    pinwell::platform::initPictures();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
