#include <gtest/gtest.h>

#include "surfaces_support.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const bool dual = OnTheDualDisplay();
    if (dual) LeaveWindowsUnmanaged("surfaces_tests.exe");
    const int status = RUN_ALL_TESTS();
    if (dual) RestoreWindowManagement("surfaces_tests.exe");
    return status;
}
