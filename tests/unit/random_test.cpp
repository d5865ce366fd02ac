#include <gtest/gtest.h>

#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <thread>
#endif

#include "common/thread_random.h"
#include "random_support.h"

namespace {

// Runs each body on a thread of its own, all at once, and waits for them. The
// platform's threads on Win32, where the thread model of this compiler has no
// std::thread.
template <typename Body>
void RunOnThreads(std::vector<Body>& bodies)
{
#ifdef _WIN32
    struct Entry {
        static DWORD WINAPI Run(LPVOID parameter)
        {
            (*static_cast<Body*>(parameter))();
            return 0;
        }
    };
    std::vector<HANDLE> threads;
    for (Body& body : bodies) {
        DWORD id = 0;
        threads.push_back(CreateThread(nullptr, 0, &Entry::Run, &body, 0, &id));
        ASSERT_NE(threads.back(), nullptr);
    }
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
#else
    std::vector<std::thread> threads;
    for (Body& body : bodies) threads.emplace_back(body);
    for (std::thread& thread : threads) thread.join();
#endif
}

}  // namespace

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

TEST(ThreadRandom, EachThreadHasItsOwnStateStartingAtOne)
{
    ThreadRandom::seed(777);
    constexpr int kThreads = 4;
    constexpr int kDraws = 1000;
    struct Outcome {
        uint32_t first = 0;
        bool followedItsSeed = false;
    };
    std::vector<Outcome> outcomes(kThreads);
    struct Body {
        Outcome* outcome;
        uint32_t seed;
        void operator()() const
        {
            outcome->first = ThreadRandom::next();
            ThreadRandom::seed(seed);
            uint32_t model = seed;
            bool same = true;
            for (int i = 0; i < kDraws; ++i) {
                model = ModelStep(model);
                same = same && ThreadRandom::next() == ModelValue(model);
            }
            outcome->followedItsSeed = same;
        }
    };
    std::vector<Body> bodies;
    for (int i = 0; i < kThreads; ++i) bodies.push_back(Body{&outcomes[i], 1000u + static_cast<uint32_t>(i)});
    RunOnThreads(bodies);
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(outcomes[i].first, 41u) << "thread " << i << ": a fresh thread's first value";
        EXPECT_TRUE(outcomes[i].followedItsSeed) << "thread " << i;
    }
    EXPECT_EQ(ThreadRandom::state(), 777u) << "the other threads' draws reached this thread";
}
