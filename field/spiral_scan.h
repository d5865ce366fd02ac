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

// Where the spiral of an area starts: its middle, toward the top left when a side is even.
inline Point SpiralCentre(const Rect& area)
{
    return Point{RectWidth(area) / 2 + area.left, RectHeight(area) / 2 + area.top};
}

// A spiral that can be walked a pixel at a time, for callers that draw it in
// pieces; SpiralScan walks one through in a single call.
struct SpiralCursor {
    Rect area;
    Point centre;
    int32_t rings;
    int32_t ring;
    int32_t side;  // 0 the row above, 1 the right column, 2 the row below, 3 the left column
    int32_t x;
    int32_t y;
};

inline SpiralCursor StartSpiral(const Rect& area, Point centre)
{
    return SpiralCursor{area, centre, SpiralRings(area), 0, 0, centre.x, centre.y};
}

// The next position of the spiral that lies inside the area; false once every
// pixel of the area was given.
inline bool NextSpiralPixel(SpiralCursor& c, Point& pixel)
{
    const int32_t cx = c.centre.x;
    const int32_t cy = c.centre.y;
    while (c.ring < c.rings) {
        const int32_t k = c.ring;
        Point at = {c.x, c.y};
        switch (c.side) {
        case 0:
            if (c.x > cx + k) { c.side = 1; continue; }
            ++c.x;
            break;
        case 1:
            if (c.y > cy + k) { c.side = 2; continue; }
            ++c.y;
            break;
        case 2:
            if (c.x < cx - k) { c.side = 3; continue; }
            --c.x;
            break;
        default:
            if (c.y < cy - k) {
                ++c.ring;
                c.side = 0;
                c.x = cx - c.ring;
                c.y = cy - c.ring;
                continue;
            }
            --c.y;
            break;
        }
        if (RectContains(c.area, at.x, at.y)) {
            pixel = at;
            return true;
        }
    }
    return false;
}

// Calls visit(x, y) for every pixel of the area, in spiral order around the
// centre. Positions outside the area are skipped before visit is called. visit
// returns false to stop; SpiralScan then returns false.
template <typename Visit>
bool SpiralScan(const Rect& area, Point centre, Visit&& visit)
{
    SpiralCursor cursor = StartSpiral(area, centre);
    Point p;
    while (NextSpiralPixel(cursor, p)) {
        if (!visit(p.x, p.y)) return false;
    }
    return true;
}
