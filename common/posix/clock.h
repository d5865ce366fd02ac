#pragma once
// The clocks of the POSIX programs (fenwarth, fenwarth-render): the seed they
// take when none is given, and the monotonic milliseconds an event loop counts
// its time by.
#include <cstdint>

// Seeds run from 0 to this, the range of the tick count the saver reads.
constexpr uint64_t kMaxSeed = 0xFFFFFFFFu;

// Stands in for the tick count the saver would read: milliseconds, 32 bits.
uint32_t ClockSeed();

// Milliseconds of the monotonic clock, which no change of the date moves.
uint64_t MonotonicMs();
