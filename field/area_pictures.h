#pragma once
// The paced pictures of a window's drawing areas, one for each area that draws,
// for front-ends that advance them all from one event loop: each in its area's
// own coordinates, seeded as the saver seeds that monitor, moved on together.
#include <cstdint>

#include "field/drawing_areas.h"
#include "field/paced_picture.h"

// What AdvanceAreaPictures returns when no picture will ever have more to do.
constexpr uint32_t kNoPictureDue = UINT32_MAX;

struct AreaPictures {
    PacedPicture pictures[kMaxMonitors];
    PixelSink sinks[kMaxMonitors];  // where picture i's pixels go, (0, 0) the area's top left
    int32_t count;
};

// Starts picture 1 on each of the first `count` areas of the list (at most
// list.count), area i seeded with MonitorSeed(firstSeed, i), its pixels to
// sinks[i]. In palette mode they rebuild the one table's ramps.
void StartAreaPictures(AreaPictures& set, const AreaList& list, int32_t count, bool paletteMode,
                       PaletteTable* table, uint32_t firstSeed, const PixelSink* sinks);

// Moves every picture on by elapsedMs (AdvancePacedPicture); the milliseconds
// until any has more to do, a painting picture counted as due again after
// paintingWaitMs (the front-end's interval between frames); kNoPictureDue when
// there is no picture.
uint32_t AdvanceAreaPictures(AreaPictures& set, uint32_t elapsedMs, uint32_t paintingWaitMs);
