#pragma once
// A TrueColor visual's pixel layout, from its channel masks: each 8-bit channel
// of the saver's colours becomes the nearest level the channel holds (exact at
// 8 bits, the nearest of 32 or 64 levels on a 16-bit visual). Platform-free.
#include <cstdint>

constexpr int32_t kChannelLevels = 256;  // of the saver's 8-bit channels

struct PixelFormat {
    uint32_t red[kChannelLevels];  // the channel's bits within a pixel, for each 8-bit value
    uint32_t green[kChannelLevels];
    uint32_t blue[kChannelLevels];
};

PixelFormat MakePixelFormat(uint32_t redMask, uint32_t greenMask, uint32_t blueMask);

// The pixel of an RGB colour (red | green << 8 | blue << 16).
inline uint32_t TrueColourPixel(const PixelFormat& format, uint32_t colour)
{
    return format.red[colour & 0xFF] | format.green[(colour >> 8) & 0xFF] | format.blue[(colour >> 16) & 0xFF];
}
