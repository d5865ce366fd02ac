#pragma once
// Palette mode where the display has no palette to rotate (TrueColor X11,
// Wayland): the picture's logical entries, a byte a pixel beside the image
// that shows them, which is coloured anew from them at each cycling step
// (palette/recolour.h).
#include <cstdint>

struct EntryPlane {
    uint8_t* entries;  // row by row; null when there is none
    int32_t width;
    int32_t height;
};

// A plane of width x height entries, all 0 (black at every step, as a fresh
// image is). False, with nothing kept, when the memory cannot be had.
bool CreateEntryPlane(EntryPlane& plane, int32_t width, int32_t height);
void DestroyEntryPlane(EntryPlane& plane);

// The core's pixel sink in palette mode: notes a pixel's logical entry.
void SetPlaneEntry(void* plane, int32_t x, int32_t y, uint32_t colour);
