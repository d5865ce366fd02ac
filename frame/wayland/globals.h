#pragma once
// The compositor's globals as fenwarth binds them: its registry, the
// compositor, shared memory, the outputs and their layout, the shells (wlroots'
// layer shell, xdg-shell), viewports, fractional scales and the seat. Each is
// bound at the highest version whose events the listeners handle, and all are
// destroyed together.
#include <wayland-client.h>

#include <cstdint>
#include <vector>

#include "field/wayland/monitors.h"
#include "frame/wayland/compositor_wait.h"

struct SaverInput;
struct zwlr_layer_shell_v1;
struct xdg_wm_base;
struct wp_viewporter;
struct wp_fractional_scale_manager_v1;

struct WaylandGlobals {
    wl_registry* registry;
    wl_compositor* compositor;
    wl_shm* shm;
    zxdg_output_manager_v1* xdgOutputs;
    zwlr_layer_shell_v1* layerShell;
    xdg_wm_base* wmBase;
    wp_viewporter* viewporter;
    wp_fractional_scale_manager_v1* fractionalScales;
    std::vector<OutputInfo*> outputs;
    // The first seat's devices, when the caller takes input; null for none.
    SaverInput* input;
    // Called as an output goes, before its OutputInfo is freed.
    void (*outputGoing)(void* context, OutputInfo* output);
    void* context;
};

// Lists the globals and binds those above, then the outputs' layouts (two
// round trips); the callers' fields (input, outputGoing, context) set first.
// GoOn once bound; else what stopped a round trip.
Waited BindGlobals(wl_display* display, WaylandGlobals& globals, int& signal);

// Destroys every output, the seat and the other globals.
void DestroyGlobals(WaylandGlobals& globals);
