#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "field/drawing_areas.h"

namespace {

struct Monitor {
    Rect bounds;
    bool primary;
};

struct AreasCase {
    const char* name;
    Rect client;
    Point origin;
    std::vector<Monitor> monitors;
    std::vector<Rect> areas;
};

}  // namespace

std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

namespace {

// Each case's monitors listed in order, and the areas the list ends with.
template <size_t N>
void ExpectAreas(const AreasCase (&cases)[N])
{
    for (const AreasCase& c : cases) {
        AreaList list = StartAreaList(c.client, c.origin);
        for (const Monitor& m : c.monitors) EXPECT_TRUE(AddMonitorArea(list, m.bounds, m.primary)) << c.name;
        const int32_t count = FinishAreaList(list);
        EXPECT_EQ(std::vector<Rect>(list.areas, list.areas + count), c.areas) << c.name;
    }
}

}  // namespace

TEST(DrawingAreas, TheWindowsPartsOnEachMonitorThePrimarysFirst)
{
    const AreasCase cases[] = {
        {"one monitor", {0, 0, 1024, 768}, {0, 0}, {{{0, 0, 1024, 768}, true}}, {{0, 0, 1024, 768}}},
        {"two side by side",
         {0, 0, 1824, 768},
         {0, 0},
         {{{0, 0, 1024, 768}, true}, {{1024, 0, 1824, 600}, false}},
         {{0, 0, 1024, 768}, {1024, 0, 1824, 600}}},
        {"the primary listed second swaps with the first",
         {0, 0, 1824, 768},
         {0, 0},
         {{{1024, 0, 1824, 600}, false}, {{0, 0, 1024, 768}, true}},
         {{0, 0, 1024, 768}, {1024, 0, 1824, 600}}},
        {"a swap moves the first part last, the order of the rest kept",
         {0, 0, 300, 100},
         {0, 0},
         {{{0, 0, 100, 100}, false}, {{100, 0, 200, 100}, false}, {{200, 0, 300, 100}, true}},
         {{200, 0, 300, 100}, {100, 0, 200, 100}, {0, 0, 100, 100}}},
        {"a monitor left of the primary, in client coordinates",
         {0, 0, 1824, 768},
         {-800, 0},
         {{{0, 0, 1024, 768}, true}, {{-800, 0, 0, 600}, false}},
         {{800, 0, 1824, 768}, {0, 0, 800, 600}}},
        {"a window inside one monitor is one area of its own size",
         {0, 0, 300, 200},
         {1100, 50},
         {{{0, 0, 1024, 768}, true}, {{1024, 0, 1824, 600}, false}},
         {{0, 0, 300, 200}}},
        {"a window across two monitors is clipped to each",
         {0, 0, 400, 200},
         {900, 500},
         {{{0, 0, 1024, 768}, true}, {{1024, 0, 1824, 600}, false}},
         {{0, 0, 124, 200}, {124, 0, 400, 100}}},
        {"no monitor listed: the whole client area", {0, 0, 640, 480}, {0, 0}, {}, {{0, 0, 640, 480}}},
        {"no monitor reached: the whole client area",
         {0, 0, 640, 480},
         {5000, 5000},
         {{{0, 0, 1024, 768}, true}},
         {{0, 0, 640, 480}}},
    };
    ExpectAreas(cases);
}

TEST(DrawingAreas, EveryPixelBelongsToOnePictureWhenMonitorsOverlap)
{
    const Rect full{0, 0, 1280, 720}, left{0, 0, 640, 720}, right{640, 0, 1280, 720};
    const AreasCase cases[] = {
        {"a full-screen primary over two halves", full, {0, 0},
         {{left, false}, {right, false}, {full, true}}, {full}},
        {"two halves, then a full-screen monitor they cover", full, {0, 0},
         {{left, true}, {right, false}, {full, false}}, {left, right}},
        {"identical clones are one area", {0, 0, 1024, 768}, {0, 0},
         {{{0, 0, 1024, 768}, true}, {{0, 0, 1024, 768}, false}, {{0, 0, 1024, 768}, false}}, {{0, 0, 1024, 768}}},
        {"the primary a clone of a part listed second: that part goes first", {0, 0, 1824, 768}, {0, 0},
         {{{0, 0, 1024, 768}, false}, {{1024, 0, 1824, 600}, false}, {{1024, 0, 1824, 600}, true}},
         {{1024, 0, 1824, 600}, {0, 0, 1024, 768}}},
        {"the primary a clone of the first part: nothing moves", {0, 0, 1824, 768}, {0, 0},
         {{{0, 0, 1024, 768}, false}, {{1024, 0, 1824, 600}, false}, {{0, 0, 1024, 768}, true}},
         {{0, 0, 1024, 768}, {1024, 0, 1824, 600}}},
        {"a monitor inside the primary", {0, 0, 1920, 1080}, {0, 0},
         {{{0, 0, 1920, 1080}, true}, {{100, 100, 900, 700}, false}}, {{0, 0, 1920, 1080}}},
        {"a monitor around the primary keeps its largest free part", {0, 0, 1000, 600}, {0, 0},
         {{{0, 0, 1000, 600}, false}, {{0, 0, 400, 300}, true}}, {{0, 0, 400, 300}, {400, 0, 1000, 600}}},
        {"monitors overlapping at a side are clipped where the earlier ends", {0, 0, 1700, 768}, {0, 0},
         {{{0, 0, 1024, 768}, true}, {{900, 0, 1700, 600}, false}}, {{0, 0, 1024, 768}, {1024, 0, 1700, 600}}},
        {"clipped by each earlier area in turn: below the first, then left of the second", {0, 0, 1200, 800},
         {0, 0},
         {{{0, 0, 600, 400}, true}, {{600, 400, 1200, 800}, false}, {{0, 0, 1200, 800}, false}},
         {{0, 0, 600, 400}, {600, 400, 1200, 800}, {0, 400, 600, 800}}},
        {"of equal strips the first of above, below, left, right", {0, 0, 300, 300}, {0, 0},
         {{{100, 100, 200, 200}, true}, {{0, 0, 300, 300}, false}}, {{100, 100, 200, 200}, {0, 0, 300, 100}}},
        {"a strip left of the area, the largest", {0, 0, 1000, 600}, {0, 0},
         {{{700, 100, 1000, 500}, true}, {{0, 0, 1000, 600}, false}}, {{700, 100, 1000, 500}, {0, 0, 700, 600}}},
        {"a monitor around the primary: the bottom strip, larger than the top", {0, 0, 300, 400}, {0, 0},
         {{{0, 0, 300, 400}, false}, {{0, 100, 300, 200}, true}}, {{0, 100, 300, 200}, {0, 200, 300, 400}}},
    };
    ExpectAreas(cases);
}

