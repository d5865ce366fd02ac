// On the 24-bit display: true-colour mode, one start of the drawing, repaints
// from the back buffer, the spiral seen from outside, and prompt, complete
// stops. Threads are counted as the platform lists them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/win32/rect.h"
#include "field/spiral_scan.h"
#include "field/win32/surfaces.h"
#include "surface_test.h"
#include "surfaces_support.h"

namespace {

constexpr int kSmallWidth = 64;  // pixels; a picture takes milliseconds
constexpr int kSmallHeight = 48;
constexpr int kLargeWidth = 800;  // a picture takes long enough to watch it grow
constexpr int kLargeHeight = 600;

// Every palette and system-colour call the saver could make.
struct PaletteCalls {
    using Select = ImportRecorder<struct SelectTag, HPALETTE(HDC, HPALETTE, BOOL)>;
    using Realize = ImportRecorder<struct RealizeTag, UINT(HDC)>;
    using Use = ImportRecorder<struct UseTag, UINT(HDC, UINT)>;
    using Colours = ImportRecorder<struct ColoursTag, BOOL(int, const INT*, const COLORREF*)>;
    bool Install()
    {
        return Select::Install("gdi32.dll", "SelectPalette") && Realize::Install("gdi32.dll", "RealizePalette") &&
               Use::Install("gdi32.dll", "SetSystemPaletteUse") && Colours::Install("user32.dll", "SetSysColors");
    }
    void Remove()
    {
        Select::Remove();
        Realize::Remove();
        Use::Remove();
        Colours::Remove();
    }
    int Total() const { return Select::Count() + Realize::Count() + Use::Count() + Colours::Count(); }
};

// Every pixel the rendering thread sets, counted.
using PixelCount = ImportRecorder<struct PixelCountTag, BOOL(HDC, int, int, COLORREF)>;

class TrueColourSurfaces : public SurfaceTest {
protected:
    void RemoveRecorders() override
    {
        PaletteCalls{}.Remove();
        PixelCount::Remove();
    }

};

static_assert(kMinPaletteSize == 64, "the cases' 64 and 63 are just enough and one too few");
TEST(PaletteModeChoice, NeedsAHardwarePaletteOfAtLeast64Entries)
{
    const struct {
        int rasterCaps;
        int paletteSize;
        bool paletteMode;
    } cases[] = {
        {RC_PALETTE, 256, true},  {RC_PALETTE, 64, true},  {RC_PALETTE, 63, false},
        {RC_PALETTE, 16, false},  {RC_PALETTE | RC_BITBLT, 256, true},
        {RC_BITBLT, 256, false},  {0, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChoosePaletteMode(c.rasterCaps, c.paletteSize), c.paletteMode)
            << "raster caps 0x" << std::hex << c.rasterCaps << std::dec << ", palette size " << c.paletteSize;
    }
}

TEST_F(TrueColourSurfaces, EraseThenPaintStartsOneRenderingThreadAndTouchesNoPalette)
{
    PaletteCalls palette;
    ASSERT_TRUE(palette.Install()) << "the palette calls are not imported by the test executable";
    window = CreateSurfaceWindow(kSmallWidth, kSmallHeight, false);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(gSurfaces.paletteMode) << "RASTERCAPS 0x" << std::hex << GetDeviceCaps(gSurfaces.screenDC, RASTERCAPS);
    EXPECT_EQ(gSurfaces.monitors[0].renderThread, nullptr) << "drawing started before any erase or paint";

    SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(gSurfaces.screenDC), 0);
    const HANDLE started = gSurfaces.monitors[0].renderThread;
    ASSERT_NE(started, nullptr) << "the first erase started no rendering thread";
    EXPECT_TRUE(gSurfaces.drawingStarted);
    const std::set<DWORD> afterErase = NewThreads();
    EXPECT_EQ(afterErase.count(GetThreadId(started)), 1u) << "the rendering thread is not listed";

