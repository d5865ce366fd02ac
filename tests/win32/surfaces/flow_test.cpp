// On the 24-bit display with FENFLOW.SCR's flow: the back buffer holds the
// palette entries the seed gives, its colour table is the palette shown after
// the steps the clock has reached and the window shows the entries through it,
// a step that came due while the window's thread was busy is skipped rather
// than shown late, and destruction stops a rendering thread waiting for its
// pace at once and frees everything.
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

// Every colour table set, with the step the monitors show by then.
using ColourTables = ImportRecorder<struct ColourTablesTag, UINT(HDC, UINT, UINT, const RGBQUAD*)>;
std::vector<uint32_t> gStepsSet;
UINT NoteStep(ColourTables::Proc real, HDC dc, UINT start, UINT count, const RGBQUAD* colours)
{
    gStepsSet.push_back(FlowStepsShown());
    return real(dc, start, count, colours);
}

class FlowSurfaces : public SurfaceTest {
protected:
    void SetUp() override
    {
        SurfaceTest::SetUp();
        UseFlowOnEveryDisplay();
    }
    void RemoveRecorders() override
    {
        ColourTables::Remove();
        gSurfaceFlow = nullptr;
    }
};

// The table the monitor's rendering thread made and the seed's first picture rebuilt.
PaletteTable SeedTable(uint32_t seed, const Rect& area, Capture& entries)
{
    PaletteTable table;
    const uint32_t mine = ThreadRandom::state();
    ThreadRandom::seed(kFreshRandomState);
    PrepareTable(table, kStandardStaticColours);
    ThreadRandom::seed(mine);
    entries = DrawnBySeed(seed, area, true, 1, &table);
    for (uint32_t& e : entries.pixels) e = PaletteColourEntry(e);
    return table;
}

TEST_F(FlowSurfaces, ShowTheSeedsEntriesThroughThePaletteOfTheStepDue)
{
    window = CreateSurfaceWindow(kWidth, kHeight, true);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(gSurfaces.flow, nullptr) << "no flow on the 24-bit display";
    EXPECT_FALSE(gSurfaces.paletteMode);
    ASSERT_TRUE(WaitForPictures()) << "the first picture did not end within " << kPictureWaitMs << " ms";
    uint32_t seed = 0;
    ASSERT_TRUE(RenderSeed(0, seed)) << "the rendering thread read no tick count";
    Capture entries;
    const PaletteTable table = SeedTable(seed, FromRECT(gSurfaces.clientRect), entries);
    const MonitorSurface& m = gSurfaces.monitors[0];
    EXPECT_EQ(DescribeDifference(CaptureIndices(m.backBitmap), entries), "") << "the back buffer's entries, seed " << seed;

    // Steps are shown only as this thread handles its timer, so nothing turns
    // while it looks.
    const uint32_t steps = FlowStepsShown();
    ASSERT_TRUE(PumpUntil([&] { return FlowStepsShown() != steps; })) << "no step after " << steps;
    uint32_t words[kShownWords];
    ShownWords(table, FlowStepsShown(), kXrgb8888Layout, words);
    RGBQUAD quads[kShownWords] = {};
    ASSERT_EQ(GetDIBColorTable(m.memoryDC, 0, kShownWords, quads), static_cast<UINT>(kShownWords));
    Capture colourTable{kShownWords, 1, {}}, wanted{kShownWords, 1, {}};
    for (int i = 0; i < kShownWords; ++i) {
        colourTable.pixels.push_back(static_cast<uint32_t>(quads[i].rgbRed) << 16 | quads[i].rgbGreen << 8 |
                                     quads[i].rgbBlue);
        wanted.pixels.push_back(words[i]);
    }
    EXPECT_EQ(DescribeDifference(colourTable, wanted), "") << "the colour table at step " << FlowStepsShown();
    Capture shown = entries;
    for (uint32_t& pixel : shown.pixels) pixel = words[pixel];
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(DescribeDifference(CaptureDC(screen, 0, 0, kWidth, kHeight), shown), "")
        << "the window at step " << FlowStepsShown();
    ReleaseDC(nullptr, screen);
}

TEST_F(FlowSurfaces, AStepDueWhileTheWindowsThreadIsBusyIsSkipped)
{
    ColourTables::Install("gdi32.dll", "SetDIBColorTable");
    ColourTables::SetStandIn(&NoteStep);
    gStepsSet.clear();
    window = CreateSurfaceWindow(kWidth, kHeight, true);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([] { return gStepsSet.size() >= 3; })) << "fewer than 3 steps shown";
    const size_t before = gStepsSet.size();
    Sleep(kBusyMs);
    ASSERT_TRUE(PumpUntil([&] { return gStepsSet.size() >= before + 3; })) << "fewer than 3 steps after the wait";
    for (size_t i = 1; i < gStepsSet.size(); ++i) {
        ASSERT_GT(gStepsSet[i], gStepsSet[i - 1]) << "step " << i << " of those shown: each shown once, in order";
    }
    // Each of the steps due while the thread slept was either shown at once after it, or never.
    EXPECT_GE(gStepsSet[before] - gStepsSet[before - 1], 10u)
        << "after " << kBusyMs << " ms away the next step shown is " << gStepsSet[before] << ", after "
        << gStepsSet[before - 1];
}

TEST_F(FlowSurfaces, DestructionWhileDrawingStopsAtOnceAndFreesTheBuffer)
{
    window = CreateSurfaceWindow(kLargeWidth, kLargeHeight, true);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([] { return FlowStepsShown() != UINT32_MAX && FlowStepsShown() > 2; }))
        << "no step shown";
    const bool finished = PicturesFinished() > 0;
    DestroyAndExpectStopped("while drawing");
    EXPECT_EQ(gSurfaces.flow, nullptr);
    if (finished) {
        printf("note: the picture was already done when the window was destroyed\n");
    }
}

}  // namespace
