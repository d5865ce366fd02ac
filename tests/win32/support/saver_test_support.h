#pragma once
// What tests of the saver's own code share on top of the kit and the prefix
// changes: the one reset of the frame state between tests, and the prefix
// repair as a test environment for the programs that change the prefix.
#include <gtest/gtest.h>

#include "tests/win32/support/prefix_changes.h"

// A fresh frame state for this executable's instance: any verifier unloaded and
// the running flag cleared first, so that a failed test leaves neither to the
// next.
void ResetFrame();

// RepairPrefix before the first test and after the last:
//   testing::AddGlobalTestEnvironment(new PrefixRepair);
class PrefixRepair : public testing::Environment {
public:
    void SetUp() override { RepairPrefix(); }
    void TearDown() override { RepairPrefix(); }
};
