#pragma once
#include <cstdint>

// now - earlier on the 32-bit millisecond counter; right across its wrap.
constexpr uint32_t TickSince(uint32_t earlier, uint32_t now) { return now - earlier; }
