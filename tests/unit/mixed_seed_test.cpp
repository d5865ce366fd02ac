#include <gtest/gtest.h>

#include <bit>
#include <set>

#include "common/mixed_seed.h"

TEST(MixedSeed, ProcessesStartedInOneMillisecondGetDistinctSeeds)
{
    // Windows, screens and process ids as a daemon hands them out: neighbours,
    // zeros, and the same number in different places.
    const uint32_t windows[] = {0, 1, 2, 0x1200007, 0x1200008, 0x1400007, 0xFFFFFFFF};
    const uint32_t screens[] = {0, 1, 2, 3};
    const uint32_t processes[] = {0, 1, 2, 4711, 4712, 4713, 65535, 65536, 4194304};
    for (const uint32_t clock : {0u, 1u, 123456789u, 0xFFFFFFFFu}) {
        std::set<uint32_t> seeds;
        size_t combinations = 0;
        for (const uint32_t w : windows) {
            for (const uint32_t s : screens) {
                for (const uint32_t p : processes) {
                    seeds.insert(MixedSeed(clock, w, s, p));
                    ++combinations;
                }
            }
        }
        EXPECT_EQ(seeds.size(), combinations) << "clock " << clock;
    }
}

TEST(MixedSeed, IsTheSameForTheSameInputsAndFollowsTheClock)
{
    // Fixed values: the same bits on every build, so a seed printed on one
    // machine means the same everywhere.
    EXPECT_EQ(MixedSeed(42, 0x1200007, 0, 4711), 2083959980u);
    EXPECT_NE(MixedSeed(42, 7, 0, 4711), MixedSeed(43, 7, 0, 4711));
    EXPECT_NE(MixedSeed(42, 7, 1, 0), MixedSeed(42, 7, 0, 1));  // the places do not commute
    EXPECT_NE(MixedSeed(42, 1, 0, 0), MixedSeed(42, 0, 1, 0));
    // Bits differ in about half the places between neighbouring processes.
    int flips = 0;
    for (uint32_t p = 1000; p < 1064; ++p) flips += std::popcount(MixedSeed(5, 9, 0, p) ^ MixedSeed(5, 9, 0, p + 1));
    EXPECT_GT(flips, 64 * 12);
    EXPECT_LT(flips, 64 * 20);
}
