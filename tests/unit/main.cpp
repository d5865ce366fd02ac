#include <gtest/gtest.h>

#include "common/float_precision.h"

// The tests evaluate the field on this thread, so it keeps the same rule as every
// thread of the saver that does.
int main(int argc, char** argv)
{
    UseDoublePrecision();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
