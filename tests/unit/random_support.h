#pragma once
// A second, independent statement of the generator, so tests can count draws and
// predict values without trusting ThreadRandom.
#include <cstdint>

inline uint32_t ModelStep(uint32_t state) { return state * 214013u + 2531011u; }
inline uint32_t ModelValue(uint32_t state) { return (state >> 16) & 0x7FFF; }

// How many values were drawn to get from `from` to `to`; -1 if more than limit.
inline int64_t DrawsBetween(uint32_t from, uint32_t to, int64_t limit = 1 << 20)
{
    for (int64_t n = 0; n <= limit; ++n) {
        if (from == to) return n;
        from = ModelStep(from);
    }
    return -1;
}
