#include "palette/web/palette.h"

#include <cmath>

namespace {
PaletteTable gTable;
uint8_t gShown[kPageEntries * kRgbaBytes];
constexpr uint8_t kOpaque = 255;
}  // namespace

PaletteTable& PageTable() { return gTable; }

const uint8_t* FenwarthShownPalette(uint32_t steps)
{
    PaletteEntry shown[kLogicalEntries];
    ShownPalette(gTable, steps, shown);
    for (int32_t i = 0; i < kPageEntries; ++i) {
        uint8_t* out = gShown + i * kRgbaBytes;
        const PaletteEntry e = i < kLogicalEntries ? shown[i] : PaletteEntry{0, 0, 0, 0};
        out[0] = e.peRed;
        out[1] = e.peGreen;
        out[2] = e.peBlue;
        out[3] = kOpaque;
    }
    return gShown;
}

uint32_t FenwarthCyclingSteps(double cyclingMs)
{
    constexpr double kMsPerSecond = 1000.0;
    constexpr double kWrap = 4294967296.0;
    return static_cast<uint32_t>(std::fmod(std::floor(cyclingMs * kCyclingStepsPerSecond / kMsPerSecond), kWrap));
}
