// The main() of every test program. Whichever way a test is run (CTest,
// scripts/test, the binary by hand), it runs in the same surroundings: the
// offscreen Qt platform and a settings folder of its own, so that no test
// reads or changes the user's settings.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir config;
    if (config.isValid()) setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
