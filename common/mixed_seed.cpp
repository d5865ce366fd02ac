#include "common/mixed_seed.h"

namespace {

// MurmurHash3's 64-bit finaliser: a bijection in which every input bit flips
// each output bit with probability near 1/2.
uint64_t Finalise(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// Distinct odd constants keep the same value in different places (window 2 and
// screen 2) from cancelling out.
uint64_t Mix(uint64_t h, uint32_t value, uint64_t place) { return Finalise(h ^ (value * place)); }

}  // namespace

uint32_t MixedSeed(uint32_t clockSeed, uint32_t window, uint32_t screen, uint32_t process)
{
    uint64_t h = Finalise(clockSeed);
    h = Mix(h, window, 0x9E3779B97F4A7C15ull);
    h = Mix(h, screen, 0xBF58476D1CE4E5B9ull);
    h = Mix(h, process, 0x94D049BB133111EBull);
    return static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h);
}
