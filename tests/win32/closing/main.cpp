/*
 * Runs the closing tests with PrefixRepair registered as a global environment.
 */
#include <gtest/gtest.h>

#include "closing_support.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new PrefixRepair);
    return RUN_ALL_TESTS();
}
