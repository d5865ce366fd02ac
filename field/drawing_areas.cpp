#include "field/drawing_areas.h"

#include <algorithm>

namespace {

// Keeps of `part` the largest of its strips above, below, left of and right of
// the area (the first of equal ones) where the two overlap; empties it when the
// area covers it.
[[gnu::noinline]] void ClipBeside(Rect& part, const Rect& area)
{
    const int32_t width = RectWidth(part), height = RectHeight(part);
    // Each strip's depth beside the area: above and below it across the part's
    // height, left and right of it across its width; and the part's edge that
    // moves onto the area's to leave that strip (or, for none, to empty it).
    const int32_t depths[] = {area.top - part.top, part.bottom - area.bottom, area.left - part.left,
                              part.right - area.right};
    int32_t* const edges[] = {&part.bottom, &part.top, &part.right, &part.left, &part.right};
    const int32_t areaEdges[] = {area.top, area.bottom, area.left, area.right, part.left};
    int32_t side = 4;
    double bestSize = 0;  // exact for any window: far below 2^53 pixels
    for (int32_t i = 0; i < 4; ++i) {
        if (depths[i] >= (i < 2 ? height : width)) return;  // the area lies wholly beyond that side
        const double size = static_cast<double>(depths[i]) * (i < 2 ? width : height);
        if (depths[i] > 0 && size > bestSize) {
            side = i;
            bestSize = size;
        }
    }
    *edges[side] = areaEdges[side];
}

}  // namespace

AreaList StartAreaList(const Rect& client, Point origin)
{
    AreaList list{};
    list.client = client;
    list.origin = origin;
    return list;
}

bool AddMonitorArea(AreaList& list, const Rect& monitor, bool primary)
{
    const Rect& c = list.client;
    const Rect area = {std::max(monitor.left - list.origin.x, c.left), std::max(monitor.top - list.origin.y, c.top),
                       std::min(monitor.right - list.origin.x, c.right),
                       std::min(monitor.bottom - list.origin.y, c.bottom)};
    if (area.left >= area.right || area.top >= area.bottom) return true;
    if (list.count == kMaxMonitors) return false;
    list.areas[list.count] = area;
    if (primary) {
        list.areas[list.count] = list.areas[0];
        list.areas[0] = area;
    }
    ++list.count;
    return true;
}

int32_t FinishAreaList(AreaList& list)
{
    if (list.count == 0) {
        list.areas[0] = list.client;
        list.count = 1;
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < list.count; ++i) {
        Rect& part = list.areas[i];
        for (int32_t a = 0; a < kept; ++a) ClipBeside(part, list.areas[a]);
        if (part.left < part.right) list.areas[kept++] = part;
    }
    list.count = kept;
    return list.count;
}

int32_t DrawnAreaCount(const AreaList& list, bool paletteMode)
{
    return paletteMode ? std::min(list.count, 1) : list.count;
}
