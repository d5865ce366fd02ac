#include "palette/web/palette.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "palette/recolour.h"

namespace {

struct RecolouredPicture {
    const uint8_t* entries = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t* band = nullptr;  // rows through a shown palette, made when asked for
    int32_t bandRows = 0;      // the band's room
};

PaletteTable gTable;
uint32_t gShown[kShownWords];  // RGBA bytes in memory order, a word each: the texture row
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
    ShownRgbaWords(gTable, steps, gShown);
    return reinterpret_cast<const uint8_t*>(gShown);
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
        gPicture.band = static_cast<uint32_t*>(std::malloc(width * static_cast<size_t>(rows) * kRgbaBytes));
        gPicture.bandRows = gPicture.band == nullptr ? 0 : rows;
        if (gPicture.band == nullptr) return nullptr;
    }
    ShownRgbaWords(gTable, steps, gShown);
    RecolourRows(gPicture.entries + static_cast<size_t>(top) * width, static_cast<size_t>(rows) * width, gShown,
                 gPicture.band);
    return reinterpret_cast<const uint8_t*>(gPicture.band);
}