TEST(DrawingAreas, AnyLayoutGivesDisjointAreasThePrimaryWhole)
{
    uint32_t state = 1;
    const auto below = [&state](int32_t n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int32_t>((state >> 16) % static_cast<uint32_t>(n));
    };
    const Rect client{0, 0, 400, 300};
    for (int layout = 0; layout < 500; ++layout) {
        const int32_t monitors = 1 + below(kMaxMonitors);
        const int32_t primary = below(monitors);
        AreaList list = StartAreaList(client, Point{0, 0});
        Rect primaryPart{};
        for (int32_t m = 0; m < monitors; ++m) {
            const int32_t left = 50 * below(8), top = 50 * below(6);
            const Rect bounds{left, top, left + 50 * (1 + below(8)), top + 50 * (1 + below(6))};
            AddMonitorArea(list, bounds, m == primary);
            if (m == primary) primaryPart = Rect{bounds.left, bounds.top, std::min(bounds.right, client.right),
                                                 std::min(bounds.bottom, client.bottom)};
        }
        const int32_t count = FinishAreaList(list);
        EXPECT_EQ(list.areas[0], primaryPart) << "layout " << layout;
        for (int32_t i = 0; i < count; ++i) {
            const Rect& a = list.areas[i];
            EXPECT_TRUE(a.left < a.right && a.top < a.bottom) << "layout " << layout << " area " << i;
            for (int32_t j = 0; j < i; ++j) {
                const Rect& b = list.areas[j];
                EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                    << "layout " << layout << ": areas " << j << " " << b << " and " << i << " " << a << " overlap";
            }
        }
    }
}

TEST(DrawingAreas, MonitorsBeyondTheLimitStayBlack)
{
    AreaList list = StartAreaList(Rect{0, 0, 100 * (kMaxMonitors + 1), 100}, Point{0, 0});
    for (int32_t i = 0; i < kMaxMonitors; ++i) {
        EXPECT_TRUE(AddMonitorArea(list, Rect{100 * i, 0, 100 * i + 100, 100}, i == 0));
    }
    EXPECT_FALSE(AddMonitorArea(list, Rect{100 * kMaxMonitors, 0, 100 * kMaxMonitors + 100, 100}, false));
    EXPECT_EQ(FinishAreaList(list), kMaxMonitors);
}

TEST(DrawingAreas, PaletteModeDrawsThePrimaryAlone)
{
    struct CountCase {
        int32_t listed;
        bool paletteMode;
        int32_t drawn;
    };
    const CountCase cases[] = {
        {0, false, 1}, {0, true, 1},  // no monitor listed: the whole client area is the one area
        {1, false, 1}, {1, true, 1},  {3, false, 3},
        {3, true, 1},  {kMaxMonitors, false, kMaxMonitors}, {kMaxMonitors, true, 1},
    };
    for (const CountCase& c : cases) {
        AreaList list = StartAreaList(Rect{0, 0, 100 * kMaxMonitors, 100}, Point{0, 0});
        for (int32_t i = 0; i < c.listed; ++i) AddMonitorArea(list, Rect{100 * i, 0, 100 * i + 100, 100}, i == 0);
        FinishAreaList(list);
        EXPECT_EQ(DrawnAreaCount(list, c.paletteMode), c.drawn)
            << c.listed << " listed, palette mode " << c.paletteMode;
    }
}

TEST(DrawingAreas, EachAreasSeedLiesTheStepOnFromTheLast)
{
    EXPECT_EQ(MonitorSeed(1000, 0), 1000u);
    EXPECT_EQ(MonitorSeed(1000, 1), 1000u + 0x9E3779B9u);
    EXPECT_EQ(MonitorSeed(0xFFFFFFFFu, 2), 0xFFFFFFFFu + 2u * 0x9E3779B9u);  // wraps
}
