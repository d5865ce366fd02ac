#include <gtest/gtest.h>

#include "common/thread_random.h"
#include "random_support.h"

TEST(ThreadRandom, StartsAtOneAndFollowsTheLinearCongruence)
{
    // A fresh thread's first values; gtest runs each test on the main thread, so
    // reseed with the documented start value rather than trusting the order of tests.
    ThreadRandom::seed(1);
    const uint32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724};
    for (uint32_t want : expected) {
        EXPECT_EQ(ThreadRandom::next(), want);
    }
}

TEST(ThreadRandom, RandomBelowIsNextModuloN)
{
    ThreadRandom::seed(0xDEADBEEF);
    uint32_t model = 0xDEADBEEF;
    for (uint32_t n : {1u, 2u, 7u, 101u, 10000u, 32768u}) {
        model = ModelStep(model);
        EXPECT_EQ(RandomBelow(n), ModelValue(model) % n) << "n = " << n;
    }
}
