#pragma once
// When pointer motion ends the saver: a travel of more than 4 pixels, the
// horizontal and vertical distances added, from where the pointer was first
// seen. Smaller moves add up, since the first position is kept. Platform-free.
#include <cstdint>

constexpr double kPointerTravelPixels = 4.0;

constexpr bool PointerTravelEnds(double fromX, double fromY, double toX, double toY)
{
    const double dx = toX > fromX ? toX - fromX : fromX - toX;
    const double dy = toY > fromY ? toY - fromY : fromY - toY;
    return dx + dy > kPointerTravelPixels;
}
