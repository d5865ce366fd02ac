// Set-ups that fail: an empty area, a back buffer too large to be had, a window
// device context that cannot be had. Each window still comes up, beeps once,
// starts no thread, and is kept black for as long as it is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "common/win32/frame_state.h"
#include "field/win32/surfaces.h"
#include "surfaces_support.h"
#include "tests/win32/support/saver_test_support.h"

namespace {

using Beeps = ImportRecorder<struct BeepTag, BOOL(UINT), 16>;
using RefusedDC = ImportRecorder<struct RefusedDCTag, HDC(HWND)>;

class FailedSetUp : public testing::Test {
protected:
    void SetUp() override
    {
        ResetFrame();
        gFrame.isPreview = true;
        threadsBefore = ProcessThreadIds();
        ASSERT_TRUE(Beeps::Install("user32.dll", "MessageBeep")) << "MessageBeep is not imported by the test executable";
        Beeps::Answer(TRUE);
    }
    void TearDown() override
    {
        Beeps::Remove();
        RefusedDC::Remove();
        for (HWND w : {window, parent, cover}) {
            if (w != nullptr && IsWindow(w)) DestroyWindow(w);
        }
        PumpFor(20);
        ResetFrame();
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
        PumpFor(100);
        const std::vector<Beeps::Call> beeps = Beeps::Calls();
        const auto plain =
            std::count_if(beeps.begin(), beeps.end(), [](const Beeps::Call& c) { return std::get<0>(c.args) == 0; });
        EXPECT_EQ(plain, 1) << what << ": MessageBeep(0) calls";
        EXPECT_EQ(Beeps::Count() - plain, 0) << what << ": other MessageBeep calls";
        EXPECT_FALSE(SurfacesReady()) << what;
        EXPECT_EQ(gSurfaces.monitors[0].renderThread, nullptr) << what << ": drawing started";
        EXPECT_EQ(ProcessThreadIds(), threadsBefore) << what << ": threads appeared";
        RECT update = {};
        EXPECT_FALSE(GetUpdateRect(window, &update, FALSE)) << what << ": the paint left the window invalid";
    }

    // The screen over the window's client area (its part on the screen), sampled:
    // the first pixel that is not black.
    static std::string FirstLitPixel(HWND window)
    {
        RECT client;
        GetClientRect(window, &client);
        POINT origin = {0, 0};
        ClientToScreen(window, &origin);
        HDC screen = GetDC(nullptr);
        const int width = std::min<int>(client.right, GetSystemMetrics(SM_CXSCREEN) - origin.x);
        const int height = std::min<int>(client.bottom, GetSystemMetrics(SM_CYSCREEN) - origin.y);
        const Capture c = CaptureDC(screen, origin.x, origin.y, width, height);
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

    std::set<DWORD> threadsBefore;
    HWND window = nullptr;
    HWND parent = nullptr;
    HWND cover = nullptr;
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

// A preview in a parent larger than the address space allows a back buffer for.
TEST_F(FailedSetUp, BackBufferThatCannotBeHadLeavesThePreviewBlack)
{
    constexpr int kHuge = 30000;  // 30000 x 30000 x 4 bytes: far past 2 GiB
    parent = CreateCoverWindow(RECT{0, 0, kHuge, kHuge});
    ASSERT_NE(parent, nullptr);
    // As a settings page does, so that its own paint leaves the preview alone.
    SetWindowLongA(parent, GWL_STYLE, GetWindowLongA(parent, GWL_STYLE) | WS_CLIPCHILDREN);
    window = CreateSurfaceChild(parent, kHuge, kHuge);
    RECT client = {};
    GetClientRect(window, &client);
    ASSERT_GE(client.right, kHuge / 2) << "the platform shrank the window to " << client.right << " x "
                                       << client.bottom << ", so the bitmap does not fail";
    EXPECT_EQ(gSurfaces.monitors[0].backBitmap, nullptr)
        << "a " << client.right << " x " << client.bottom << " back bitmap was made after all";
    const HDC memoryDC = gSurfaces.monitors[0].memoryDC;
    ExpectFailedAndQuiet("huge");
    std::string lit;
    PumpUntil([&] { return (lit = FirstLitPixel(window)).empty(); });
    EXPECT_EQ(lit, "") << "the preview is not black";

    DestroyWindow(parent);
    window = parent = nullptr;
    EXPECT_FALSE(GdiObjectExists(memoryDC)) << "memory DC not deleted";
    EXPECT_EQ(gSurfaces.screenDC, nullptr);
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
