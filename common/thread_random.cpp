#include "common/thread_random.h"

// Each thread's state is kept as state ^ kFreshRandomState, so that the zero a new
// thread's storage starts with reads as the documented start value.
namespace {
uint32_t LoadState() { return LoadThreadRandomWord() ^ kFreshRandomState; }
void StoreState(uint32_t state) { StoreThreadRandomWord(state ^ kFreshRandomState); }
}

#ifndef _WIN32
// MinGW's thread_local is emulated by its runtime, which FENWARTH.SCR does not
// link; there the word lives in a TLS slot (common/win32/thread_random_slot.cpp).
namespace {
thread_local uint32_t tRandomWord = 0;
}
uint32_t LoadThreadRandomWord() { return tRandomWord; }
void StoreThreadRandomWord(uint32_t word) { tRandomWord = word; }
#endif

void ThreadRandom::seed(uint32_t s) { StoreState(s); }

uint32_t ThreadRandom::next()
{
    const uint32_t state = LoadState() * kRandomMultiplier + kRandomIncrement;
    StoreState(state);
    return (state >> 16) & 0x7FFF;
}

uint32_t ThreadRandom::state() { return LoadState(); }

uint32_t RandomBelow(uint32_t n) { return ThreadRandom::next() % n; }
