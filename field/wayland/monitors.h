#pragma once
// The compositor's outputs as the saver needs them: each one's place in the
// layout (from xdg-output: wl_output's own geometry says 0,0 for every output
// on some compositors), its logical size, its current mode in device pixels and
// its integer scale. An output counts once the compositor has sent all of it.
#include <wayland-client.h>

#include <cstdint>

#include "common/geometry.h"
#include "wayland/xdg-output-unstable-v1-client-protocol.h"

// The highest versions whose events the listeners here handle: wl_output's
// done and scale; from xdg-output's 3 on, wl_output.done also ends its part of
// a description.
constexpr uint32_t kOutputVersion = 3;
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

// Follows the output (the global of that name, bound at kOutputVersion at
// most) and asks for its layout through manager (which may be null).
OutputInfo* CreateOutputInfo(wl_output* output, uint32_t name, zxdg_output_manager_v1* manager);
// Releases the output too.
void DestroyOutputInfo(OutputInfo* info);

inline bool OutputReady(const OutputInfo& info) { return info.done && info.hasLayout; }

// The output's place in the layout among those of the outputs that are ready
// (LayoutPlace): the area index whose seed its picture takes.
int32_t OutputPlace(OutputInfo* const* outputs, int32_t count, const OutputInfo* output);

// The output's logical area, from xdg-output, else from its mode and scale.
Rect OutputLogicalRect(const OutputInfo& info);
