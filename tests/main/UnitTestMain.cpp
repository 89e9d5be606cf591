#include "support/WarningGuard.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// Core tests run without a QCoreApplication unless they make one; Qt
// warnings fail the test that caused them.
int main(int argc, char** argv)
{
    pinwell::testing::installWarningGuard();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
