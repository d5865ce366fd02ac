#pragma once
// The square spiral that grows from the centre. Ring k visits 8k + 6 positions:
// the row above, the column to the right, the row below, the column to the left.
#include <algorithm>
#include <cstdint>

#include "common/geometry.h"

// Rings needed to cover the area. The plain max(w, h) / 2 leaves the top row of
// square and upright areas out; one more ring reaches it only where needed.
inline int32_t SpiralRings(const Rect& area)
{
    const int32_t w = RectWidth(area);
    const int32_t h = RectHeight(area);
    return std::max(std::max(w, h) / 2, h / 2 + 1 > w / 2 ? h / 2 + 1 : 0);
}

// Calls visit(x, y) for every pixel of the area, in spiral order around (cx, cy).
// Positions outside the area are skipped before visit is called. visit returns
// false to stop; SpiralScan then returns false.
template <typename Visit>
bool SpiralScan(const Rect& area, int32_t cx, int32_t cy, Visit&& visit)
{
    const int32_t rings = SpiralRings(area);
    for (int32_t k = 0; k < rings; ++k) {
        int32_t x = cx - k;
        int32_t y = cy - k;
        for (; x <= cx + k; ++x) {
            if (RectContains(area, x, y) && !visit(x, y)) return false;
        }
        for (; y <= cy + k; ++y) {
            if (RectContains(area, x, y) && !visit(x, y)) return false;
        }
        for (; x >= cx - k; --x) {
            if (RectContains(area, x, y) && !visit(x, y)) return false;
        }
        for (; y >= cy - k; --y) {
            if (RectContains(area, x, y) && !visit(x, y)) return false;
        }
    }
    return true;
}
