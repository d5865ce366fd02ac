// On the 24-bit display with FENFLOW.SCR's flow: the back buffer and the window
// show the seed's picture in the palette shown after the steps the clock has
// reached, a step that came due while the window's thread was busy is skipped
// rather than shown late, and destruction stops a rendering thread waiting for
// its pace at once and frees everything.
#include <gtest/gtest.h>

#include <vector>

#include "common/thread_random.h"
#include "common/win32/rect.h"
#include "field/win32/flow.h"
#include "field/win32/surfaces.h"
#include "palette/recolour.h"
#include "surface_test.h"
#include "surfaces_support.h"

namespace {

constexpr int kWidth = 320;  // pixels; a picture at the saver's pace takes 70 ms
constexpr int kHeight = 200;
constexpr int kLargeWidth = 800;  // 530 ms: still drawing when the window goes
constexpr int kLargeHeight = 600;
constexpr DWORD kBusyMs = 300;  // the window's thread kept from its messages: 19 steps come due

class FlowSurfaces : public SurfaceTest {
protected:
    void SetUp() override
    {
        SurfaceTest::SetUp();
        UseFlowOnEveryDisplay();
    }
    void RemoveRecorders() override { gSurfaceFlow = nullptr; }
};

// The seed's first picture in its entries' colours after the steps: what the
// monitor's rendering thread and the window's thread show between them.
Capture SeedShown(uint32_t seed, const Rect& area, uint64_t steps)
{
    PaletteTable table;
    const uint32_t mine = ThreadRandom::state();
    ThreadRandom::seed(kFreshRandomState);  // as the rendering thread makes it, before it seeds
    PrepareTable(table, kStandardStaticColours);
    ThreadRandom::seed(mine);
    Capture shown = DrawnBySeed(seed, area, true, 1, &table);
    uint32_t words[kShownWords];
    ShownWords(table, steps, kXrgb8888Layout, words);
    for (uint32_t& pixel : shown.pixels) pixel = words[PaletteColourEntry(pixel)];
    return shown;
}

TEST_F(FlowSurfaces, ShowTheSeedsPictureInThePaletteOfTheStepDue)
{
    window = CreateSurfaceWindow(kWidth, kHeight, true);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(gSurfaces.flow, nullptr) << "no flow on the 24-bit display";
    EXPECT_FALSE(gSurfaces.paletteMode);
    ASSERT_TRUE(WaitForPictures()) << "the first picture did not end within " << kPictureWaitMs << " ms";
    uint32_t seed = 0;
    ASSERT_TRUE(RenderSeed(0, seed)) << "the rendering thread read no tick count";
    // Steps are shown only as this thread handles its timer, so nothing turns
    // while it looks.
    const uint64_t steps = FlowStepsShown();
    ASSERT_TRUE(PumpUntil([&] { return FlowStepsShown() != steps; })) << "no step after " << steps;
    const Capture wanted = SeedShown(seed, FromRECT(gSurfaces.clientRect), FlowStepsShown());
    EXPECT_EQ(DescribeDifference(CaptureBackBuffer(), wanted), "")
        << "the back buffer at step " << FlowStepsShown() << ", seed " << seed;
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(DescribeDifference(CaptureDC(screen, 0, 0, kWidth, kHeight), wanted), "")
        << "the window at step " << FlowStepsShown() << ", seed " << seed;
    ReleaseDC(nullptr, screen);
}

TEST_F(FlowSurfaces, AStepDueWhileTheWindowsThreadIsBusyIsSkipped)
{
    window = CreateSurfaceWindow(kWidth, kHeight, true);
    ASSERT_NE(window, nullptr);
    std::vector<uint64_t> shown;  // each step shown, as it is shown
    const auto note = [&](size_t until) {
        return PumpUntil([&] {
            if (FlowStepsShown() != kNoStepShown && (shown.empty() || shown.back() != FlowStepsShown())) {
                shown.push_back(FlowStepsShown());
            }
            return shown.size() >= until;
        });
    };
    ASSERT_TRUE(note(3)) << "fewer than 3 steps shown";
    const size_t before = shown.size();
    Sleep(kBusyMs);
    ASSERT_TRUE(note(before + 3)) << "fewer than 3 steps after the wait";
    for (size_t i = 1; i < shown.size(); ++i) {
        ASSERT_GT(shown[i], shown[i - 1]) << "step " << i << " of those shown: in order";
    }
    // The steps due while the thread slept are never shown late: the first after it is the one due then.
    EXPECT_GE(shown[before] - shown[before - 1], 10u)
        << "after " << kBusyMs << " ms away the next step shown is " << shown[before] << ", after "
        << shown[before - 1];
}

TEST_F(FlowSurfaces, DestructionWhileDrawingStopsAtOnceAndFreesTheBuffer)
{
    window = CreateSurfaceWindow(kLargeWidth, kLargeHeight, true);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([] { return FlowStepsShown() != kNoStepShown && FlowStepsShown() > 2; }))
        << "no step shown";
    const bool finished = PicturesFinished() > 0;
    DestroyAndExpectStopped("while drawing");
    EXPECT_EQ(gSurfaces.flow, nullptr);
    if (finished) {
        printf("note: the picture was already done when the window was destroyed\n");
    }
}

}  // namespace
