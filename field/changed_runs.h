#pragma once
// What an area's pixels changed since a front-end last showed them, kept as the
// runs of pixels the spiral set (a row or a column each), so that showing them
// copies those pixels and not the bounding box of a ring band, which grows to
// the whole picture.
#include <cstdint>

#include "common/geometry.h"

// Runs kept before they are merged into their bounding box: four sides a ring,
// and a frame's worth of drawing covers a few outer rings.
constexpr int32_t kMaxChangedRuns = 64;

struct ChangedRuns {
    Rect runs[kMaxChangedRuns];
    int32_t count;
    bool merged;  // runs[0] is the bounding box of everything since the last clear
};

inline void ClearChangedRuns(ChangedRuns& changed)
{
    changed.count = 0;
    changed.merged = false;
}

// Notes that the pixel at (x, y) changed.
void NoteChangedPixel(ChangedRuns& changed, int32_t x, int32_t y);
