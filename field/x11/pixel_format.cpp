#include "field/x11/pixel_format.h"

#include <bit>

namespace {

void FillChannel(uint32_t (&channel)[kChannelLevels], uint32_t mask)
{
    if (mask == 0) {
        for (uint32_t& bits : channel) bits = 0;
        return;
    }
    const int shift = std::countr_zero(mask);
    const uint32_t top = mask >> shift;  // the channel's highest level, 2^n - 1 for n bits
    for (uint32_t v = 0; v < kChannelLevels; ++v) {
        // v * top / 255 rounded to the nearest level.
        const uint64_t level = (static_cast<uint64_t>(v) * top + 127) / 255;
        channel[v] = static_cast<uint32_t>(level << shift) & mask;
    }
}

}  // namespace

PixelFormat MakePixelFormat(uint32_t redMask, uint32_t greenMask, uint32_t blueMask)
{
    PixelFormat format;
    FillChannel(format.red, redMask);
    FillChannel(format.green, greenMask);
    FillChannel(format.blue, blueMask);
    return format;
}
