// On the 8-bit PseudoColor display: palette mode, a palette that gets its 192
// entries, pixels set with each picture's ramp as the seed gives it, the second
// picture's ramp rebuilt while the palette cycles, and a display put back as it
// was when the window goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "common/win32/rect.h"
#include "field/win32/surfaces.h"
#include "palette/palette_table.h"
#include "surface_test.h"
#include "surfaces_support.h"

namespace {

constexpr int kSmallWidth = 64;  // pixels; a picture takes milliseconds
constexpr int kSmallHeight = 48;
constexpr int kLargeWidth = 800;  // still drawing when the window goes
constexpr int kLargeHeight = 600;
constexpr int kFirstRamp = 1;  // the ramps of pictures 1, 2, 3... are 1, 2, 0, ...
constexpr int kSecondRamp = 2;

// Wine's 8-bit memory bitmaps keep the nearest colour, not the palette index a
// pixel was set with, so the calls themselves are recorded on their way to the
// platform: every SetPixelV of two small pictures, and what RealizePalette answered.
constexpr int kMaxCalls = 4 * kSmallWidth * kSmallHeight + 64;
using PixelCalls = ImportRecorder<struct PixelTag, BOOL(HDC, int, int, COLORREF), kMaxCalls>;
using RealizeCalls = ImportRecorder<struct RealizeTag, UINT(HDC), 16>;

bool StartRecording()
{
    const bool pixels = PixelCalls::Install("gdi32.dll", "SetPixelV");
    return RealizeCalls::Install("gdi32.dll", "RealizePalette") && pixels;
}

// Only once no thread can be inside a recorder any more.
void StopRecording()
{
    PixelCalls::Remove();
    RealizeCalls::Remove();
}

struct PixelCall {
    DWORD thread;
    HDC dc;
    int x;
    int y;
    COLORREF colour;
};
PixelCall Pixel(const PixelCalls::Call& call)
{
    const auto& [dc, x, y, colour] = call.args;
    return {call.thread, dc, x, y, colour};
}

// Checks one picture's pixel calls, calls[first] on: each pixel of the small
// window set exactly once, on the back buffer and then on the window, by the
// rendering thread, with an animated entry of the ramp and the colour the seed
// gives there (wanted). Reports the first few faults.
void ExpectPictureCalls(const std::vector<PixelCalls::Call>& calls, size_t first, int ramp, const Capture& wanted,
                        DWORD renderId, HDC memoryDC, HDC screenDC)
{
    const int pixels = kSmallWidth * kSmallHeight;
    ASSERT_GE(calls.size(), first + 2 * pixels) << "pixel calls logged";
    std::vector<int> hits(pixels, 0);
    int faults = 0;
    for (size_t i = first; i + 1 < first + 2 * pixels && faults < 5; i += 2) {
        const PixelCall back = Pixel(calls[i]);
        const PixelCall shown = Pixel(calls[i + 1]);
        const bool inside = back.x >= 0 && back.x < kSmallWidth && back.y >= 0 && back.y < kSmallHeight;
        const uint32_t entry = back.colour & 0xFFFF;
        const bool ofRamp = (back.colour & 0xFF000000) == kPaletteIndexFlag && entry >= kStaticEntries &&
                            entry < static_cast<uint32_t>(kLogicalEntries) &&
                            (entry - kStaticEntries) % kRampCount == static_cast<uint32_t>(ramp);
        const bool paired = back.thread == renderId && shown.thread == renderId && back.dc == memoryDC &&
                            shown.dc == screenDC && back.x == shown.x && back.y == shown.y &&
                            back.colour == shown.colour;
        const uint32_t seedColour = inside ? wanted.At(back.x, back.y) : 0;
        if (!inside || !ofRamp || !paired || back.colour != seedColour) {
            ADD_FAILURE() << "calls " << i << " and " << i + 1 << ": (" << back.x << ", " << back.y << ") colour 0x"
                          << std::hex << back.colour << " on " << (back.dc == memoryDC ? "the back buffer" : "?")
                          << ", then (" << std::dec << shown.x << ", " << shown.y << ") colour 0x" << std::hex
                          << shown.colour << " on " << (shown.dc == screenDC ? "the window" : "?")
                          << "; wanted one pixel, back buffer then window, with the seed's colour 0x" << seedColour
                          << std::dec << ", an entry of ramp " << ramp << " in " << kStaticEntries << ".."
                          << kLogicalEntries - 1;
            ++faults;
        } else {
            ++hits[back.y * kSmallWidth + back.x];
        }
    }
    EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), pixels) << "not every pixel was set exactly once";
}

