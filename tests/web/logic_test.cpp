// The page's C++ without the browser: its pictures against the core's paced
// loop, the rectangles it reports changed, the rows recoloured through the
// shown palette, and the sizes and rows it refuses.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <cstring>
#include <string>
#include <vector>

#include "field/changed_runs.h"
#include "field/paced_picture.h"
#include "field/web/pictures.h"
#include "palette/web/palette.h"

namespace {

constexpr uint8_t kOpaque = 255;

// The area as the page should hold it, drawn by the core's paced loop alone:
// RGBA bytes, or one entry a pixel in palette mode.
struct ModelArea {
    int32_t width;
    bool paletteMode;
    std::vector<uint8_t> pixels;
    PaletteTable table{};
    PacedPicture run{};

    ModelArea(int32_t w, int32_t h, uint32_t seed, bool palette, uint64_t pace = kPacePixelsPerSecond)
        : width(w), paletteMode(palette), pixels(static_cast<size_t>(w) * h * (palette ? 1 : kRgbaBytes), 0)
    {
        for (size_t i = 3; !palette && i < pixels.size(); i += kRgbaBytes) pixels[i] = kOpaque;
        StartPacedPicture(run, PictureSettings{Rect{0, 0, w, h}, palette, &table}, seed, pace);
    }
    static void SetPixel(void* c, int32_t x, int32_t y, uint32_t colour)
    {
        auto& m = *static_cast<ModelArea*>(c);
        const size_t at = static_cast<size_t>(y) * m.width + x;
        if (m.paletteMode) {
            ASSERT_EQ(colour & ~0xFFu, kPaletteIndexFlag);
            m.pixels[at] = static_cast<uint8_t>(colour);
        } else {
            const uint8_t rgba[] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                                    static_cast<uint8_t>(colour >> 16), kOpaque};
            std::memcpy(&m.pixels[at * kRgbaBytes], rgba, kRgbaBytes);
        }
    }
    // Draws on to the end of the next picture; the pause it then waits.
    uint32_t FinishPicture()
    {
        uint32_t wait = 0;
        while ((wait = AdvancePacedPicture(run, 7, PixelSink{this, &SetPixel})) == 0) {
        }
        return wait;
    }
};

std::vector<uint8_t> PagePixels(size_t bytes) { return std::vector<uint8_t>(FenwarthPixels(), FenwarthPixels() + bytes); }

uint32_t FinishPagePicture()
{
    uint32_t wait = 0;
    while ((wait = FenwarthAdvance(7)) == 0) {
    }
    return wait;
}

struct Changed {
    int32_t left, top, width, height;
    bool Holds(int32_t x, int32_t y) const { return x >= left && x < left + width && y >= top && y < top + height; }
};

std::vector<Changed> ChangedRects()
{
    const int32_t count = FenwarthChangedCount();
    std::vector<Changed> rects(static_cast<size_t>(count));
    if (count > 0) std::memcpy(rects.data(), FenwarthChangedRects(), sizeof(Changed) * rects.size());
    return rects;
}

}  // namespace

TEST(PagePictures, DrawWhatThePacedLoopDrawsInBothModes)
{
    for (const bool paletteMode : {false, true}) {
        const char* mode = paletteMode ? "palette" : "true colour";
        const int32_t width = 37;
        const int32_t height = 23;
        const uint32_t seed = 4242;
        const size_t bytes = static_cast<size_t>(width) * height * (paletteMode ? 1 : kRgbaBytes);
        ModelArea model(width, height, seed, paletteMode);
        ASSERT_TRUE(FenwarthStartPictures(width, height, seed, paletteMode, kPacePixelsPerSecond)) << mode;
        EXPECT_EQ(PagePixels(bytes), model.pixels) << mode << ": not black at the start";
        for (int picture = 1; picture <= 2; ++picture) {
            const uint32_t pause = model.FinishPicture();
            EXPECT_EQ(FinishPagePicture(), pause) << mode << ", picture " << picture;
            EXPECT_EQ(PagePixels(bytes), model.pixels) << mode << ", picture " << picture;
            AdvancePacedPicture(model.run, pause, PixelSink{&model, &ModelArea::SetPixel});
            FenwarthAdvance(pause);
        }
        // The page's palette is the one its pictures built their ramps in.
        EXPECT_EQ(std::memcmp(&PageTable(), &model.table, sizeof model.table), 0) << mode;
    }
}

