#pragma once
// The per-thread pseudo-random generator. Every thread has its own state, 1 until
// the thread seeds it, so the user-interface thread's unseeded draws repeat in
// every run while the rendering thread's depend on its start time.
#include <cstdint>

struct ThreadRandom {
    static void seed(uint32_t s);
    // 0 to 32767.
    static uint32_t next();
    // The raw state, so that tests can tell how many values were drawn.
    static uint32_t state();
};

constexpr uint32_t kFreshRandomState = 1;  // a thread's state until it seeds
constexpr uint32_t kRandomMultiplier = 214013;
constexpr uint32_t kRandomIncrement = 2531011;

// next() % n.
uint32_t RandomBelow(uint32_t n);

// The calling thread's own word of storage, 0 until the thread stores one; the
// platform's part of the generator.
uint32_t LoadThreadRandomWord();
void StoreThreadRandomWord(uint32_t word);
