#include "field/drawing_areas.h"

#include <algorithm>

namespace {

// The edges the free rectangles of a part can have: its own and those of the
// areas before it that fall inside it.
constexpr int32_t kMaxEdges = 2 * kMaxMonitors;

int32_t EdgesWithin(int32_t low, int32_t high, const int32_t* others, int32_t count, int32_t (&edges)[kMaxEdges])
{
    int32_t n = 0;
    edges[n++] = low;
    edges[n++] = high;
    for (int32_t i = 0; i < count; ++i) {
        if (low < others[i] && others[i] < high) edges[n++] = others[i];
    }
    std::sort(edges, edges + n);
    return static_cast<int32_t>(std::unique(edges, edges + n) - edges);
}

// The largest rectangle of `part` that none of the first `count` areas covers
// (of equal ones the topmost, then the leftmost, then the widest); empty when
// they cover it all.
// The edges cut the part into cells that each area covers wholly or not at all,
// so the answer is a run of free cells: few enough to try every one.
Rect LargestUncovered(const Rect& part, const Rect* areas, int32_t count)
{
    int32_t lefts[2 * kMaxMonitors], tops[2 * kMaxMonitors];
    for (int32_t i = 0; i < count; ++i) {
        lefts[2 * i] = areas[i].left;
        lefts[2 * i + 1] = areas[i].right;
        tops[2 * i] = areas[i].top;
        tops[2 * i + 1] = areas[i].bottom;
    }
    int32_t xs[kMaxEdges], ys[kMaxEdges];
    const int32_t nx = EdgesWithin(part.left, part.right, lefts, 2 * count, xs);
    const int32_t ny = EdgesWithin(part.top, part.bottom, tops, 2 * count, ys);
    // covered[j + 1][i + 1]: how many of the cells up to row j and column i are covered.
    int32_t covered[kMaxEdges][kMaxEdges] = {};
    for (int32_t j = 0; j + 1 < ny; ++j) {
        for (int32_t i = 0; i + 1 < nx; ++i) {
            bool cell = false;
            for (int32_t a = 0; a < count && !cell; ++a) cell = RectContains(areas[a], xs[i], ys[j]);
            covered[j + 1][i + 1] = covered[j][i + 1] + covered[j + 1][i] - covered[j][i] + (cell ? 1 : 0);
        }
    }
    Rect best{};
    int64_t bestSize = 0;
    for (int32_t top = 0; top + 1 < ny; ++top) {
        for (int32_t left = 0; left + 1 < nx; ++left) {
            for (int32_t bottom = top + 1; bottom < ny; ++bottom) {
                for (int32_t right = left + 1; right < nx; ++right) {
                    const int32_t inside =
                        covered[bottom][right] - covered[top][right] - covered[bottom][left] + covered[top][left];
                    if (inside != 0) break;  // wider ones hold the same covered cell
                    const int64_t size = int64_t{xs[right] - xs[left]} * (ys[bottom] - ys[top]);
                    if (size > bestSize) {
                        bestSize = size;
                        best = Rect{xs[left], ys[top], xs[right], ys[bottom]};
                    }
                }
            }
        }
    }
    return best;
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
    int32_t place = static_cast<int32_t>(std::find(list.areas, list.areas + list.count, area) - list.areas);
    if (place == list.count) {
        if (list.count == kMaxMonitors) return false;
        list.areas[list.count++] = area;
    }
    if (primary) std::swap(list.areas[place], list.areas[0]);
    return true;
}

int32_t FinishAreaList(AreaList& list)
{
    if (list.count == 0) {
        list.areas[0] = list.client;
        list.count = 1;
    }
    int32_t kept = 1;
    for (int32_t i = 1; i < list.count; ++i) {
        const Rect free = LargestUncovered(list.areas[i], list.areas, kept);
        if (free.left < free.right) list.areas[kept++] = free;
    }
    list.count = kept;
    return list.count;
}

int32_t DrawnAreaCount(const AreaList& list, bool paletteMode)
{
    return paletteMode ? std::min(list.count, 1) : list.count;
}
