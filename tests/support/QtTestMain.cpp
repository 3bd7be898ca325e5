// Test main for everything that needs a QApplication: the offscreen platform must be chosen
// before the application object exists, and the private HOME before anything reads settings.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "TestEnv.h"

int main(int argc, char* argv[])
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    quendtest::ensurePrivateEnvironment();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
