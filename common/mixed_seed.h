#pragma once
// A picture's seed when several processes start in the same millisecond (a
// daemon starts one a screen at once): the clock's seed mixed with what tells
// them apart, so that their pictures differ. The result is the seed printed,
// which gives the same pictures again as a fixed seed.
#include <cstdint>

// Each input goes through a full-avalanche finaliser before the next is mixed
// in, so inputs that differ in one low bit (neighbouring windows, screens, or
// process ids) give unrelated seeds. The same inputs give the same seed everywhere.
uint32_t MixedSeed(uint32_t clockSeed, uint32_t window, uint32_t screen, uint32_t process);
