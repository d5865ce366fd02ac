#include "palette/recolour.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint8_t kOpaque = 255;

// A logical palette's colours after the steps, black past its last entry.
void ShownColours(const PaletteTable& table, uint64_t steps, PaletteEntry (&colours)[kShownWords])
{
    PaletteEntry shown[kLogicalEntries];
    ShownPalette(table, steps, shown);
    for (int32_t i = 0; i < kShownWords; ++i) colours[i] = i < kLogicalEntries ? shown[i] : PaletteEntry{0, 0, 0, 0};
}

}  // namespace

void ShownWords(const PaletteTable& table, uint64_t steps, const WordLayout& layout,
                uint32_t (&words)[kShownWords])
{
    PaletteEntry colours[kShownWords];
    ShownColours(table, steps, colours);
    for (int32_t i = 0; i < kShownWords; ++i) {
        const PaletteEntry& e = colours[i];
        words[i] = static_cast<uint32_t>(e.peRed) << layout.redShift |
                   static_cast<uint32_t>(e.peGreen) << layout.greenShift |
                   static_cast<uint32_t>(e.peBlue) << layout.blueShift | layout.setBits;
    }
}

void ShownRgbaWords(const PaletteTable& table, uint64_t steps, uint32_t (&words)[kShownWords])
{
    PaletteEntry colours[kShownWords];
    ShownColours(table, steps, colours);
    for (int32_t i = 0; i < kShownWords; ++i) {
        const uint8_t rgba[4] = {colours[i].peRed, colours[i].peGreen, colours[i].peBlue, kOpaque};
        std::memcpy(&words[i], rgba, sizeof words[i]);
    }
}

void RecolourRows(const uint8_t* entries, size_t count, const uint32_t (&words)[kShownWords], uint32_t* out)
{
    // Eight entries a load, their lookups unrolled: independent loads and
    // stores the processor overlaps, and no branch but the loop's. (One load of
    // eight bytes costs less than eight; measured 10 % faster than byte loads.)
    constexpr size_t kUnroll = 8;
    constexpr bool kLittle = std::endian::native == std::endian::little;
    const auto word = [&words](uint64_t eight, unsigned k) {
        return words[(eight >> (kLittle ? 8 * k : 56 - 8 * k)) & 0xFF];
    };
    size_t i = 0;
    for (; i + kUnroll <= count; i += kUnroll) {
        uint64_t eight;
        std::memcpy(&eight, entries + i, sizeof eight);
        out[i + 0] = word(eight, 0);
        out[i + 1] = word(eight, 1);
        out[i + 2] = word(eight, 2);
        out[i + 3] = word(eight, 3);
        out[i + 4] = word(eight, 4);
        out[i + 5] = word(eight, 5);
        out[i + 6] = word(eight, 6);
        out[i + 7] = word(eight, 7);
    }
    for (; i < count; ++i) out[i] = words[entries[i]];
}
