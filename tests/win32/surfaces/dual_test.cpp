// On the two-monitor display (1024 x 768 primary, 800 x 600 to its right): a
// window over the virtual screen gets one record per monitor, each with its own
// device context, back buffer and rendering thread; each monitor shows the
// picture of its own seed, the strip below the smaller one stays black, and
// destruction stops and joins every thread before the surfaces go.
//
// Pixels outside both monitors do not exist on the nested X server (they read
// back as noise), so the black over the gap is seen as the call that paints it.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "common/win32/rect.h"
#include "field/win32/surfaces.h"
#include "surface_test.h"
#include "surfaces_support.h"

namespace {

// The black fills of regions on the window's own device context.
struct RegionFill {
    HDC dc;
    RECT box;
    int rectangles;
    // True only for the stock black brush itself, since handles are compared: a brush made with
    // the colour black would count as not black.
    bool black;
};
std::vector<RegionFill> gFills;
using FillRgnProc = BOOL(WINAPI*)(HDC, HRGN, HBRUSH);
FillRgnProc gRealFillRgn = nullptr;
// Takes FillRgn's place in the import table, so its signature and calling convention must match.
// It notes the fill, then passes the call on, so the window is still painted.
BOOL WINAPI RecordFillRgn(HDC dc, HRGN region, HBRUSH brush)
{
    RegionFill fill = {dc, {}, 0, brush == GetStockObject(BLACK_BRUSH)};
    GetRgnBox(region, &fill.box);
    // With a null buffer GetRegionData returns the bytes it needs: a 32-byte header and 16 for
    // each rectangle. One rectangle gives (48 - 32) / 16 = 1, an L-shaped region (64 - 32) / 16 =
    // 2.
    fill.rectangles = static_cast<int>((GetRegionData(region, 0, nullptr) - sizeof(RGNDATAHEADER)) / sizeof(RECT));
    gFills.push_back(fill);
    return gRealFillRgn(dc, region, brush);
}

std::string RectText(const Rect& r)
{
    char text[64];
    snprintf(text, sizeof text, "(%d, %d)-(%d, %d)", static_cast<int>(r.left), static_cast<int>(r.top),
             static_cast<int>(r.right), static_cast<int>(r.bottom));
    return text;
}

class DualSurfaces : public SurfaceTest {
protected:
    void SetUp() override
    {
        SurfaceTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), 2) << "not the two-monitor display";
        virtualScreen = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
        virtualScreen.right = virtualScreen.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
        virtualScreen.bottom = virtualScreen.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
        ASSERT_EQ(virtualScreen.left | virtualScreen.top, 0) << "the virtual screen does not start at (0, 0)";
        width = virtualScreen.right;
        height = virtualScreen.bottom;
    }

    RECT virtualScreen = {};
    int width = 0;
    int height = 0;
};

TEST_F(DualSurfaces, EachMonitorHasARecordOfItsOwnThePrimaryFirst)
{
    window = CreateSurfaceWindow(width, height, false);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(gSurfaces.monitorCount, 2);
    const Rect wanted[] = {{0, 0, 1024, 768}, {1024, 0, 1824, 600}};
    for (int i = 0; i < 2; ++i) {
        const MonitorSurface& m = gSurfaces.monitors[i];
        EXPECT_TRUE(m.area == wanted[i]) << "monitor " << i << ": got " << RectText(m.area) << ", wanted "
                                         << RectText(wanted[i]);
        BITMAP bitmap = {};
        ASSERT_NE(GetObjectA(m.backBitmap, sizeof bitmap, &bitmap), 0) << "monitor " << i << ": no back bitmap";
        EXPECT_EQ(bitmap.bmWidth * 10000 + bitmap.bmHeight, RectWidth(m.area) * 10000 + RectHeight(m.area))
            << "monitor " << i << ": back bitmap " << bitmap.bmWidth << " x " << bitmap.bmHeight;
    }
    EXPECT_EQ(gSurfaces.monitors[0].screenDC, gSurfaces.screenDC) << "the primary draws on the window's own DC";
    EXPECT_NE(gSurfaces.monitors[1].screenDC, gSurfaces.screenDC) << "the second monitor shares the window's DC";
    EXPECT_NE(gSurfaces.monitors[1].screenDC, nullptr);
}

