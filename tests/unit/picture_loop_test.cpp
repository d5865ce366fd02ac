#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "common/thread_random.h"
#include "field/picture_loop.h"
#include "field/spiral_scan.h"
#include "random_support.h"

namespace {

// A drawing area in memory that records what the loop does to it.
struct MemoryTarget {
    Rect area;
    std::vector<uint32_t> pixels;
    std::vector<int> hits;
    std::vector<std::pair<int32_t, int32_t>> order;
    std::vector<uint32_t> waits;
    int allowedWaits = 1 << 30;  // the wait after which a stop is reported
    uint32_t tick = 0;
    std::atomic<bool> stop{false};
    long stopAfterPixels = -1;

    explicit MemoryTarget(Rect a)
        : area(a), pixels(RectWidth(a) * RectHeight(a)), hits(pixels.size())
    {
    }

    PicturePlatform Seam()
    {
        return PicturePlatform{this, PixelSink{this, &SetPixel}, &Wait, &Tick, &stop};
    }

    static void SetPixel(void* context, int32_t x, int32_t y, uint32_t colour)
    {
        auto* t = static_cast<MemoryTarget*>(context);
        ASSERT_TRUE(RectContains(t->area, x, y)) << "(" << x << ", " << y << ")";
        const size_t i = (y - t->area.top) * RectWidth(t->area) + (x - t->area.left);
        t->pixels[i] = colour;
        ++t->hits[i];
        t->order.emplace_back(x, y);
        if (t->stopAfterPixels >= 0 && static_cast<long>(t->order.size()) == t->stopAfterPixels) t->stop = true;
    }
    static bool Wait(void* context, uint32_t ms)
    {
        auto* t = static_cast<MemoryTarget*>(context);
        t->waits.push_back(ms);
        return static_cast<int>(t->waits.size()) <= t->allowedWaits && !t->stop;
    }
    static uint32_t Tick(void* context) { return static_cast<MemoryTarget*>(context)->tick; }
};

}  // namespace

TEST(ColourMapping, PaletteLevels)
{
    const struct {
        double potential;
        int32_t ramp;
        uint32_t entry;
    } cases[] = {
        {0.0, 0, 20}, {0.0, 2, 22}, {0.999, 0, 20 + 3 * 63}, {1.0, 1, 21}, {-0.01, 0, 20},
        {-0.3, 0, 20 + 3 * 45}, {0.5, 1, 20 + 3 * 32 + 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PaletteColour(c.potential, c.ramp), 0x01000000u | c.entry) << "P = " << c.potential;
        EXPECT_EQ(PaletteColourEntry(PaletteColour(c.potential, c.ramp)), c.entry) << "P = " << c.potential;
    }
    // PALETTEINDEX's layout: the flag in the top byte, the entry in the low word.
    static_assert(PaletteIndexColour(211) == 0x010000D3u && PaletteColourEntry(0x010000D3u) == 211);
}

