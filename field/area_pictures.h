#pragma once
// The paced pictures of a front-end's drawing areas, for front-ends that
// advance them from one event loop: each in its area's own coordinates, seeded
// as the saver seeds that monitor, started on its own or all together, moved on
// together. An area whose pixels cannot be set now (the compositor or the
// server holds what they go into) waits, and the time it waited is handed on
// once it can, so its pauses keep their length; a pause sets no pixel, so it
// goes on while the area is held.
#include <cstdint>

#include "field/drawing_areas.h"
#include "field/paced_picture.h"

// What an advance returns when no picture will ever have more to do.
constexpr uint32_t kNoPictureDue = UINT32_MAX;
// Between advances while a picture unrolls, or while an area waits to be
// written again (at most 33 ms, two frames of the slowest display).
constexpr uint32_t kFrameIntervalMs = 16;

struct AreaPicture {
    PacedPicture picture;
    PixelSink sink;   // where its pixels go, (0, 0) the area's top left
    bool held;        // set by the front-end before an advance: no pixel can be set now
    uint32_t owedMs;  // time it could not take while held
};

// How the pictures start: all in palette mode or none, at one pace.
struct AreaPictureStart {
    bool paletteMode;
    uint32_t firstSeed;
    uint64_t pacePixelsPerSecond;
};

// Picture 1 on an area of width x height pixels, the index-th of the layout
// (seeded MonitorSeed(firstSeed, index)), its pixels to sink; not held. In
// palette mode it rebuilds the ramps of table (null outside palette mode).
void StartAreaPicture(AreaPicture& area, int32_t width, int32_t height, int32_t index, PaletteTable* table,
                      const AreaPictureStart& start, const PixelSink& sink);

// Moves the picture on by elapsedMs and what it owes (AdvancePacedPicture),
// unless it is held and its pause is over or it paints, when it owes the time
// instead. The milliseconds until it has more to do: kFrameIntervalMs while it
// paints or waits to.
uint32_t AdvanceAreaPicture(AreaPicture& area, uint32_t elapsedMs);

struct AreaPictures {
    AreaPicture areas[kMaxMonitors];
    int32_t count;
};

// Starts picture 1 on each of the first `count` areas of the list (at most
// list.count), area i the i-th of the layout, its pixels to sinks[i]. In
// palette mode area i rebuilds the ramps of tables[i]: one shared hardware
// palette serves one area only (DrawnAreaCount), while a palette recoloured in
// memory can give every area its own.
void StartAreaPictures(AreaPictures& set, const AreaList& list, int32_t count, const AreaPictureStart& start,
                       PaletteTable* const* tables, const PixelSink* sinks);

// Moves every picture on by elapsedMs (AdvanceAreaPicture); the milliseconds
// until any has more to do, kNoPictureDue when there is no picture.
uint32_t AdvanceAreaPictures(AreaPictures& set, uint32_t elapsedMs);
