/*
 * Runs the tests inside a global environment that holds the loaded module.
 */
#include "HostTestSupport.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new hosttest::ModuleEnvironment());
    return RUN_ALL_TESTS();
}
