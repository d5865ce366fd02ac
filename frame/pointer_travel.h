#pragma once
// When pointer motion ends the saver: a travel of more than 4 pixels, the
// horizontal and vertical distances added, from where the pointer was first
// seen. Smaller moves add up, since the first position is kept. Platform-free,
// in the platform's own coordinates: whole pixels (Win32) or fractions of one
// (Wayland).
#include <cstdint>

constexpr int32_t kPointerTravelPixels = 4;

template <typename Coordinate>
constexpr bool PointerTravelEnds(Coordinate fromX, Coordinate fromY, Coordinate toX, Coordinate toY)
{
    const Coordinate dx = toX - fromX;
    const Coordinate dy = toY - fromY;
    return (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) > static_cast<Coordinate>(kPointerTravelPixels);
}