    SendMessageA(window, WM_PAINT, 0, 0);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    PumpFor(50);
    EXPECT_EQ(gSurfaces.monitors[0].renderThread, started) << "a later erase or paint replaced the rendering thread";
    EXPECT_EQ(NewThreads(), afterErase) << "a later erase or paint started another thread";
    DestroyAndExpectStopped("after erase and paint");
    palette.Remove();
    EXPECT_EQ(palette.Total(), 0) << "palette or system-colour calls in true-colour mode: SelectPalette "
                                  << PaletteCalls::Select::Count() << ", RealizePalette "
                                  << PaletteCalls::Realize::Count() << ", SetSystemPaletteUse "
                                  << PaletteCalls::Use::Count() << ", SetSysColors " << PaletteCalls::Colours::Count();
}

TEST_F(TrueColourSurfaces, PaintAfterCoveringRepaintsFromTheBackBuffer)
{
    window = CreateSurfaceWindow(kLargeWidth / 2, kLargeHeight / 2, true);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitForPictures()) << "the first picture did not end within " << kPictureWaitMs << " ms";
    const Capture back = CaptureBackBuffer();
    const int w = back.width;
    const int h = back.height;
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(DescribeDifference(CaptureDC(screen, 0, 0, w, h), back), "")
        << "the window does not show the picture it drew";

    const RECT coverRect = {w / 4, h / 4, w * 3 / 4, h * 3 / 4};
    HWND cover = CreateCoverWindow(coverRect);
    ASSERT_NE(cover, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return GetPixel(screen, w / 2, h / 2) == RGB(255, 255, 255); }, kBoundedWaitMs))
        << "the cover window never showed; got 0x" << std::hex << GetPixel(screen, w / 2, h / 2);
    const int paintsBefore = gSeen.paint;

    DestroyWindow(cover);
    const bool repainted = PumpUntil([&] { return CaptureDC(screen, 0, 0, w, h) == back; }, kBoundedWaitMs);
    EXPECT_TRUE(repainted) << "after the cover went: " << DescribeDifference(CaptureDC(screen, 0, 0, w, h), back);
    EXPECT_GT(gSeen.paint, paintsBefore) << "no WM_PAINT reached the window after it was uncovered";
    ReleaseDC(nullptr, screen);
}

// Captures while the first picture is drawn, each held against the picture its
// seed gives and the spiral's order: the rendering thread sets each pixel on the
// back buffer and the window under the monitor's lock, which a capture holds
// too, so the pixels set by then are counted exactly (two SetPixelV calls
// each), and they must be the first ones of the spiral, in the seed's colours,
// with nothing beyond them. The finished picture is the seed's.
TEST_F(TrueColourSurfaces, FirstPictureGrowsAsABlockFromTheCentre)
{
    ASSERT_TRUE(PixelCount::Install("gdi32.dll", "SetPixelV")) << "SetPixelV is not imported";
    window = CreateSurfaceWindow(kLargeWidth, kLargeHeight, true);
    ASSERT_NE(window, nullptr);
    const Rect area = FromRECT(gSurfaces.clientRect);
    const int w = area.right;
    const int h = area.bottom;
    std::vector<Capture> partial;  // up to kPartialCaptures, with the pixels set before and after each
    std::vector<std::pair<int, int>> setAround;
    constexpr size_t kPartialCaptures = 24;
    const bool done = PumpUntil(
        [&] {
            // Read before the capture: one taken once the pause began is the whole picture.
            const bool finished = PicturesFinished() >= 1;
            const int before = PixelCount::Count() / 2;
            Capture c = CaptureBackBuffer();
            const int after = PixelCount::Count() / 2;
            if (!finished && before > 0 && before < w * h && !c.pixels.empty() && partial.size() < kPartialCaptures) {
                partial.push_back(std::move(c));
                setAround.emplace_back(before, after);
            }
            return finished;
        },
        kPictureWaitMs);
    ASSERT_TRUE(done) << "the first picture did not end within " << kPictureWaitMs << " ms";
    uint32_t seed = 0;
    ASSERT_TRUE(RenderSeed(0, seed)) << "the rendering thread read no tick count";
    const Capture finished = CaptureBackBuffer();
    const Capture wanted = DrawnBySeed(seed, area, false);
    EXPECT_EQ(DescribeDifference(finished, wanted), "") << "the finished picture is not the one of its seed " << seed;

    // Each pixel's place in the spiral.
    std::vector<int> order(static_cast<size_t>(w) * h, -1);
    int next = 0;
    const Rect spiralArea{0, 0, w, h};
    SpiralScan(spiralArea, SpiralCentre(spiralArea), [&](int32_t x, int32_t y) {
        order[static_cast<size_t>(y) * w + x] = next++;
        return true;
    });
    int faults = 0;
    for (size_t i = 0; i < partial.size() && faults < 3; ++i) {
        const auto [before, after] = setAround[i];
        for (int y = 0; y < h && faults < 3; ++y) {
            for (int x = 0; x < w; ++x) {
                const int place = order[static_cast<size_t>(y) * w + x];
                const uint32_t got = partial[i].At(x, y);
                const bool set = place < before;
                const bool unset = place >= after;
                if ((set && got != wanted.At(x, y)) || (unset && got != 0)) {
                    ADD_FAILURE() << "capture " << i << " with " << before << " to " << after << " pixels set: ("
                                  << x << ", " << y << "), place " << place << " in the spiral, is 0x" << std::hex
                                  << got << ", wanted 0x" << (set ? wanted.At(x, y) : 0) << std::dec;
                    ++faults;
                    break;
                }
            }
        }
    }
    EXPECT_GE(partial.size(), 3u) << "the picture was caught part-way only " << partial.size() << " times";
}

