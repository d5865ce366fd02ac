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
#include "field/win32/surfaces.h"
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

    // The worker threads that are alive now and were not before the test.
    std::set<DWORD> NewThreads() const
    {
        std::set<DWORD> fresh;
        for (DWORD id : ProcessThreadIds()) {
            if (!threadsBefore.count(id)) fresh.insert(id);
        }
        return fresh;
    }

    // Destroys the window; the render thread must be gone and everything freed.
    void DestroyAndExpectStopped(const char* when)
    {
        const DWORD renderId = GetThreadId(gSurfaces.monitors[0].renderThread);
        HANDLE render = DuplicateThread(gSurfaces.monitors[0].renderThread);
        ASSERT_NE(render, nullptr) << when << ": no rendering thread to stop";
        const HDC memoryDC = gSurfaces.monitors[0].memoryDC;
        const HBITMAP backBitmap = gSurfaces.monitors[0].backBitmap;

        const DWORD start = GetTickCount();
        DestroyWindow(window);
        const DWORD took = GetTickCount() - start;
        window = nullptr;

        // A stop that waited out the 10-20 s pause would take far longer.
        EXPECT_LT(took, kBoundedWaitMs) << when << ": destruction took " << took << " ms";
        EXPECT_TRUE(HasEnded(render, 0)) << when << ": the rendering thread still runs after WM_DESTROY";
        EXPECT_EQ(ProcessThreadIds().count(renderId), 0u) << when << ": thread " << renderId << " still listed";
        EXPECT_FALSE(GdiObjectExists(memoryDC)) << when << ": memory DC not deleted";
        EXPECT_FALSE(GdiObjectExists(backBitmap)) << when << ": back bitmap not deleted";
        EXPECT_EQ(gSurfaces.monitors[0].renderThread, nullptr);
        EXPECT_FALSE(gSurfaces.drawingStarted);
        CloseHandle(render);
    }

    std::set<DWORD> threadsBefore;
    HWND window = nullptr;
    HWND parent = nullptr;  // a preview's
    HWND cover = nullptr;   // a plain window beside or beneath the test's
};
