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

const PaletteEntry kStandardStaticColours[kStaticEntries] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

void PrepareTable(PaletteTable& table, const PaletteEntry (&staticColours)[kStaticEntries])
{
    table = PaletteTable{};
    table.palVersion = kPaletteVersion;
    table.palNumEntries = static_cast<uint16_t>(kLogicalEntries);
    for (int32_t i = 0; i < kStaticEntries; ++i) {
        table.palPalEntry[i] = staticColours[i];
    }
    for (int32_t ramp = 0; ramp < kRampCount; ++ramp) {
        BuildRamp(table, ramp);
    }
}

void ShownPalette(const PaletteTable& table, uint64_t steps, PaletteEntry (&shown)[kLogicalEntries])
{
    for (int32_t i = 0; i < kStaticEntries; ++i) {
        shown[i] = table.palPalEntry[i];
    }
    const int32_t start = CycleWindowStart(steps);
    for (int32_t j = 0; j < kAnimatedEntries; ++j) {
        shown[kStaticEntries + j] = table.palPalEntry[start + j];
    }
}
