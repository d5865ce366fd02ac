#pragma once
// The page's palette: the one table of its run, and the colours it shows after
// some cycling steps, laid out for the browser (RGBA bytes, 256 entries).
#include <cstddef>
#include <cstdint>

#include "palette/palette_table.h"

constexpr int32_t kPageEntries = 256;  // a texture row; entries past kLogicalEntries stay black
constexpr size_t kRgbaBytes = 4;  // a colour in the page's buffers

PaletteTable& PageTable();

extern "C" {
// The kPageEntries colours shown after the given number of cycling steps, as
// RGBA bytes. Only the count mod 64 matters, so the page's wrapping counter
// makes no jump.
const uint8_t* FenwarthShownPalette(uint32_t steps);

// The cycling steps due after the given milliseconds of cycling, at the saver's
// pace, modulo 2^32.
uint32_t FenwarthCyclingSteps(double cyclingMs);
}
