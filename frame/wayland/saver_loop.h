#pragma once
// The saver's one thread on Wayland: the compositor's events, every area's
// picture advanced at its pace, and the stop signals, from one wait
// (common/posix/event_wait.h). The globals (globals.h), the surfaces and their
// roles (saver_window.h), their pictures (field/wayland/pictures.h) and the
// seat's input (input.h) are made here and undone before it returns.
#include <wayland-client.h>

#include <cstdint>

#include "frame/wayland/saver_window.h"

struct WaylandRun {
    WaylandShape shape;
    uint32_t seed;  // the first area's
    uint64_t pacePixelsPerSecond;
    bool palette;
};

struct WaylandEnd {
    int status;  // 0: ended by input or a surface the compositor closed; 1: a failure (said in one line)
    int signal;  // the stop signal that ended it, else 0
};

// Runs until a stop signal, ending input, a surface closed by the compositor,
// or the connection lost.
WaylandEnd RunWaylandLoop(wl_display* display, const WaylandRun& run);
