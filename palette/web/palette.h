#pragma once
// The page's palette: the one table of its run, the colours it shows after
// some cycling steps, laid out for the browser (RGBA bytes, 256 entries), and
// the picture recoloured through them for a page that cannot look the entries
// up as it draws.
#include <cstddef>
#include <cstdint>

#include "palette/palette_table.h"

constexpr size_t kRgbaBytes = 4;  // a colour in the page's buffers

PaletteTable& PageTable();

// The picture palette mode shows: width x height entries, row by row, kept by
// the caller until the next call; null for none. The band recoloured from the
// last one goes.
void SetPalettePicture(const uint8_t* entries, int32_t width, int32_t height);

extern "C" {
// The kDevicePaletteEntries colours (a texture row) shown after the given number of cycling steps, as
// RGBA bytes. Only the count mod 64 matters, so the page's wrapping counter
// makes no jump.
const uint8_t* FenwarthShownPalette(uint32_t steps);

// The cycling steps due after the given milliseconds of cycling, at the saver's
// pace, modulo 2^32.
uint32_t FenwarthCyclingSteps(double cyclingMs);

// The picture's rows from top on recoloured through the palette shown after
// the given cycling steps, as RGBA bytes in a band kept for it, row top first;
// that band, valid until the next call. Null when the memory cannot be had,
// there is no picture or the rows are not the picture's.
const uint8_t* FenwarthColourThroughPalette(uint32_t steps, int32_t top, int32_t rows);
}
