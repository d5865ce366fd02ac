#pragma once
// Palette mode where the display has no palette to rotate (true-colour X11,
// Wayland, the page's canvas): the pixels keep their logical entries, a byte
// each, and at every cycling step the whole picture is coloured anew through
// the palette then shown. Every pixel may change at a step, so this is one
// tight pass over all of them: a lookup in a 256-word table a pixel.
#include <cstddef>
#include <cstdint>

#include "palette/palette_table.h"

// A word for each value an entry byte can hold, a device palette's worth; those
// from kLogicalEntries on are never drawn and stay black.
constexpr int32_t kShownWords = kDevicePaletteEntries;
static_assert(kShownWords == 256, "an entry is one byte");

// Where a word holds each 8-bit component (the shift of its lowest bit), and
// bits set in every word (an opaque alpha, say). X11's 24- and 32-bit
// TrueColor visuals hold 8-bit components at their masks' lowest bits.
struct WordLayout {
    uint8_t redShift;
    uint8_t greenShift;
    uint8_t blueShift;
    uint32_t setBits;
};

// 0x00RRGGBB: Wayland's XRGB8888 and the usual X11 TrueColor visual.
constexpr WordLayout kXrgb8888Layout = {16, 8, 0, 0};

// The words of the palette shown after the given cycling steps (ShownPalette's
// colours, what fenwarth-render --palette --steps shows), in the layout.
void ShownWords(const PaletteTable& table, uint64_t steps, const WordLayout& layout,
                uint32_t (&words)[kShownWords]);

// The same colours as opaque RGBA bytes in memory order, whatever the
// machine's byte order: a canvas's ImageData.
void ShownRgbaWords(const PaletteTable& table, uint64_t steps, uint32_t (&words)[kShownWords]);

// out[i] = words[entries[i]] for count pixels (rows laid end to end). The two
// buffers must not overlap.
void RecolourRows(const uint8_t* entries, size_t count, const uint32_t (&words)[kShownWords], uint32_t* out);
