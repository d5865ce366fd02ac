#pragma once
// The pictures of the drawing areas on Wayland: each surface the frame gives
// an area (one an output, or its own window) has its buffers (surfaces.h) and
// a paced picture of the core's (field/area_pictures.h), started when the
// frame has its size in device pixels and started again when that changes,
// advanced from the event loop and committed as they change. In palette mode
// each area flows with its own table.
#include <wayland-client.h>

#include <cstdint>
#include <string>
#include <vector>

#include "palette/wayland/palette.h"

struct WaylandArea;  // one surface's buffers, palette and picture

struct WaylandPictures {
    wl_shm* shm;
    uint32_t seed;  // the first area's
    uint64_t pacePixelsPerSecond;
    bool palette;  // palette mode, each area's entries recoloured at each cycling step
    PaletteClock clock;
    std::vector<WaylandArea*> areas;
};

// Readies the pictures; nothing is drawn until an area has its size.
void SetUpPictures(WaylandPictures& p, wl_shm* shm, uint32_t seed, uint64_t pacePixelsPerSecond, bool palette);

// An area on the surface, the index-th of the layout (its seed's place); no
// buffers yet.
WaylandArea* AddArea(WaylandPictures& p, wl_surface* surface, int32_t index);

// Buffers of width x height device pixels, attached and committed with what
// else is pending on the surface, and picture 1 again. The line to say when no
// memory can be had for them (the area then stays empty), else empty.
std::string SizeArea(WaylandPictures& p, WaylandArea& area, int32_t width, int32_t height);

// Frees the area's buffers and picture; the surface stays the frame's.
void RemoveArea(WaylandPictures& p, WaylandArea* area);

// Moves every picture on to nowMs (elapsedMs since the last call) and commits
// what changed, in palette mode the cycling step due; the milliseconds until
// there is more to do, kNoPictureDue when nothing will be.
uint32_t AdvancePictures(WaylandPictures& p, uint32_t elapsedMs, uint64_t nowMs);

// Whether there are areas, every one has been sized and none could have its buffers.
bool NoAreaDrawn(const WaylandPictures& p);

// Frees every area.
void StopPictures(WaylandPictures& p);
