#pragma once
// How fast the paced pictures draw: the saver's own pace and the bounds a
// front-end's option may ask for. Constants only, so a command line can name
// them without the pictures.
#include <cstdint>

// FENWARTH.SCR's drawing rate, measured under Wine at 1920 x 1080 (2.3 s a
// picture), so that a picture unrolls over seconds whatever the machine's speed.
constexpr uint32_t kPacePixelsPerSecond = 900000;
// The same pace for a thread that draws as fast as it can and waits to keep it
// (FENFLOW.SCR's rendering threads): the milliseconds after a picture's start
// by which its first `pixels` are due, rounded up, in 32-bit integers.
constexpr uint32_t kPacePixelsPerMs = kPacePixelsPerSecond / 1000;
static_assert(kPacePixelsPerMs * 1000 == kPacePixelsPerSecond, "a whole number of pixels a millisecond");
constexpr uint32_t PaceDueMs(uint32_t pixels) { return pixels / kPacePixelsPerMs + (pixels % kPacePixelsPerMs != 0); }
// The paces a front-end may be asked for: from one pixel a second to 2^34
// (17,179,869,184), at which the largest picture, 16384 x 16384, is due in
// 1/64 s, about a frame. A slice's credit stays below 2^40 thousandths of a
// pixel, far inside the 64 bits it is counted in.
constexpr uint64_t kMinPacePixelsPerSecond = 1;
constexpr uint64_t kMaxPacePixelsPerSecond = uint64_t{1} << 34;
// Drawing time one advance may take at the most: a longer gap (a hidden page, a
// stopped process, a slow frame) goes on where it stopped instead of catching up
// in one long step. 45,000 pixels.
constexpr uint32_t kMaxPaceSliceMs = 50;