// "" when the table holds the wanted ramp's 64 levels in both copies, else the first that differs.
std::string DescribeRampDifference(const PaletteTable& got, const PaletteTable& wanted, int ramp)
{
    for (int level = 0; level < kRampLevels; ++level) {
        for (int entry : {RampEntry(level, ramp), RampEntry(level, ramp) + kAnimatedEntries}) {
            const PaletteEntry& g = got.palPalEntry[entry];
            const PaletteEntry& w = wanted.palPalEntry[entry];
            if (memcmp(&g, &w, sizeof g) != 0) {
                return "entry " + std::to_string(entry) + " (level " + std::to_string(level) + "): got " +
                       DescribeEntry(g) + ", wanted " + DescribeEntry(w);
            }
        }
    }
    return "";
}

class PaletteSurfaces : public SurfaceTest {
protected:
    void SetUp() override
    {
        SurfaceTest::SetUp();
        coloursBefore = ReadSystemColours();
    }
    void RemoveRecorders() override { StopRecording(); }

    SystemColours coloursBefore{};
};

TEST_F(PaletteSurfaces, FirstPictureSetsEveryPixelWithAnAnimatedEntryOfRampOne)
{
    ASSERT_TRUE(StartRecording()) << "SetPixelV or RealizePalette is not imported by the test executable";
    window = CreateSurfaceWindow(kSmallWidth, kSmallHeight, true);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(gSurfaces.paletteMode) << "RASTERCAPS 0x" << std::hex << GetDeviceCaps(gSurfaces.screenDC, RASTERCAPS)
                                       << std::dec << ", SIZEPALETTE " << GetDeviceCaps(gSurfaces.screenDC, SIZEPALETTE);
    ASSERT_NE(gSurfaces.palette.cycleThread, nullptr) << "palette set-up failed";
    ASSERT_NE(gSurfaces.monitors[0].renderThread, nullptr) << "no rendering thread";
    const DWORD renderId = GetThreadId(gSurfaces.monitors[0].renderThread);
    const HDC screenDC = gSurfaces.screenDC;
    const HDC memoryDC = gSurfaces.monitors[0].memoryDC;
    const int pixels = kSmallWidth * kSmallHeight;
    ASSERT_TRUE(WaitForPictures()) << "the first picture did not end; " << PixelCalls::Count() << " of "
                                   << 2 * pixels << " pixel calls made";
    // The 10-20 s pause has begun; the next picture is far off.
    EXPECT_EQ(PixelCalls::Count(), 2 * pixels) << "pixel calls of one picture";
    uint32_t seed = 0;
    ASSERT_TRUE(RenderSeed(0, seed)) << "the rendering thread read no tick count";

    bool realized = false;
    const std::vector<RealizeCalls::Call> realizes = RealizeCalls::Calls();
    for (const RealizeCalls::Call& r : realizes) {
        if (std::get<0>(r.args) == screenDC && r.result != GDI_ERROR &&
            r.result >= static_cast<UINT>(kMinRealizedEntries)) {
            realized = true;
        }
    }
    EXPECT_TRUE(realized) << "no RealizePalette on the window mapped " << kMinRealizedEntries << " entries; first of "
                          << RealizeCalls::Count() << " answered "
                          << (realizes.empty() ? -1 : static_cast<int>(realizes[0].result));
    PaletteTable wanted{};
    ExpectPictureCalls(PixelCalls::Calls(), 0, kFirstRamp, DrawnBySeed(seed, FromRECT(gSurfaces.clientRect), true, 1, &wanted),
                       renderId, memoryDC, screenDC);
    EXPECT_EQ(DescribeRampDifference(*gSurfaces.palette.table, wanted, kFirstRamp), "") << "ramp 1 of seed " << seed;

    PALETTEENTRY first[kAnimatedEntries];
    PALETTEENTRY now[kAnimatedEntries];
    GetPaletteEntries(gSurfaces.palette.palette, kStaticEntries, kAnimatedEntries, first);
    EXPECT_TRUE(PumpUntil(
        [&] {
            GetPaletteEntries(gSurfaces.palette.palette, kStaticEntries, kAnimatedEntries, now);
            return memcmp(first, now, sizeof first) != 0;
        },
        kBoundedWaitMs))
        << "the palette did not move within " << kBoundedWaitMs << " ms";

    DestroyWindow(window);
    window = nullptr;
    StopRecording();
}

