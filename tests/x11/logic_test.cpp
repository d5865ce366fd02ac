// The X11 side's part that needs no server: the nearest colour of a TrueColor
// format.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "field/x11/pixel_format.h"

// Tries channels of 8, 6 and 5 bits and one layout with red and blue exchanged, over all 256
// values of each channel.
TEST(MakePixelFormat, EachChannelGetsItsNearestLevel)
{
    const struct {
        uint32_t red, green, blue;
    } formats[] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xF800, 0x07E0, 0x001F}, {0x7C00, 0x03E0, 0x001F},
                   {0x0000FF, 0x00FF00, 0xFF0000}};
    for (const auto& f : formats) {
        const PixelFormat format = MakePixelFormat(f.red, f.green, f.blue);
        for (const uint32_t mask : {f.red, f.green, f.blue}) {
            // The shift is the number of zero bits below the mask. For 0x07E0 it is 5, which
            // leaves 63 as the top level.
            const int shift = __builtin_ctz(mask);
            const uint32_t top = mask >> shift;
            for (uint32_t v = 0; v < 256; ++v) {
                // The channel alone lit at v, in every channel's place.
                const uint32_t colour = mask == f.red ? v : mask == f.green ? v << 8 : v << 16;
                // For that green channel, v = 128 asks for 128 * 63 / 255 = 31.6, so level 32 is
                // expected, stored in the pixel as 0x0400.
                const uint32_t level = (TrueColourPixel(format, colour) & mask) >> shift;
                // With one channel lit, no bit may spill into the places of the others.
                ASSERT_EQ(TrueColourPixel(format, colour) & ~mask, 0u) << "mask " << mask << " value " << v;
                // No other level lies nearer to v / 255.
                const double want = v * static_cast<double>(top) / 255.0;
                // Tries every level instead of repeating a rounding formula, so the test does not
                // share a mistake with the code it checks. The small allowance absorbs
                // floating-point error.
                for (uint32_t other = 0; other <= top; ++other) {
                    ASSERT_LE(std::abs(level - want), std::abs(other - want) + 1e-9)
                        << "mask " << mask << " value " << v << ": got level " << level << ", level " << other
                        << " is nearer";
                }
            }
        }
    }
}
