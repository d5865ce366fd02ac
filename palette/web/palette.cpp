#include "palette/web/palette.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t kOpaque = 255;

struct RecolouredPicture {
    const uint8_t* entries = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* band = nullptr;  // rows through a shown palette, made when asked for
    int32_t bandRows = 0;     // the band's room
};

PaletteTable gTable;
uint8_t gShown[kDevicePaletteEntries * kRgbaBytes];
RecolouredPicture gPicture;

}  // namespace

PaletteTable& PageTable() { return gTable; }

void SetPalettePicture(const uint8_t* entries, int32_t width, int32_t height)
{
    std::free(gPicture.band);
    gPicture = RecolouredPicture{entries, width, height};
}

const uint8_t* FenwarthShownPalette(uint32_t steps)
{
    PaletteEntry shown[kLogicalEntries];
    ShownPalette(gTable, steps, shown);
    for (int32_t i = 0; i < kDevicePaletteEntries; ++i) {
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
    constexpr double kWrap = 4294967296.0;
    return static_cast<uint32_t>(std::fmod(CyclingStepsAfter(cyclingMs), kWrap));
}

const uint8_t* FenwarthColourThroughPalette(uint32_t steps, int32_t top, int32_t rows)
{
    if (gPicture.entries == nullptr || top < 0 || rows < 0 || top > gPicture.height || rows > gPicture.height - top) {
        return nullptr;
    }
    const size_t width = static_cast<size_t>(gPicture.width);
    if (rows > gPicture.bandRows) {
        std::free(gPicture.band);
        gPicture.band = static_cast<uint8_t*>(std::malloc(width * static_cast<size_t>(rows) * kRgbaBytes));
        gPicture.bandRows = gPicture.band == nullptr ? 0 : rows;
        if (gPicture.band == nullptr) return nullptr;
    }
    // A word a colour: every pixel is recoloured at every cycling step.
    uint32_t shown[kDevicePaletteEntries];
    std::memcpy(shown, FenwarthShownPalette(steps), sizeof shown);
    const uint8_t* in = gPicture.entries + static_cast<size_t>(top) * width;
    const size_t count = static_cast<size_t>(rows) * width;
    uint32_t* out = reinterpret_cast<uint32_t*>(gPicture.band);
    for (size_t i = 0; i < count; ++i) out[i] = shown[in[i]];
    return gPicture.band;
}
