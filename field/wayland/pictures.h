#pragma once
// The drawing areas on Wayland and their pictures: a surface on each output (on
// the overlay or the background layer, or a full-screen window where there is
// no layer shell) or one window of its own, each with its buffers (surfaces.h)
// and a paced picture of the core's. A picture starts once the compositor has
// sized its surface and starts again when the size or the scale changes;
// outputs take their places in the layout's order (monitors.h) as they come
// and free their areas as they go. An area whose buffers the compositor both
// holds waits, and the time it waited is handed on afterwards, so its pauses
// keep their length. In palette mode each area flows with its own table.
#include <wayland-client.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/geometry.h"
#include "field/wayland/monitors.h"
#include "palette/wayland/palette.h"

struct zwlr_layer_shell_v1;
struct xdg_wm_base;
struct wp_viewporter;
struct wp_fractional_scale_manager_v1;

constexpr uint32_t kFrameIntervalMs = 16;  // between advances while a picture unrolls
constexpr uint32_t kNoWait = UINT32_MAX;

constexpr int32_t kOwnWindowWidth = 640;  // logical pixels, fenwarth-render's default size
constexpr int32_t kOwnWindowHeight = 480;

enum class WaylandShape {
    Saver,       // over everything, ended by input
    Background,  // under everything, taking no input
    Window,      // one toplevel of its own
};

struct OutputArea;  // one surface, its buffers and its picture

struct WaylandPictures {
    WaylandShape shape;
    uint32_t seed;  // the first area's
    uint64_t pacePixelsPerSecond;
    bool palette;  // palette mode, each area's entries recoloured at each cycling step
    PaletteClock clock;
    wl_compositor* compositor;
    wl_shm* shm;
    zxdg_output_manager_v1* xdgOutputs;
    zwlr_layer_shell_v1* layerShell;
    xdg_wm_base* wmBase;
    wp_viewporter* viewporter;
    wp_fractional_scale_manager_v1* fractionalScales;
    std::vector<OutputInfo*> outputs;
    std::vector<OutputArea*> areas;
    bool placing;  // the first outputs are listed: new ones get areas as they come
};

// Readies the pictures; nothing is drawn until StartPictures.
void SetUpPictures(WaylandPictures& p, WaylandShape shape, uint32_t seed, uint64_t pacePixelsPerSecond,
                   bool palette);

// Binds the global when the pictures draw with it (the compositor, shared
// memory, outputs, the shells, viewports and scales); false when it is not theirs.
bool NotePicturesGlobal(WaylandPictures& p, wl_registry* registry, uint32_t name, const char* interface,
                        uint32_t version);
// A global gone: an output frees its area (the compositor may have closed its surface first).
void NotePicturesGlobalRemoved(WaylandPictures& p, uint32_t name);
// Once the first globals are in: outputs listed before the xdg-output manager
// are bound again with it.
void BindOutputLayouts(WaylandPictures& p, wl_registry* registry);

// Makes the window, or a surface for each output ready; the others follow as
// they become ready (FollowOutputs). False, with the line to say, when the
// compositor lacks what the shape needs; one line on stderr when saver mode
// falls back to full-screen windows.
bool StartPictures(WaylandPictures& p, std::string& failure);

// Each ready output without an area gets one; one whose description changed
// starts again if its pixels did.
void FollowOutputs(WaylandPictures& p);

// Moves every picture on to nowMs (elapsedMs since the last call) and commits
// what changed, in palette mode the cycling step due; the milliseconds until
// there is more to do, kNoWait when nothing will be.
uint32_t AdvancePictures(WaylandPictures& p, uint32_t elapsedMs, uint64_t nowMs);

// Whether the compositor closed a surface (a layer surface, a window).
bool AnySurfaceClosed(const WaylandPictures& p);

// Whether every area has tried to start and none could have its buffers (each said in one line).
bool NoAreaDrawn(const WaylandPictures& p);

// Where a surface lies in the layout: its output's logical position (0, 0 for the own window).
Point SurfaceOrigin(const WaylandPictures& p, wl_surface* surface);

// Frees every area, output and global the pictures bound.
void StopPictures(WaylandPictures& p);
