#pragma once
// A rectangle with the platform's RECT layout: left and top inside, right and
// bottom one past the last column and row.
#include <cstdint>

struct Rect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A point with the platform's POINT layout.
struct Point {
    int32_t x;
    int32_t y;
};

inline int32_t RectWidth(const Rect& r) { return r.right - r.left; }
inline int32_t RectHeight(const Rect& r) { return r.bottom - r.top; }
inline bool RectContains(const Rect& r, int32_t x, int32_t y)
{
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}
