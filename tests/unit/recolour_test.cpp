#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/thread_random.h"
#include "palette/recolour.h"

namespace {

PaletteTable SaversTable()
{
    PaletteTable table{};
    ThreadRandom::seed(kFreshRandomState);
    PrepareTable(table, kStandardStaticColours);
    return table;
}

uint32_t Xrgb(const PaletteEntry& e) { return uint32_t{e.peRed} << 16 | uint32_t{e.peGreen} << 8 | e.peBlue; }

}  // namespace

TEST(Recolour, TheShownWordsFlowOneLevelAStepAndKeepTheStaticColours)
{
    const PaletteTable table = SaversTable();
    uint32_t start[kShownWords];
    ShownWords(table, 0, kXrgb8888Layout, start);
    for (int32_t ramp = 0; ramp < kRampCount; ++ramp) {
        // Before any step the shown ramp is the table's: black at level 0, rising, mirrored.
        EXPECT_EQ(start[RampEntry(0, ramp)], 0u);
        EXPECT_EQ(start[RampEntry(1, ramp)], Xrgb(table.palPalEntry[RampEntry(1, ramp)]));
        EXPECT_EQ(start[RampEntry(62, ramp)], start[RampEntry(1, ramp)]);
    }
    for (const uint64_t steps : {uint64_t{1}, uint64_t{17}, uint64_t{63}, uint64_t{64}, uint64_t{65},
                                 (uint64_t{1} << 32) + 3}) {
        uint32_t words[kShownWords];
        ShownWords(table, steps, kXrgb8888Layout, words);
        for (int32_t e = 0; e < kStaticEntries; ++e) {
            EXPECT_EQ(words[e], Xrgb(kStandardStaticColours[e])) << "entry " << e << " after " << steps;
        }
        for (int32_t ramp = 0; ramp < kRampCount; ++ramp) {
            for (int32_t level = 0; level < kRampLevels; ++level) {
                const int32_t shownLevel = static_cast<int32_t>((static_cast<uint64_t>(level) + steps) % kRampLevels);
                EXPECT_EQ(words[RampEntry(level, ramp)], start[RampEntry(shownLevel, ramp)])
                    << "ramp " << ramp << " level " << level << " after " << steps;
            }
        }
        for (int32_t e = kLogicalEntries; e < kShownWords; ++e) EXPECT_EQ(words[e], 0u) << "entry " << e;
    }
}

TEST(Recolour, EachLayoutPlacesTheComponentsOfTheShownPalette)
{
    const PaletteTable table = SaversTable();
    const uint64_t steps = 37;
    PaletteEntry shown[kLogicalEntries];
    ShownPalette(table, steps, shown);
    const struct {
        const char* name;
        WordLayout layout;
        uint32_t (*word)(const PaletteEntry&);
    } cases[] = {
        {"XRGB8888", kXrgb8888Layout, [](const PaletteEntry& e) { return Xrgb(e); }},
        {"BGR at the low bits", {0, 8, 16, 0},
         [](const PaletteEntry& e) { return uint32_t{e.peBlue} << 16 | uint32_t{e.peGreen} << 8 | e.peRed; }},
        {"ARGB, opaque", {16, 8, 0, 0xFF000000}, [](const PaletteEntry& e) { return 0xFF000000 | Xrgb(e); }},
        {"RGB at the high bytes", {24, 16, 8, 0}, [](const PaletteEntry& e) { return Xrgb(e) << 8; }},
    };
    for (const auto& c : cases) {
        uint32_t words[kShownWords];
        ShownWords(table, steps, c.layout, words);
        for (int32_t e = 0; e < kShownWords; ++e) {
            const uint32_t black = c.layout.setBits;
            EXPECT_EQ(words[e], e < kLogicalEntries ? c.word(shown[e]) : black) << c.name << ", entry " << e;
        }
    }

    uint32_t rgba[kShownWords];
    ShownRgbaWords(table, steps, rgba);
    for (int32_t e = 0; e < kShownWords; ++e) {
        uint8_t bytes[4];
        std::memcpy(bytes, &rgba[e], sizeof bytes);
        const PaletteEntry want = e < kLogicalEntries ? shown[e] : PaletteEntry{0, 0, 0, 0};
        EXPECT_EQ(bytes[0], want.peRed) << "entry " << e;
        EXPECT_EQ(bytes[1], want.peGreen) << "entry " << e;
        EXPECT_EQ(bytes[2], want.peBlue) << "entry " << e;
        EXPECT_EQ(bytes[3], 255) << "entry " << e;
    }
}

TEST(Recolour, EveryPixelGetsItsEntrysWordAndNothingBeyondIsTouched)
{
    uint32_t words[kShownWords];
    for (int32_t i = 0; i < kShownWords; ++i) words[i] = 0x01000193u * static_cast<uint32_t>(i) + 0x811C9DC5u;
    std::vector<uint8_t> entries(1100);
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = static_cast<uint8_t>(i * 131 + i / 256);
    constexpr uint32_t kSentinel = 0xDEADBEEF;
    // Lengths around the unrolled block, and starts at every byte of a word.
    for (const size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{15}, size_t{16},
                               size_t{17}, size_t{1024 + 5}}) {
        for (size_t offset = 0; offset < 8; ++offset) {
            std::vector<uint32_t> out(count + 2, kSentinel);
            RecolourRows(entries.data() + offset, count, words, out.data() + 1);
            EXPECT_EQ(out.front(), kSentinel) << count << " from " << offset;
            EXPECT_EQ(out.back(), kSentinel) << count << " from " << offset;
            for (size_t i = 0; i < count; ++i) {
                ASSERT_EQ(out[i + 1], words[entries[offset + i]]) << "pixel " << i << " of " << count << " from " << offset;
            }
        }
    }
}
