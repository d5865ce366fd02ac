#include "common/thread_random.h"

namespace {
thread_local uint32_t tRandomState = 1;
}

void ThreadRandom::seed(uint32_t s) { tRandomState = s; }

uint32_t ThreadRandom::next()
{
    tRandomState = tRandomState * kRandomMultiplier + kRandomIncrement;
    return (tRandomState >> 16) & 0x7FFF;
}

uint32_t ThreadRandom::state() { return tRandomState; }

uint32_t RandomBelow(uint32_t n) { return ThreadRandom::next() % n; }
