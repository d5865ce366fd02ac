#pragma once
// Each Wayland area's picture loop: the core's paced picture, set into the
// area's buffers. An area whose buffers the compositor both holds waits, and
// the time it waited is handed on afterwards, so its pauses keep their length.
#include <cstdint>

#include "field/paced_picture.h"
#include "field/wayland/surfaces.h"

constexpr uint32_t kFrameIntervalMs = 16;  // between advances while a picture unrolls
constexpr uint32_t kNoWait = UINT32_MAX;

struct AreaPicture {
    PacedPicture paced;
    uint32_t owedMs;  // time the area could not take while its drawn buffer was held
};

void StartAreaPicture(AreaPicture& picture, const AreaSurface& area, uint32_t seed);

// Moves the picture on by elapsedMs and commits what changed; the milliseconds
// until there is more to do.
uint32_t AdvanceAreaPicture(AreaPicture& picture, AreaSurface& area, uint32_t elapsedMs);
