#include <gtest/gtest.h>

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
    for (const AreasCase& c : cases) {
        AreaList list = StartAreaList(c.client, c.origin);
        for (const Monitor& m : c.monitors) EXPECT_TRUE(AddMonitorArea(list, m.bounds, m.primary)) << c.name;
        const int32_t count = FinishAreaList(list);
        EXPECT_EQ(std::vector<Rect>(list.areas, list.areas + count), c.areas) << c.name;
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
