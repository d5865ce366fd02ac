#pragma once
// The page's one drawing area: the saver's picture loop advanced by the page's
// clock, its pixels kept in memory the page's script shows from. The script
// never computes a colour: it hands over sizes and time, and copies what
// changed to the screen.
#include <cstdint>

extern "C" {
// Starts over on an area of width x height pixels with picture 1 of the seed,
// black, drawn at the pace (pixels a second, taken within
// kMinPacePixelsPerSecond to kMaxPacePixelsPerSecond; a double, which holds
// every whole pace exactly and needs no 64-bit argument from the script).
// False, with nothing kept, when the memory cannot be had or a side is not
// positive.
bool FenwarthStartPictures(int32_t width, int32_t height, uint32_t seed, bool paletteMode,
                           double pacePixelsPerSecond);

// Moves the picture loop on by elapsedMs at its pace; the
// milliseconds until it has more to do, 0 while a picture unrolls.
uint32_t FenwarthAdvance(uint32_t elapsedMs);

// Row by row: RGBA bytes in true colour, one palette entry a pixel in palette mode.
const uint8_t* FenwarthPixels();

// What the last advance changed: FenwarthChangedCount() rectangles of
// left, top, width and height each, the runs of the spiral (field/changed_runs.h).
int32_t FenwarthChangedCount();
const int32_t* FenwarthChangedRects();
}
