#include "palette/palette_table.h"

#include "common/thread_random.h"

namespace {
constexpr uint32_t kStepSpread = 8;  // each level climbs each component by RandomBelow(8): 0 to 7
}

void BuildRamp(PaletteTable& table, int32_t ramp)
{
    PaletteEntry* e = table.palPalEntry;
    for (int32_t i = 0; i < kRampLevels / 2; ++i) {
        const int32_t a = RampEntry(i, ramp);
        e[a] = PaletteEntry{0, 0, 0, kReservedFlag};
        if (i >= 1) {
            e[a] = e[a - 3];
            e[a].peRed = static_cast<uint8_t>(e[a].peRed + RandomBelow(kStepSpread));
            e[a].peGreen = static_cast<uint8_t>(e[a].peGreen + RandomBelow(kStepSpread));
            e[a].peBlue = static_cast<uint8_t>(e[a].peBlue + RandomBelow(kStepSpread));
        }
        const int32_t mirrored = RampEntry(kRampLevels - 1 - i, ramp);
        e[a + kAnimatedEntries] = e[a];
        e[mirrored] = e[a];
        e[mirrored + kAnimatedEntries] = e[a];
    }
}