TEST(PagePictures, DrawAtTheirPaceTakenWithinItsBounds)
{
    const struct {
        double asked;
        uint64_t drawn;  // the pace the page must draw at
    } cases[] = {
        {1, 1}, {1000, 1000}, {kPacePixelsPerSecond, kPacePixelsPerSecond},
        {static_cast<double>(kMaxPacePixelsPerSecond), kMaxPacePixelsPerSecond},
        {0, kMinPacePixelsPerSecond}, {-5, kMinPacePixelsPerSecond}, {0.5, kMinPacePixelsPerSecond},
        {std::nan(""), kMinPacePixelsPerSecond}, {1e30, kMaxPacePixelsPerSecond},
        {std::numeric_limits<double>::infinity(), kMaxPacePixelsPerSecond},
    };
    const int32_t width = 40;
    const int32_t height = 30;
    const size_t bytes = static_cast<size_t>(width) * height * kRgbaBytes;
    for (const auto& c : cases) {
        ModelArea model(width, height, 99, false, c.drawn);
        ASSERT_TRUE(FenwarthStartPictures(width, height, 99, false, c.asked)) << c.asked;
        // 3 s in slices of 50 ms: 3 pixels at the least pace, the whole picture at a fast one.
        for (int slice = 0; slice < 60; ++slice) {
            const uint32_t wait = AdvancePacedPicture(model.run, 50, PixelSink{&model, &ModelArea::SetPixel});
            ASSERT_EQ(FenwarthAdvance(50), wait) << "pace " << c.asked << ", slice " << slice;
            ASSERT_EQ(PagePixels(bytes), model.pixels) << "pace " << c.asked << ", slice " << slice;
        }
    }
}

TEST(PagePictures, ChangedRectanglesCoverWhatChangedOnlyOnceUntilTheyMerge)
{
    const struct {
        int32_t width;
        int32_t height;
        uint32_t stepMs;
        bool merges;  // some advance sets more runs than it can report
    } cases[] = {
        {1, 1, 1, false}, {1, 9, 1, false}, {9, 1, 1, false}, {120, 80, 1, false}, {80, 120, 1, false},
        {640, 480, 50, true},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
        ASSERT_TRUE(FenwarthStartPictures(c.width, c.height, 77, false, kPacePixelsPerSecond)) << name;
        const size_t bytes = static_cast<size_t>(c.width) * c.height * kRgbaBytes;
        std::vector<int> covered(static_cast<size_t>(c.width) * c.height, 0);
        bool merged = false;
        uint32_t wait = 0;
        while (wait == 0) {
            const std::vector<uint8_t> before = PagePixels(bytes);
            wait = FenwarthAdvance(c.stepMs);
            const std::vector<uint8_t> after = PagePixels(bytes);
            const std::vector<Changed> rects = ChangedRects();
            ASSERT_LE(rects.size(), static_cast<size_t>(kMaxChangedRuns)) << name;
            // Runs are one row or one column; a box of both is the runs merged.
            for (const Changed& r : rects) merged = merged || (r.width > 1 && r.height > 1);
            for (const Changed& r : rects) {
                ASSERT_TRUE(r.width > 0 && r.height > 0 && r.left >= 0 && r.top >= 0 && r.left + r.width <= c.width &&
                            r.top + r.height <= c.height)
                    << name << ": " << r.left << "," << r.top << " " << r.width << "x" << r.height;
                for (int32_t y = r.top; y < r.top + r.height; ++y) {
                    for (int32_t x = r.left; x < r.left + r.width; ++x) ++covered[static_cast<size_t>(y) * c.width + x];
                }
            }
            for (int32_t y = 0; y < c.height; ++y) {
                for (int32_t x = 0; x < c.width; ++x) {
                    const size_t at = (static_cast<size_t>(y) * c.width + x) * kRgbaBytes;
                    if (std::memcmp(&before[at], &after[at], kRgbaBytes) == 0) continue;
                    bool inside = false;
                    for (const Changed& r : rects) inside = inside || r.Holds(x, y);
                    ASSERT_TRUE(inside) << name << ": " << x << "," << y << " changed outside every rectangle";
                }
            }
        }
        EXPECT_EQ(merged, c.merges) << name;
        for (size_t i = 0; i < covered.size(); ++i) {
            ASSERT_GE(covered[i], 1) << name << ": pixel " << i << " never reported";
            if (!c.merges) {
                ASSERT_EQ(covered[i], 1) << name << ": pixel " << i << " reported twice";
            }
        }
        FenwarthAdvance(1000);
        EXPECT_EQ(FenwarthChangedCount(), 0) << name << ": the pause changes nothing";
    }
}

