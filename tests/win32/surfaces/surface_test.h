#pragma once
// The base of the surface tests' fixtures, apart from surfaces_support.h, which
// the benchmarks share without GoogleTest: a preview frame (input never closes,
// the cursor stays), the process's threads as they were, the rendering threads
// watched, and at the end every window of the test destroyed, then the
// fixture's recorders removed, then the watch stopped.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>

#include "common/win32/frame_state.h"
#include "surfaces_support.h"
#include "tests/win32/support/saver_test_support.h"

class SurfaceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFrame();
        gFrame.isPreview = true;
        threadsBefore = ProcessThreadIds();
        ASSERT_TRUE(WatchRenderThreads()) << "GetTickCount or WaitForSingleObject is not imported";
    }
    void TearDown() override
    {
        for (HWND w : {window, parent, cover}) {
            if (w != nullptr && IsWindow(w)) DestroyWindow(w);
        }
        // Only now can no rendering thread be inside a recorder.
        RemoveRecorders();
        StopWatchingRenderThreads();
        PumpFor(20);
        ResetFrame();
    }
    virtual void RemoveRecorders() {}

    std::set<DWORD> threadsBefore;
    HWND window = nullptr;
    HWND parent = nullptr;  // a preview's
    HWND cover = nullptr;   // a plain window beside or beneath the test's
};
