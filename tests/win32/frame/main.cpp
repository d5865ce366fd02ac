#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame_support.h"
#include "prefix_support.h"

namespace {

// Returns true, with the status, when argv asks for a child scenario.
bool RunChildScenario(int argc, char** argv, int* status)
{
    const size_t switchLength = sizeof(kChildSwitch) - 1;
    if (argc < 2 || std::strncmp(argv[1], kChildSwitch, switchLength) != 0) return false;
    const std::string name = argv[1] + switchLength;
    const char* argument = argc > 2 ? argv[2] : "";
    *status = GuardScenario(name);
    if (*status == kNoSuchScenario) *status = PasswordChangeScenario(name, argument);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Some tests run this executable again as a child.
    int status;
    if (RunChildScenario(argc, argv, &status)) return status;

    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new PrefixRepair);
    return RUN_ALL_TESTS();
}
