#pragma once
// The saver's one thread on Wayland: the compositor's events, every area's
// picture advanced at its pace, and the stop signals, from one poll() loop.
// Saver mode puts an overlay-layer surface on each output (full-screen windows
// where the compositor has no layer shell), background mode one on the
// background layer, and a window of its own is one toplevel. Everything it
// made is undone before it returns.
#include <wayland-client.h>

#include <cstdint>

#include "field/wayland/pictures.h"

struct WaylandRun {
    WaylandShape shape;
    uint32_t seed;  // the first area's
    uint64_t pacePixelsPerSecond;
    bool palette;
};

struct WaylandEnd {
    int status;  // 0: ended by input or a surface the compositor closed; 1: the connection lost (said in one line)
    int signal;  // the stop signal that ended it, else 0
};

// Runs until a stop signal (stopFd readable), ending input, a surface closed by
// the compositor, or the connection lost.
WaylandEnd RunWaylandLoop(wl_display* display, const WaylandRun& run, int stopFd);
