#include "field/drawing_areas.h"

#include <algorithm>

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
    return list.count;
}

int32_t DrawnAreaCount(const AreaList& list, bool paletteMode)
{
    return paletteMode ? std::min(list.count, 1) : list.count;
}
