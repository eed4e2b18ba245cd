// The main of every test program.
#include <gtest/gtest.h>

#include "support/built_program.h"

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    WakeupTest::StartDeathTestChildrenThroughEmulator();
    return RUN_ALL_TESTS();
}
