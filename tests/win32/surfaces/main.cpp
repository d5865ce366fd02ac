/*
 * Runs the linked GoogleTest cases and returns their status, bracketed on the dual display by
 * LeaveWindowsUnmanaged and RestoreWindowManagement.
 */
#include <gtest/gtest.h>

#include "surfaces_support.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const bool dual = OnTheDualDisplay();
    const size_t changesBefore = dual ? LeaveWindowsUnmanaged("surfaces_tests.exe") : 0;
    const int status = RUN_ALL_TESTS();
    if (dual) RestoreWindowManagement(changesBefore);
    return status;
}
