#pragma once
// What an area's image changed since it was last sent to the window, kept as
// the runs of pixels the spiral set (a row or a column each), so that a send
// carries those pixels and not the bounding box of a ring band, which grows to
// the whole picture. Platform-free, tested natively.
#include <cstdint>

#include "common/geometry.h"

// Runs kept before they are merged into their bounding box: four sides a ring,
// and a frame's worth of drawing covers a few outer rings.
constexpr int32_t kMaxChangedLines = 64;

struct ChangedLines {
    Rect lines[kMaxChangedLines];
    int32_t count;
    bool merged;  // lines[0] is the bounding box of everything since the last clear
};

inline void ClearChangedLines(ChangedLines& changed)
{
    changed.count = 0;
    changed.merged = false;
}

// Notes that the pixel at (x, y) changed.
void NoteChangedPixel(ChangedLines& changed, int32_t x, int32_t y);