// Picture 2 draws with ramp 2, which its rendering thread rebuilds from its
// generator while the cycling thread keeps copying the table into the palette;
// the palette then shows the new ramp. The first pause is cut short, so that the
// second picture follows at once.
TEST_F(PaletteSurfaces, SecondPictureRebuildsItsRampWhileThePaletteCycles)
{
    ASSERT_TRUE(StartRecording()) << "SetPixelV or RealizePalette is not imported by the test executable";
    SkipPauses(1);
    window = CreateSurfaceWindow(kSmallWidth, kSmallHeight, true);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(gSurfaces.paletteMode);
    HANDLE cycle = DuplicateThread(gSurfaces.palette.cycleThread);
    ASSERT_NE(cycle, nullptr) << "palette set-up failed";
    const int pixels = kSmallWidth * kSmallHeight;
    ASSERT_TRUE(WaitForPictures(2)) << "pictures finished: " << PicturesFinished() << " of 2";
    EXPECT_EQ(PixelCalls::Count(), 4 * pixels) << "pixel calls of two pictures";
    EXPECT_FALSE(HasEnded(cycle, 0)) << "the cycling thread ended";
    uint32_t seed = 0;
    ASSERT_TRUE(RenderSeed(0, seed));

    PaletteTable wanted{};
    const Capture second = DrawnBySeed(seed, FromRECT(gSurfaces.clientRect), true, 2, &wanted);
    ExpectPictureCalls(PixelCalls::Calls(), 2 * pixels, kSecondRamp, second,
                       GetThreadId(gSurfaces.monitors[0].renderThread), gSurfaces.monitors[0].memoryDC,
                       gSurfaces.screenDC);
    const PaletteTable& table = *gSurfaces.palette.table;
    EXPECT_EQ(DescribeRampDifference(table, wanted, kSecondRamp), "") << "ramp 2 of seed " << seed;
    EXPECT_EQ(DescribeRampDifference(table, wanted, kFirstRamp), "") << "ramp 1 of seed " << seed;

    // The palette shows the table as it is now, at some cycling step.
    PALETTEENTRY now[kAnimatedEntries];
    const bool shown = PumpUntil([&] {
        GetPaletteEntries(gSurfaces.palette.palette, kStaticEntries, kAnimatedEntries, now);
        return !MatchingWindows(table, now).empty();
    });
    EXPECT_TRUE(shown) << "the palette shows no cycling step of the table with the rebuilt ramp; entry 20 is "
                       << DescribeEntry(now[0]);
    CloseHandle(cycle);
}

TEST_F(PaletteSurfaces, DestructionStopsBothThreadsAndPutsTheDisplayBack)
{
    const struct {
        const char* when;
        int width;
        int height;
    } cases[] = {
        {"during the pause", kSmallWidth, kSmallHeight},
        {"while drawing", kLargeWidth, kLargeHeight},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WatchRenderThreads());
        window = CreateSurfaceWindow(c.width, c.height, true);
        ASSERT_NE(window, nullptr) << c.when;
        ASSERT_NE(gSurfaces.palette.cycleThread, nullptr) << c.when << ": palette set-up failed";
        if (c.width == kSmallWidth) {
            ASSERT_TRUE(WaitForPictures()) << c.when << ": the first picture did not end";
        } else {
            PumpFor(100);
        }
        HANDLE render = DuplicateThread(gSurfaces.monitors[0].renderThread);
        HANDLE cycle = DuplicateThread(gSurfaces.palette.cycleThread);
        const HPALETTE palette = gSurfaces.palette.palette;
        ASSERT_NE(render, nullptr) << c.when;
        ASSERT_NE(cycle, nullptr) << c.when;

        const DWORD start = GetTickCount();
        DestroyWindow(window);
        const DWORD took = GetTickCount() - start;
        window = nullptr;

        EXPECT_LT(took, kBoundedWaitMs) << c.when << ": destruction took " << took << " ms";
        EXPECT_TRUE(HasEnded(render, 0)) << c.when << ": the rendering thread still runs";
        EXPECT_TRUE(HasEnded(cycle, 0)) << c.when << ": the cycling thread still runs";
        EXPECT_EQ(PaletteUse(), static_cast<UINT>(SYSPAL_STATIC)) << c.when;
        EXPECT_EQ(DescribeColourDifference(ReadSystemColours(), coloursBefore), "") << c.when << ": not restored";
        EXPECT_FALSE(GdiObjectExists(palette)) << c.when << ": logical palette not deleted";
        CloseHandle(render);
        CloseHandle(cycle);
    }
}

TEST_F(PaletteSurfaces, DestructionBeforeAnyEraseOrPaintOnlySetsStaticUse)
{
    SetPaletteUse(SYSPAL_NOSTATIC);
    const SystemColours colours = ReadSystemColours();

    window = CreateSurfaceWindow(kSmallWidth, kSmallHeight, false);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(gSurfaces.paletteMode);
    const HDC memoryDC = gSurfaces.monitors[0].memoryDC;
    DestroyWindow(window);
    window = nullptr;

    EXPECT_EQ(PaletteUse(), static_cast<UINT>(SYSPAL_STATIC)) << "RestorePalette did not run";
    EXPECT_EQ(DescribeColourDifference(ReadSystemColours(), colours), "") << "changed before any drawing";
    EXPECT_FALSE(GdiObjectExists(memoryDC)) << "memory DC not deleted";
    std::set<DWORD> fresh;
    for (DWORD id : ProcessThreadIds()) {
        if (!threadsBefore.count(id)) fresh.insert(id);
    }
    EXPECT_TRUE(fresh.empty()) << fresh.size() << " threads appeared";
}

}  // namespace
