#pragma once
// The drawing areas of a saver window: its parts on each monitor, each with a
// picture loop of its own, and the seed each loop starts from. Every front-end
// lists its monitors its own way and hands them here one by one.
#include <cstdint>

#include "common/geometry.h"

constexpr int32_t kMaxMonitors = 16;  // monitors beyond this many stay black
// A window of its own, and fenwarth-render's picture when no size is asked
// for: pixels (logical ones where the desktop scales).
constexpr int32_t kDefaultAreaWidth = 640;
constexpr int32_t kDefaultAreaHeight = 480;
// Added to the first area's seed once per area after it, so that the seeds of
// neighbouring monitors lie far apart in the generator's sequence (seeds one
// apart give nearly the same first values). The first area seeds as a lone monitor.
constexpr uint32_t kMonitorSeedStep = 0x9E3779B9;

constexpr uint32_t MonitorSeed(uint32_t firstSeed, int32_t index)
{
    return firstSeed + static_cast<uint32_t>(index) * kMonitorSeedStep;
}

struct AreaList {
    Rect client;    // the window's client area, in its own coordinates
    Point origin;   // the client area's top left on the screen
    Rect areas[kMaxMonitors];  // in client coordinates, each non-empty and inside the client area
    int32_t count;
};

AreaList StartAreaList(const Rect& client, Point origin);
// Adds the window's part on a monitor (in screen coordinates); nothing when the
// window does not reach it. The primary's part goes first: it swaps places with
// the part listed first so far. False once kMaxMonitors parts are listed, when
// the caller should stop listing.
bool AddMonitorArea(AreaList& list, const Rect& monitor, bool primary);
// The number of areas; when no monitor was listed, the whole client area is the
// one area. Every pixel belongs to one area at most: in list order, a part
// that overlaps an area before it keeps the largest of its strips above, below,
// left of and right of that area (the first of equal ones), one such area at a
// time, and a part with nothing left is dropped. So side-by-side monitors keep
// their parts, and a monitor inside an earlier one, or mirroring it, gets no
// area: a clone of the primary leaves the first area, and seed, to the primary.
int32_t FinishAreaList(AreaList& list);
// How many of the listed areas draw a picture: in palette mode the primary alone,
// since the one hardware palette belongs to its picture and its cycling; the
// others are kept black.
int32_t DrawnAreaCount(const AreaList& list, bool paletteMode);