TEST(ColourMapping, TrueColourTriangleWave)
{
    const struct {
        double potential;
        int32_t v;
    } cases[] = {{0.5, 255}, {0.25, 128}, {-0.3, 152}, {0.0, 0}, {0.75, 127}, {0.999, 0}, {1.0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(TrueColourLevel(c.potential), c.v) << "P = " << c.potential;
    }
    const int32_t divisors[3] = {1, 2, 8};
    uint32_t colours[kTrueColourLevels];
    MakeTrueColours(divisors, colours);
    EXPECT_EQ(TrueColour(200.0 / 512, colours), 200u | 100u << 8 | 25u << 16);
}

// The table is the whole mapping from level to colour: every level under every
// divisors a picture can draw, against the divisions it stands for.
TEST(ColourMapping, TrueColourTableHoldsEveryLevelDividedByEveryDivisors)
{
    int32_t wrong = 0;
    for (int32_t red = 1; red <= 8; ++red) {
        for (int32_t green = 1; green <= 8; ++green) {
            for (int32_t blue = 1; blue <= 8; ++blue) {
                const int32_t divisors[3] = {red, green, blue};
                uint32_t colours[kTrueColourLevels];
                MakeTrueColours(divisors, colours);
                for (uint32_t v = 0; v < kTrueColourLevels; ++v) {
                    const uint32_t want = v / red | (v / green) << 8 | (v / blue) << 16;
                    if (colours[v] != want && ++wrong <= 5) {
                        ADD_FAILURE() << "divisors " << red << ", " << green << ", " << blue << ", level " << v
                                      << ": got " << std::hex << colours[v] << ", expected " << want;
                    }
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(ColourMapping, NanInfiniteAndHugePotentialsMapToZero)
{
    const double zeroes[] = {
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), 1e300, -1e300, std::numeric_limits<double>::max(),
        9223372036854775808.0 / 64,  // exactly 2^63 once scaled
    };
    for (double p : zeroes) {
        EXPECT_EQ(TruncatedPotential(p, 64.0), 0) << "P = " << p;
        EXPECT_EQ(PaletteColour(p, 1), 0x01000000u | 21) << "P = " << p;
        EXPECT_EQ(TrueColourLevel(p), 0) << "P = " << p;
    }
    // The largest values that still fit are converted, not zeroed.
    EXPECT_EQ(TruncatedPotential(-9223372036854775808.0 / 64, 64.0), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(TruncatedPotential(1e15, 64.0), int64_t{64000000000000000});
}

TEST(SpiralScan, FirstPixelsOfA640By480Area)
{
    const Rect area{0, 0, 640, 480};
    EXPECT_EQ(SpiralRings(area), 320);
    std::vector<std::pair<int32_t, int32_t>> seen;
    SpiralScan(area, Point{320, 240}, [&](int32_t x, int32_t y) {
        seen.emplace_back(x, y);
        return seen.size() < 7;
    });
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {320, 240}, {321, 240}, {321, 241}, {320, 241}, {319, 241}, {319, 240}, {319, 239},
    };
    EXPECT_EQ(seen, expected);
}

TEST(SpiralScan, CoversEveryPixelOnceAndVisitsNothingOutside)
{
    const Rect areas[] = {
        {0, 0, 20, 10}, {0, 0, 1, 1}, {0, 0, 2, 2}, {0, 0, 1, 7}, {0, 0, 7, 1}, {0, 0, 10, 10},
        {0, 0, 10, 20}, {0, 0, 11, 10}, {0, 0, 9, 8}, {0, 0, 33, 17}, {0, 0, 17, 33}, {0, 0, 3, 2},
        {5, -7, 26, 6}, {-10, -10, -3, 4}, {0, 0, 152, 112}, {0, 0, 480, 640},
    };
    for (const Rect& area : areas) {
        const int32_t w = RectWidth(area), h = RectHeight(area);
        std::vector<int> hits(w * h);
        bool outside = false;
        SpiralScan(area, SpiralCentre(area), [&](int32_t x, int32_t y) {
            if (!RectContains(area, x, y)) {
                outside = true;
            } else {
                ++hits[(y - area.top) * w + (x - area.left)];
            }
            return true;
        });
        EXPECT_FALSE(outside) << w << "x" << h;
        int wrong = 0;
        for (int n : hits) wrong += n != 1;
        EXPECT_EQ(wrong, 0) << w << "x" << h << " at (" << area.left << ", " << area.top << ")";
    }
}

TEST(SpiralScan, RingsAreOnlyAddedWhereTheTopRowWouldBeMissed)
{
    // Landscape areas keep max(w, h) / 2 rings; square and upright ones get one more.
    EXPECT_EQ(SpiralRings(Rect{0, 0, 20, 10}), 10);
    EXPECT_EQ(SpiralRings(Rect{0, 0, 1920, 1080}), 960);
    EXPECT_EQ(SpiralRings(Rect{0, 0, 10, 10}), 6);
    EXPECT_EQ(SpiralRings(Rect{0, 0, 11, 10}), 6);
    EXPECT_EQ(SpiralRings(Rect{0, 0, 10, 20}), 11);
    EXPECT_EQ(SpiralRings(Rect{0, 0, 1, 1}), 1);
}

TEST(PictureLoop, DrawsEachPixelOncePerPictureInSpiralOrder)
{
    MemoryTarget target(Rect{0, 0, 20, 10});
    PictureSettings settings{target.area, false, nullptr};
    PictureLoopState loop;
    ThreadRandom::seed(5);
    ASSERT_TRUE(PaintPicture(loop, settings, target.Seam()));
    for (int n : target.hits) ASSERT_EQ(n, 1);
    ASSERT_EQ(target.order.size(), 200u);
    EXPECT_EQ(target.order[0], std::make_pair(10, 5));
    EXPECT_EQ(target.order[1], std::make_pair(11, 5));
}

TEST(PictureLoop, RampsCycleOneTwoZeroAndDrawsArePerPictureCounts)
{
    PaletteTable table{};
    for (bool palette : {true, false}) {
        MemoryTarget target(Rect{0, 0, 8, 6});
        PictureSettings settings{target.area, palette, &table};
        PictureLoopState loop;
        const uint32_t seed = 2024;
        ThreadRandom::seed(seed);
        uint32_t before = seed;
        for (int32_t expectedRamp : {1, 2, 0, 1}) {
            ASSERT_TRUE(PaintPicture(loop, settings, target.Seam()));
            const uint32_t pause = PickPauseMs();
            EXPECT_GE(pause, 10000u);
            EXPECT_LE(pause, 19999u);
            EXPECT_EQ(loop.rampIndex, expectedRamp);
            const int64_t perPicture = (palette ? 93 : 3) + 1 + 4 * loop.set.count + 1;
            EXPECT_EQ(DrawsBetween(before, ThreadRandom::state()), perPicture) << (palette ? "palette" : "true colour");
            before = ThreadRandom::state();
            if (palette) {
                for (uint32_t colour : target.pixels) {
                    EXPECT_EQ(((colour & 0xFFFF) - 20) % 3, static_cast<uint32_t>(expectedRamp));
                    EXPECT_EQ(colour >> 24, 1u);
                }
            } else {
                // Each picture's pixels are its own divisors' colours.
                for (int32_t y = 0; y < 6; ++y) {
                    for (int32_t x = 0; x < 8; ++x) {
                        const uint32_t v = static_cast<uint32_t>(TrueColourLevel(EvaluatePotential(loop.set, x, y)));
                        const int32_t* d = loop.divisors;
                        EXPECT_EQ(target.pixels[y * 8 + x], v / d[0] | (v / d[1]) << 8 | (v / d[2]) << 16)
                            << "(" << x << ", " << y << "), divisors " << d[0] << ", " << d[1] << ", " << d[2];
                    }
                }
            }
        }
    }
}

TEST(PictureLoop, SeedsWithTheTickAfterTheStartDelayAndPausesBetweenPictures)
{
    MemoryTarget target(Rect{0, 0, 6, 4});
    target.tick = 777;
    target.allowedWaits = 3;  // start delay, two pauses; the third pause reports a stop
    RunPictureLoop(PictureSettings{target.area, false, nullptr}, target.Seam());
    ASSERT_EQ(target.waits.size(), 4u);
    EXPECT_EQ(target.waits[0], kStartDelayMs);

    // The same pictures drawn by hand from the same seed give the same pauses.
    ThreadRandom::seed(777);
    MemoryTarget replay(target.area);
    PictureLoopState loop;
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(PaintPicture(loop, PictureSettings{replay.area, false, nullptr}, replay.Seam()));
        EXPECT_EQ(target.waits[i], PickPauseMs()) << "pause " << i;
    }
    EXPECT_EQ(replay.pixels, target.pixels);
    EXPECT_EQ(target.order.size(), 3u * 24u);
}

TEST(PictureLoop, AStopEndsItBetweenPixelsAndDuringThePause)
{
    // Between pixels: nothing more is drawn once the request is seen.
    MemoryTarget drawing(Rect{0, 0, 40, 30});
    drawing.stopAfterPixels = 100;
    RunPictureLoop(PictureSettings{drawing.area, false, nullptr}, drawing.Seam());
    EXPECT_EQ(drawing.order.size(), 100u);
    EXPECT_EQ(drawing.waits.size(), 1u);  // the start delay only

    // In the pause: the loop returns from the wait without another picture.
    MemoryTarget pausing(Rect{0, 0, 4, 4});
    pausing.allowedWaits = 1;
    RunPictureLoop(PictureSettings{pausing.area, false, nullptr}, pausing.Seam());
    EXPECT_EQ(pausing.order.size(), 16u);
    EXPECT_EQ(pausing.waits.size(), 2u);

    // Before the first picture.
    MemoryTarget early(Rect{0, 0, 4, 4});
    early.allowedWaits = 0;
    RunPictureLoop(PictureSettings{early.area, false, nullptr}, early.Seam());
    EXPECT_TRUE(early.order.empty());
}

TEST(PictureLoop, PaintedByTheCallerTakesTheLoopsDrawsAndLeavesThePaintingToIt)
{
    // Palette mode too, so that the ramps' draws are in the run.
    for (const bool paletteMode : {false, true}) {
        PaletteTable loopTable{};
        MemoryTarget painted(Rect{0, 0, 9, 7});
        painted.tick = 4321;
        painted.allowedWaits = 3;
        RunPictureLoop(PictureSettings{painted.area, paletteMode, &loopTable}, painted.Seam());
        const uint32_t after = ThreadRandom::state();

        struct Kept {
            bool paletteMode;
            int pictures = 0;
            std::vector<uint32_t> colours = std::vector<uint32_t>(9 * 7);
        } kept{paletteMode};
        auto paint = [](void* context, const PictureLoopState& loop) {
            auto& k = *static_cast<Kept*>(context);
            ++k.pictures;
            for (int32_t y = 0; y < 7; ++y) {
                for (int32_t x = 0; x < 9; ++x) k.colours[y * 9 + x] = PictureColour(loop, k.paletteMode, x, y);
            }
            return true;
        };
        PaletteTable handedTable{};
        MemoryTarget handed(painted.area);
        handed.tick = 4321;
        handed.allowedWaits = 3;
        RunPictureLoopPaintedBy(PictureSettings{handed.area, paletteMode, &handedTable}, handed.Seam(), paint, &kept);
        EXPECT_EQ(kept.pictures, 3);
        EXPECT_EQ(handed.waits, painted.waits) << "the pauses";
        EXPECT_EQ(ThreadRandom::state(), after) << "the generator after the run";
        EXPECT_TRUE(handed.order.empty()) << "setPixel was called";
        EXPECT_EQ(kept.colours, painted.pixels) << "the last picture";
        EXPECT_EQ(std::memcmp(&handedTable, &loopTable, sizeof loopTable), 0) << "the ramps";
    }
}