TEST_F(TrueColourSurfaces, DestructionBeforeAnyEraseOrPaintFreesTheSurfacesAndStartsNothing)
{
    window = CreateSurfaceWindow(kSmallWidth, kSmallHeight, false);
    ASSERT_NE(window, nullptr);
    const HDC memoryDC = gSurfaces.monitors[0].memoryDC;
    const HBITMAP backBitmap = gSurfaces.monitors[0].backBitmap;
    ASSERT_TRUE(GdiObjectExists(memoryDC));
    ASSERT_TRUE(GdiObjectExists(backBitmap));

    DestroyWindow(window);
    window = nullptr;
    EXPECT_EQ(gSeen.erase + gSeen.paint, 0) << "a hidden window was erased or painted";
    EXPECT_FALSE(GdiObjectExists(memoryDC)) << "memory DC not deleted";
    EXPECT_FALSE(GdiObjectExists(backBitmap)) << "back bitmap not deleted";
    EXPECT_EQ(gSurfaces.screenDC, nullptr);
    EXPECT_EQ(gSurfaces.monitors[0].renderThread, nullptr);
    EXPECT_TRUE(NewThreads().empty()) << NewThreads().size() << " threads appeared";
}

TEST_F(TrueColourSurfaces, DestructionWhileDrawingStopsAtOnce)
{
    ASSERT_TRUE(PixelCount::Install("gdi32.dll", "SetPixelV")) << "SetPixelV is not imported";
    window = CreateSurfaceWindow(kLargeWidth, kLargeHeight, true);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return PixelCount::Count() > 0; }, kBoundedWaitMs))
        << "no pixel set within " << kBoundedWaitMs << " ms";
    const bool finished = PicturesFinished() > 0;
    DestroyAndExpectStopped("while drawing");
    if (finished) {
        // Only on a machine so loaded that this thread slept through a picture.
        printf("note: the picture was already done when the window was destroyed\n");
    }
}

TEST_F(TrueColourSurfaces, DestructionDuringThePauseEndsItAtOnce)
{
    window = CreateSurfaceWindow(kSmallWidth, kSmallHeight, true);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitForPictures()) << "the first picture did not end within " << kPictureWaitMs << " ms";
    DestroyAndExpectStopped("during the pause");
}

TEST_F(TrueColourSurfaces, SuccessiveWindowsEachGetFreshSurfaces)
{
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(WatchRenderThreads());
        window = CreateSurfaceWindow(kSmallWidth + round, kSmallHeight, true);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(gSurfaces.clientRect.right, kSmallWidth + round) << "round " << round;
        ASSERT_TRUE(WaitForPictures()) << "round " << round << ": no picture finished";
        uint32_t seed = 0;
        ASSERT_TRUE(RenderSeed(0, seed));
        EXPECT_EQ(DescribeDifference(CaptureBackBuffer(), DrawnBySeed(seed, FromRECT(gSurfaces.clientRect), false)), "")
            << "round " << round << ": not the picture of its seed " << seed;
        DestroyAndExpectStopped(("round " + std::to_string(round)).c_str());
    }
}

}  // namespace
