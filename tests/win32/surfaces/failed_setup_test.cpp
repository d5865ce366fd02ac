// Set-ups that fail: an empty area, a back buffer that cannot be had (refused,
// or too large), a window device context that cannot be had. Each window still
// comes up, beeps once, starts no thread, and is kept black for as long as it
// is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "field/win32/surfaces.h"
#include "surface_test.h"
#include "surfaces_support.h"

namespace {

using Beeps = ImportRecorder<struct BeepTag, BOOL(UINT), 16>;
using RefusedDC = ImportRecorder<struct RefusedDCTag, HDC(HWND)>;
using RefusedBitmap = ImportRecorder<struct RefusedBitmapTag, HBITMAP(HDC, int, int)>;

class FailedSetUp : public SurfaceTest {
protected:
    void SetUp() override
    {
        SurfaceTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Beeps::Install("user32.dll", "MessageBeep")) << "MessageBeep is not imported by the test executable";
        Beeps::Answer(TRUE);
    }
    void RemoveRecorders() override
    {
        Beeps::Remove();
        RefusedDC::Remove();
        RefusedBitmap::Remove();
    }

    // One beep, no thread, nothing left invalid, after being shown, erased and painted.
    void ExpectFailedAndQuiet(const char* what)
    {
        ASSERT_NE(window, nullptr) << what << ": WM_CREATE must still answer 0";
        ShowWindow(window, SW_SHOWNOACTIVATE);
        UpdateWindow(window);
        // An empty window may never be asked to paint; ask as the platform would.
        HDC dc = GetDCEx(window, nullptr, DCX_CACHE);
        SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        ReleaseDC(window, dc);
        SendMessageA(window, WM_PAINT, 0, 0);
        // Until the platform's own erases and paints are through, however late they come.
        RECT update = {};
        const bool valid = PumpUntil([&] { return !GetUpdateRect(window, &update, FALSE); });
        const std::vector<Beeps::Call> beeps = Beeps::Calls();
        const auto plain =
            std::count_if(beeps.begin(), beeps.end(), [](const Beeps::Call& c) { return std::get<0>(c.args) == 0; });
        EXPECT_EQ(plain, 1) << what << ": MessageBeep(0) calls";
        EXPECT_EQ(Beeps::Count() - plain, 0) << what << ": other MessageBeep calls";
        EXPECT_FALSE(SurfacesReady()) << what;
        EXPECT_EQ(gSurfaces.monitors[0].renderThread, nullptr) << what << ": drawing started";
        EXPECT_EQ(ProcessThreadIds(), threadsBefore) << what << ": threads appeared";
        EXPECT_TRUE(valid) << what << ": the paints left (" << update.left << ", " << update.top << ")-("
                           << update.right << ", " << update.bottom << ") invalid";
    }

    // The screen over the part of the window's client area that shows (within
    // its parent's client area and the screen), sampled: the first pixel that is
    // not black.
    static std::string FirstLitPixel(HWND window)
    {
        RECT shown = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        for (HWND w = window; w != nullptr; w = GetParent(w)) {
            RECT client;
            GetClientRect(w, &client);
            MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&client), 2);
            IntersectRect(&shown, &shown, &client);
        }
        if (IsRectEmpty(&shown)) return "nothing of the window shows";
        HDC screen = GetDC(nullptr);
        const Capture c = CaptureDC(screen, shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top);
        ReleaseDC(nullptr, screen);
        if (c.pixels.empty()) return "no capture";
        for (int y = 0; y < c.height; y += 4) {
            for (int x = 0; x < c.width; x += 4) {
                if (c.At(x, y) != 0) {
                    char text[64];
                    snprintf(text, sizeof text, "(%d, %d) is 0x%06x", x, y, static_cast<unsigned>(c.At(x, y)));
                    return text;
                }
            }
        }
        return "";
    }
};

// The picture loop places its charges on the area's pixels: without any, the
// rendering thread would divide by zero.
TEST_F(FailedSetUp, EmptyAreaStartsNoThread)
{
    const struct {
        int width, height;
    } sizes[] = {{0, 0}, {0, 48}, {64, 0}};
    for (const auto& size : sizes) {
        char what[32];
        snprintf(what, sizeof what, "%d x %d", size.width, size.height);
        Beeps::Clear();
        parent = CreateCoverWindow(RECT{0, 0, 200, 150});
        ASSERT_NE(parent, nullptr);
        window = CreateSurfaceChild(parent, size.width, size.height);
        RECT client = {};
        GetClientRect(window, &client);
        ASSERT_EQ(client.right * 1000 + client.bottom, size.width * 1000 + size.height)
            << what << ": the platform made the area " << client.right << " x " << client.bottom;
        ExpectFailedAndQuiet(what);
        DestroyWindow(parent);
        window = parent = nullptr;
        EXPECT_EQ(gSurfaces.screenDC, nullptr) << what << ": the window's DC kept after destruction";
    }
}