TEST_F(DualSurfaces, EachMonitorDrawsItsOwnPictureAndTheGapStaysBlack)
{
    window = CreateSurfaceWindow(width, height, true);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(gSurfaces.monitorCount, 2);
    const HANDLE threads[] = {gSurfaces.monitors[0].renderThread, gSurfaces.monitors[1].renderThread};
    ASSERT_NE(threads[0], nullptr);
    ASSERT_NE(threads[1], nullptr);
    EXPECT_NE(GetThreadId(threads[0]), GetThreadId(threads[1]));
    ASSERT_TRUE(WaitForPictures(1, kPictureWaitMs, 0)) << "the primary's first picture did not end";
    ASSERT_TRUE(WaitForPictures(1, kPictureWaitMs, 1)) << "the second monitor's first picture did not end";

    HDC screen = GetDC(nullptr);
    Capture backs[2];
    uint32_t seeds[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const Rect& a = gSurfaces.monitors[i].area;
        backs[i] = CaptureBackBuffer(i);
        ASSERT_TRUE(RenderSeed(i, seeds[i])) << "monitor " << i << ": no tick count read";
        EXPECT_EQ(DescribeDifference(backs[i], DrawnBySeed(seeds[i], a, false)), "")
            << "monitor " << i << " does not hold the picture of its seed " << seeds[i];
        std::string shown;
        PumpUntil([&] { return (shown = DescribeDifference(CaptureDC(screen, a.left, a.top, RectWidth(a), RectHeight(a)),
                                                        backs[i])).empty(); });
        EXPECT_EQ(shown, "") << "monitor " << i << " does not show its back buffer";
    }
    EXPECT_NE(seeds[0], seeds[1]) << "both monitors seeded alike";
    ReleaseDC(nullptr, screen);

    // A paint, here after a window over the gap went, paints the gap black.
    ASSERT_TRUE(HookImport("gdi32.dll", "FillRgn", gRealFillRgn, &RecordFillRgn)) << "FillRgn is not imported";
    gFills.clear();
    const int paints = gSeen.paint;
    HWND late = CreateCoverWindow(RECT{1100, 550, 1300, 700});
    PumpFor(100);
    DestroyWindow(late);
    PumpUntil([&] { return gSeen.paint > paints && !gFills.empty(); });
    UnhookImport("gdi32.dll", "FillRgn", gRealFillRgn);
    ASSERT_EQ(gFills.size(), 1u) << "region fills in the paint after the window over the gap went";
    const Rect gap = {1024, 600, width, height};
    EXPECT_EQ(gFills[0].dc, gSurfaces.screenDC);
    EXPECT_TRUE(gFills[0].black) << "the gap was not filled black";
    EXPECT_TRUE(FromRECT(gFills[0].box) == gap && gFills[0].rectangles == 1)
        << "filled " << RectText(FromRECT(gFills[0].box)) << " in " << gFills[0].rectangles << " rectangles, wanted the gap "
        << RectText(gap);
}

TEST_F(DualSurfaces, DestructionWhileBothDrawStopsAndJoinsEveryThreadFirst)
{
    window = CreateSurfaceWindow(width, height, true);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(gSurfaces.monitorCount, 2);
    // A thread draws from the moment it has its seed.
    uint32_t seed = 0;
    // Both calls write the same variable, as only their success matters here.
    ASSERT_TRUE(PumpUntil([&] { return RenderSeed(0, seed) && RenderSeed(1, seed); })) << "a monitor started no drawing";
    PumpFor(50);
    HANDLE threads[2];
    HGDIOBJ objects[4];
    HDC secondDC = gSurfaces.monitors[1].screenDC;
    for (int i = 0; i < 2; ++i) {
        // Destruction clears the records, so handles are kept beforehand. The threads need
        // duplicates, which can still be asked about after the owner's handles are closed.
        threads[i] = DuplicateThread(gSurfaces.monitors[i].renderThread);
        ASSERT_NE(threads[i], nullptr);
        objects[2 * i] = gSurfaces.monitors[i].memoryDC;
        objects[2 * i + 1] = gSurfaces.monitors[i].backBitmap;
    }
    const DWORD start = GetTickCount();
    // Returns only after the window has handled its destruction messages on this thread, so the
    // time taken includes the joining of the threads.
    DestroyWindow(window);
    const DWORD took = GetTickCount() - start;
    window = nullptr;
    EXPECT_LT(took, kBoundedWaitMs) << "destruction took " << took << " ms";
    for (int i = 0; i < 2; ++i) {
        // A wait of 0 gives no grace: the thread must already have ended when DestroyWindow
        // returned.
        EXPECT_TRUE(HasEnded(threads[i], 0)) << "monitor " << i << ": the rendering thread still runs";
        CloseHandle(threads[i]);
    }
    for (HGDIOBJ object : objects) EXPECT_FALSE(GdiObjectExists(object)) << "a memory DC or back bitmap was kept";
    // ReleaseDC answers 0 for a device context that is no longer there to release, so 0 shows that
    // destruction had released it.
    EXPECT_EQ(ReleaseDC(nullptr, secondDC), 0) << "the second monitor's DC was not released";
    EXPECT_EQ(gSurfaces.monitorCount, 0);
    PumpFor(50);
    EXPECT_EQ(ProcessThreadIds(), threadsBefore) << "threads left behind";
}

// A window on the primary alone is a list of one, drawn as before.
TEST_F(DualSurfaces, WindowOnOneMonitorHasOneRecord)
{
    window = CreateSurfaceWindow(640, 480, false);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(gSurfaces.monitorCount, 1);
    const Rect wanted = {0, 0, 640, 480};
    EXPECT_TRUE(gSurfaces.monitors[0].area == wanted) << RectText(gSurfaces.monitors[0].area);
}

}  // namespace
