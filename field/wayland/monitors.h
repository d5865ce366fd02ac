#pragma once
// The compositor's outputs as the saver needs them: each one's place in the
// layout (from xdg-output: wl_output's own geometry says 0,0 for every output
// on some compositors), its logical size, its current mode in device pixels and
// its integer scale. An output counts once the compositor has sent all of it.
#include <wayland-client.h>

#include <cstdint>

#include "common/geometry.h"
#include "wayland/xdg-output-unstable-v1-client-protocol.h"

// From version 3 on, wl_output.done also ends xdg-output's part of a description.
constexpr uint32_t kXdgOutputManagerVersion = 3;

struct OutputInfo {
    uint32_t name;  // the registry's name for the global
    wl_output* output;
    zxdg_output_v1* xdgOutput;  // null when the compositor has no xdg-output
    Point position;             // logical, in the layout
    int32_t logicalWidth;       // 0 until xdg-output says
    int32_t logicalHeight;
    int32_t sentWidth;  // the current mode as sent
    int32_t sentHeight;
    int32_t modeWidth;  // the same as its content lies (a turned output's sides swapped)
    int32_t modeHeight;
    int32_t scale;
    int32_t transform;
    bool done;       // wl_output has sent a whole description
    bool hasLayout;  // xdg-output has sent the position (or cannot)
    bool changed;    // set whenever a description completes; the caller clears it
};

// Binds the output global and asks for its layout through manager (which may be null).
OutputInfo* CreateOutputInfo(wl_registry* registry, uint32_t name, uint32_t version,
                             zxdg_output_manager_v1* manager);
void DestroyOutputInfo(OutputInfo* info);

inline bool OutputReady(const OutputInfo& info) { return info.done && info.hasLayout; }

// The output's logical area, from xdg-output, else from its mode and scale.
Rect OutputLogicalRect(const OutputInfo& info);