// A preview whose back buffer cannot be had: drawn on, it stays black over the
// white window beneath it, and it ends cleanly. Wine here draws no child of one
// of our popups at all, whatever its size, so a preview in a popup shows what
// lies beneath it (for a 30000 x 30000 popup, whatever the window manager made
// of that). So the preview's parent is the desktop, as in the end-to-end preview
// test, and the platform refuses the bitmap at an ordinary size.
TEST_F(FailedSetUp, BackBufferThatCannotBeHadLeavesThePreviewBlack)
{
    cover = CreateCoverWindow(RECT{0, 0, 200, 150});
    ASSERT_NE(cover, nullptr);
    SetWindowPos(cover, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_TRUE(RefusedBitmap::Install("gdi32.dll", "CreateCompatibleBitmap")) << "CreateCompatibleBitmap is not imported";
    RefusedBitmap::Answer(nullptr);
    window = CreateSurfaceChild(GetDesktopWindow(), 152, 112);
    RefusedBitmap::Remove();
    EXPECT_EQ(RefusedBitmap::Count(), 1) << "back bitmaps asked for";
    EXPECT_EQ(gSurfaces.monitors[0].backBitmap, nullptr);
    const HDC memoryDC = gSurfaces.monitors[0].memoryDC;
    ExpectFailedAndQuiet("no back buffer");
    std::string lit;
    PumpUntil([&] { return (lit = FirstLitPixel(window)).empty(); });
    EXPECT_EQ(lit, "") << "the preview is not black";
    HDC screen = GetDC(nullptr);
    const COLORREF beside = GetPixel(screen, 180, 140);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(beside, RGB(255, 255, 255)) << "the window beside the preview does not show; got 0x" << std::hex << beside;

    DestroyWindow(window);
    window = nullptr;
    EXPECT_FALSE(GdiObjectExists(memoryDC)) << "memory DC not deleted";
    EXPECT_EQ(gSurfaces.screenDC, nullptr) << "the window's DC kept after destruction";
}

// The platform's own refusal: no bitmap of 30000 x 30000 x 4 bytes (far past
// 2 GiB) in a 32-bit process. The window comes up and fails quietly.
TEST_F(FailedSetUp, BackBufferTooLargeForTheAddressSpaceStartsNoThread)
{
    constexpr int kHuge = 30000;
    parent = CreateCoverWindow(RECT{0, 0, 200, 150});
    ASSERT_NE(parent, nullptr);
    window = CreateSurfaceChild(parent, kHuge, kHuge);
    RECT client = {};
    GetClientRect(window, &client);
    ASSERT_TRUE(client.right == kHuge && client.bottom == kHuge)
        << "the platform made the preview " << client.right << " x " << client.bottom;
    EXPECT_EQ(gSurfaces.monitors[0].backBitmap, nullptr) << "a " << kHuge << " x " << kHuge << " back bitmap was made";
    ExpectFailedAndQuiet("huge");
    DestroyWindow(parent);
    window = parent = nullptr;
    EXPECT_EQ(gSurfaces.screenDC, nullptr) << "the window's DC kept after destruction";
}

// Without its own device context the window is still erased and painted black,
// through the device contexts the platform hands the erase and the paint.
TEST_F(FailedSetUp, WindowWithoutItsDeviceContextIsKeptBlack)
{
    cover = CreateCoverWindow(RECT{0, 0, 200, 150});
    ASSERT_NE(cover, nullptr);
    ASSERT_TRUE(RefusedDC::Install("user32.dll", "GetDC")) << "GetDC is not imported";
    RefusedDC::Answer(nullptr);
    window = CreateSurfaceWindow(160, 120, false);
    RefusedDC::Remove();
    EXPECT_EQ(gSurfaces.screenDC, nullptr);
    ExpectFailedAndQuiet("no device context");
    std::string lit;
    PumpUntil([&] { return (lit = FirstLitPixel(window)).empty(); });
    EXPECT_EQ(lit, "") << "the window shows what lies beneath it";
}

}  // namespace
