#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "field/changed_runs.h"
#include "field/spiral_scan.h"

namespace {

int64_t Covered(const ChangedRuns& changed)
{
    int64_t covered = 0;
    for (int32_t i = 0; i < changed.count; ++i) {
        covered += int64_t{RectWidth(changed.runs[i])} * RectHeight(changed.runs[i]);
    }
    return covered;
}

bool InSomeRun(const ChangedRuns& changed, int32_t x, int32_t y)
{
    for (int32_t i = 0; i < changed.count; ++i) {
        if (RectContains(changed.runs[i], x, y)) return true;
    }
    return false;
}

}  // namespace

// A picture's spiral shown in frames of the given size: every pixel it set lies in
// a run shown with its frame, and once the rings are large the runs hold nothing else.
TEST(ChangedRuns, CoverEveryPixelOfTheSpiralAndOnlyThoseOnceRingsAreLarge)
{
    const struct {
        Rect area;
        int32_t frame;  // pixels set between shows
    } cases[] = {{{0, 0, 200, 120}, 3000}, {{0, 0, 64, 300}, 700}, {{0, 0, 1, 1}, 1}, {{0, 0, 97, 3}, 50}};
    for (const auto& c : cases) {
        SpiralCursor spiral = StartSpiral(c.area, SpiralCentre(c.area));
        ChangedRuns changed{};
        ClearChangedRuns(changed);
        std::set<std::pair<int32_t, int32_t>> set;
        int32_t frames = 0;
        bool lastMerged = false;  // the last frame that set pixels
        Point p;
        bool more = true;
        while (more) {
            more = false;
            while (static_cast<int32_t>(set.size()) < c.frame && NextSpiralPixel(spiral, p)) {
                set.insert({p.x, p.y});
                NoteChangedPixel(changed, p.x, p.y);
                more = true;
            }
            for (const auto& [x, y] : set) {
                ASSERT_TRUE(InSomeRun(changed, x, y))
                    << "frame " << frames << ": pixel (" << x << ", " << y << ") set and not shown";
            }
            if (!changed.merged) {
                EXPECT_EQ(Covered(changed), static_cast<int64_t>(set.size()))
                    << "frame " << frames << ": runs cover " << Covered(changed) << " pixels for " << set.size()
                    << " set";
            }
            if (!set.empty()) lastMerged = changed.merged;
            ClearChangedRuns(changed);
            set.clear();
            ++frames;
        }
        // Frames of the tiny first rings may merge; those of the outer rings must not.
        EXPECT_FALSE(lastMerged) << "area " << RectWidth(c.area) << " x " << RectHeight(c.area)
                                 << ": the last frame merged";
    }
}

// Pixels that continue no run fill the list; the next one merges everything
// into one bounding box, which then grows with every later pixel.
TEST(ChangedRuns, AFullListBecomesTheBoundingBoxOfAllChanges)
{
    ChangedRuns changed{};
    ClearChangedRuns(changed);
    for (int32_t i = 0; i < kMaxChangedRuns; ++i) NoteChangedPixel(changed, 10 + 2 * i, 5 + (i % 3) * 2);
    ASSERT_EQ(changed.count, kMaxChangedRuns);
    ASSERT_FALSE(changed.merged);
    NoteChangedPixel(changed, 3, 40);
    ASSERT_EQ(changed.count, 1);
    EXPECT_TRUE(changed.merged);
    EXPECT_EQ(changed.runs[0], (Rect{3, 5, 10 + 2 * (kMaxChangedRuns - 1) + 1, 41}));
    NoteChangedPixel(changed, 500, 0);
    EXPECT_EQ(changed.runs[0], (Rect{3, 0, 501, 41}));
    ClearChangedRuns(changed);
    NoteChangedPixel(changed, 7, 7);
    EXPECT_FALSE(changed.merged);
    EXPECT_EQ(changed.runs[0], (Rect{7, 7, 8, 8}));
}

// A run grows at either end along its row or column; any other neighbour starts a new run.
TEST(ChangedRuns, RunsGrowAlongOneRowOrColumnAtEitherEnd)
{
    const struct {
        const char* what;
        Point pixels[4];
        int32_t runs;
        Rect last;
    } cases[] = {
        {"row rightward", {{5, 5}, {6, 5}, {7, 5}, {8, 5}}, 1, {5, 5, 9, 6}},
        {"row leftward", {{5, 5}, {4, 5}, {3, 5}, {2, 5}}, 1, {2, 5, 6, 6}},
        {"column downward", {{5, 5}, {5, 6}, {5, 7}, {5, 8}}, 1, {5, 5, 6, 9}},
        {"column upward", {{5, 5}, {5, 4}, {5, 3}, {5, 2}}, 1, {5, 2, 6, 6}},
        {"a row, then a turn down", {{5, 5}, {6, 5}, {7, 5}, {7, 6}}, 2, {7, 6, 8, 7}},
        {"diagonal", {{5, 5}, {6, 6}, {7, 7}, {8, 8}}, 4, {8, 8, 9, 9}},
        {"a gap in the row", {{5, 5}, {6, 5}, {8, 5}, {9, 5}}, 2, {8, 5, 10, 6}},
    };
    for (const auto& c : cases) {
        ChangedRuns changed{};
        ClearChangedRuns(changed);
        for (const Point& p : c.pixels) NoteChangedPixel(changed, p.x, p.y);
        EXPECT_EQ(changed.count, c.runs) << c.what;
        EXPECT_EQ(changed.runs[changed.count - 1], c.last) << c.what;
    }
}
