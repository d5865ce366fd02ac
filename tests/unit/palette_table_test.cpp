#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "common/thread_random.h"
#include "palette/palette_table.h"
#include "random_support.h"

namespace {

bool SameEntry(const PaletteEntry& a, const PaletteEntry& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A table whose every byte is recognisable, so any stray write shows.
PaletteTable PatternedTable()
{
    PaletteTable t;
    auto* bytes = reinterpret_cast<unsigned char*>(&t);
    for (size_t i = 0; i < sizeof t; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    return t;
}

}  // namespace

TEST(BuildRamp, IsAClosedMirroredClimbFromBlackInBothCopies)
{
    for (int32_t ramp = 0; ramp < kRampCount; ++ramp) {
        PaletteTable t = PatternedTable();
        ThreadRandom::seed(4242 + ramp);
        BuildRamp(t, ramp);
        const PaletteEntry* e = t.palPalEntry;
        const PaletteEntry black{0, 0, 0, kReservedFlag};
        EXPECT_TRUE(SameEntry(e[RampEntry(0, ramp)], black));
        EXPECT_TRUE(SameEntry(e[RampEntry(63, ramp)], black));
        EXPECT_TRUE(SameEntry(e[RampEntry(31, ramp)], e[RampEntry(32, ramp)]));
        for (int32_t i = 0; i < kRampLevels; ++i) {
            const PaletteEntry& level = e[RampEntry(i, ramp)];
            EXPECT_TRUE(SameEntry(level, e[RampEntry(i, ramp) + kAnimatedEntries])) << "level " << i;
            EXPECT_TRUE(SameEntry(level, e[RampEntry(63 - i, ramp)])) << "level " << i;
            EXPECT_EQ(level.peFlags, kReservedFlag) << "level " << i;
            if (i >= 1 && i <= 31) {
                const PaletteEntry& below = e[RampEntry(i - 1, ramp)];
                for (auto [up, down] : {std::pair{level.peRed, below.peRed}, {level.peGreen, below.peGreen},
                                        {level.peBlue, below.peBlue}}) {
                    EXPECT_GE(up, down) << "level " << i;
                    EXPECT_LE(up - down, 7) << "level " << i;
                }
            }
        }
    }
}

TEST(BuildRamp, TouchesOnlyItsOwnSlots)
{
    for (int32_t ramp = 0; ramp < kRampCount; ++ramp) {
        const PaletteTable before = PatternedTable();
        PaletteTable t = before;
        BuildRamp(t, ramp);
        EXPECT_EQ(t.palVersion, before.palVersion);
        EXPECT_EQ(t.palNumEntries, before.palNumEntries);
        for (int32_t i = 0; i < kTableEntries; ++i) {
            const bool own = i >= kStaticEntries && i < kTableEntries - 1 && (i - kStaticEntries) % 3 == ramp;
            if (!own) {
                EXPECT_TRUE(SameEntry(t.palPalEntry[i], before.palPalEntry[i])) << "ramp " << ramp << " entry " << i;
            }
        }
    }
}

TEST(BuildRamp, DrawsNinetyThreeValuesRedGreenBlue)
{
    const uint32_t seed = 99;
    ThreadRandom::seed(seed);
    PaletteTable t{};
    BuildRamp(t, 2);
    EXPECT_EQ(DrawsBetween(seed, ThreadRandom::state()), 93);

    uint32_t model = seed;
    int red = 0, green = 0, blue = 0;
    for (int32_t i = 1; i <= 31; ++i) {
        model = ModelStep(model);
        red += ModelValue(model) % 8;
        model = ModelStep(model);
        green += ModelValue(model) % 8;
        model = ModelStep(model);
        blue += ModelValue(model) % 8;
        const PaletteEntry& e = t.palPalEntry[RampEntry(i, 2)];
        ASSERT_EQ(e.peRed, red) << "level " << i;
        ASSERT_EQ(e.peGreen, green) << "level " << i;
        ASSERT_EQ(e.peBlue, blue) << "level " << i;
    }
}

TEST(PrepareTable, IsTheHeaderTheStaticColoursAndTheThreeRampsInOrderOnBlack)
{
    const uint32_t seed = 7;
    ThreadRandom::seed(seed);
    PaletteTable t = PatternedTable();
    PrepareTable(t, kStandardStaticColours);
    EXPECT_EQ(DrawsBetween(seed, ThreadRandom::state()), 3 * 93);
    EXPECT_EQ(t.palVersion, kPaletteVersion);
    EXPECT_EQ(t.palNumEntries, kLogicalEntries);

    PaletteTable want{};
    ThreadRandom::seed(seed);
    for (int32_t ramp = 0; ramp < kRampCount; ++ramp) BuildRamp(want, ramp);
    for (int32_t i = 0; i < kTableEntries; ++i) {
        const PaletteEntry& expected = i < kStaticEntries ? kStandardStaticColours[i] : want.palPalEntry[i];
        EXPECT_TRUE(SameEntry(t.palPalEntry[i], expected)) << "entry " << i;
    }
    EXPECT_TRUE(SameEntry(t.palPalEntry[kTableEntries - 1], PaletteEntry{0, 0, 0, 0})) << "the spare entry";
}

TEST(CycleWindowStart, MovesOneLevelPerStepAndRepeatsEverySixtyFour)
{
    const std::pair<uint64_t, int32_t> cases[] = {
        {0, 20}, {1, 23}, {2, 26}, {63, 209}, {64, 20}, {65, 23}, {0x100000001ull, 23}, {UINT64_MAX, 209},
    };
    for (const auto& [steps, start] : cases) {
        EXPECT_EQ(CycleWindowStart(steps), start) << steps << " steps";
    }
}

// Step k is due at k * 15.625 ms: the steps count what is due, and the wait
// reaches the next one, whatever fraction of a millisecond the clock reads.
TEST(CyclingClock, CountsTheStepsDueAndWaitsUntilTheNext)
{
    static_assert(kCyclingStepsPerSecond == 64, "the cases below are at 15.625 ms a step");
    const struct {
        double ms;
        double steps;
        uint32_t nextInMs;
    } cases[] = {
        {0, 0, 16},         {15, 0, 1},          {15.625, 1, 16},     {15.9, 1, 16},
        {16, 1, 16},        {31.25, 2, 16},      {31, 1, 1},          {1000, 64, 16},
        {999.99, 63, 1},    {4.5, 0, 12},        {67108864000.0, 4294967296.0, 16},
        {1e15, 6.4e13, 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CyclingStepsAfter(c.ms), c.steps) << c.ms << " ms";
        EXPECT_EQ(MsToNextCyclingStep(c.ms), c.nextInMs) << c.ms << " ms";
    }
}

// A step is shown once: the first is new to a palette that shows none, and
// one already shown is not due again until the clock moves past it.
TEST(CyclingClock, AStepIsNewOnceUntilTheNext)
{
    const struct {
        uint64_t shown;
        double ms;
        std::optional<uint64_t> due;
    } cases[] = {
        {kNoStepShown, 0, 0}, {0, 0, std::nullopt}, {0, 15.6, std::nullopt}, {0, 15.625, 1}, {1, 31, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NewCyclingStep(c.shown, c.ms), c.due) << "showing " << c.shown << " at " << c.ms << " ms";
        // The 32-bit tick count's form, at the whole millisecond that follows.
        const auto ms = static_cast<uint32_t>(std::ceil(c.ms));
        EXPECT_EQ(NewCyclingStepAfterMs(c.shown, ms), NewCyclingStep(c.shown, ms)) << "showing " << c.shown << " at "
                                                                                    << ms << " ms";
    }
}

// For whole milliseconds the clock is the integer rule: steps = ms * 64 / 1000,
// and the next step at the first whole millisecond past its exact time.
TEST(CyclingClock, WholeMillisecondsFollowTheIntegerRule)
{
    for (const uint64_t base : {uint64_t{0}, uint64_t{1} << 40}) {
        for (uint64_t ms = base; ms < base + 2000; ++ms) {
            const uint64_t steps = ms * kCyclingStepsPerSecond / 1000;
            const uint64_t next = ((steps + 1) * 1000 + kCyclingStepsPerSecond - 1) / kCyclingStepsPerSecond;
            ASSERT_EQ(CyclingStepsAfter(static_cast<double>(ms)), static_cast<double>(steps)) << ms << " ms";
            ASSERT_EQ(MsToNextCyclingStep(static_cast<double>(ms)), next - ms) << ms << " ms";
        }
    }
    // The 32-bit tick count's form, up to the counter's last value.
    for (const uint64_t base : {uint64_t{0}, uint64_t{UINT32_MAX} - 1999}) {
        for (uint64_t ms = base; ms < base + 2000; ++ms) {
            ASSERT_EQ(CyclingStepsAfterMs(static_cast<uint32_t>(ms)), ms * kCyclingStepsPerSecond / 1000) << ms << " ms";
        }
    }
}