TEST(PagePalette, RecoloursRowsThroughThePaletteShownAfterTheSteps)
{
    const int32_t width = 50;
    const int32_t height = 30;
    ModelArea model(width, height, 2026, true);
    model.FinishPicture();
    ASSERT_TRUE(FenwarthStartPictures(width, height, 2026, true, kPacePixelsPerSecond));
    FinishPagePicture();
    const struct {
        uint32_t steps;
        int32_t top;
        int32_t rows;
    } cases[] = {
        {0, 0, 5},  {1, 7, 1}, {63, 0, 30},  // the band grows
        {64, 29, 1}, {0xFFFFFFFF, 10, 20},
    };
    for (const auto& c : cases) {
        PaletteEntry shown[kLogicalEntries];
        ShownPalette(model.table, c.steps, shown);
        const uint8_t* band = FenwarthColourThroughPalette(c.steps, c.top, c.rows);
        ASSERT_NE(band, nullptr) << "steps " << c.steps << " rows " << c.top << "+" << c.rows;
        for (int32_t i = 0; i < width * c.rows; ++i) {
            const PaletteEntry e = shown[model.pixels[static_cast<size_t>(c.top) * width + i]];
            const uint8_t want[] = {e.peRed, e.peGreen, e.peBlue, kOpaque};
            ASSERT_EQ(std::memcmp(band + i * kRgbaBytes, want, kRgbaBytes), 0)
                << "steps " << c.steps << ", pixel " << i << " from row " << c.top;
        }
        // Past the logical palette, the texture row's entries show black.
        const uint8_t* palette = FenwarthShownPalette(c.steps);
        const uint8_t black[] = {0, 0, 0, kOpaque};
        for (int32_t i = kLogicalEntries; i < kDevicePaletteEntries; ++i) {
            ASSERT_EQ(std::memcmp(palette + i * kRgbaBytes, black, kRgbaBytes), 0) << "entry " << i;
        }
    }
}

TEST(PagePictures, RefusesBadSizesAndRowsAndKeepsNothing)
{
    const struct {
        int32_t width;
        int32_t height;
    } sizes[] = {{0, 10}, {10, 0}, {-1, 5}, {5, -1}, {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}};  // the last: no memory
    for (const auto& s : sizes) {
        for (const bool paletteMode : {false, true}) {
            ASSERT_TRUE(FenwarthStartPictures(8, 8, 1, true, kPacePixelsPerSecond));
            EXPECT_FALSE(FenwarthStartPictures(s.width, s.height, 1, paletteMode, kPacePixelsPerSecond)) << s.width << "x" << s.height;
            EXPECT_EQ(FenwarthPixels(), nullptr) << s.width << "x" << s.height;
            EXPECT_EQ(FenwarthAdvance(10), 0u);
            EXPECT_EQ(FenwarthChangedCount(), 0);
            EXPECT_EQ(FenwarthColourThroughPalette(0, 0, 1), nullptr) << "a refused start left the last picture to recolour";
        }
    }

    ASSERT_TRUE(FenwarthStartPictures(8, 6, 1, false, kPacePixelsPerSecond));
    EXPECT_EQ(FenwarthColourThroughPalette(0, 0, 1), nullptr) << "true colour has no entries to recolour";
    ASSERT_TRUE(FenwarthStartPictures(8, 6, 1, true, kPacePixelsPerSecond));
    const struct {
        int32_t top;
        int32_t rows;
    } rows[] = {{-1, 2}, {0, -1}, {0, 7}, {5, 2}, {6, 1}, {7, 0}, {1, INT32_MAX}, {INT32_MAX, 1}};
    for (const auto& r : rows) {
        EXPECT_EQ(FenwarthColourThroughPalette(0, r.top, r.rows), nullptr) << "rows " << r.top << "+" << r.rows;
    }
    EXPECT_NE(FenwarthColourThroughPalette(0, 5, 1), nullptr);
}
