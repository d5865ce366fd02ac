#include <gtest/gtest.h>

#include "closing_support.h"

namespace {

// The tests change the private prefix (a module in its system directory,
// registry values); whatever an interrupted run left is put back first and the
// same is done at the end.
class PrefixCleanup : public testing::Environment {
public:
    void SetUp() override { CleanUpAfterEarlierRuns(); }
    void TearDown() override { CleanUpAfterEarlierRuns(); }
};

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new PrefixCleanup);
    return RUN_ALL_TESTS();
}
