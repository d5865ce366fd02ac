#pragma once
// The saver's one thread on Wayland: the compositor's events, every area's
// picture advanced at the saver's pace, and the stop signals, from one poll()
// loop. Saver mode puts an overlay-layer surface on each output (full-screen
// windows where the compositor has no layer shell), background mode one on the
// background layer, and a window of its own is one toplevel. It returns the exit
// status, with everything it made undone.
#include <wayland-client.h>

#include <cstdint>

enum class WaylandShape {
    Saver,       // over everything, ended by input
    Background,  // under everything, taking no input
    Window,      // one toplevel of its own
};

constexpr int32_t kOwnWindowWidth = 640;  // logical pixels, fenwarth-render's default size
constexpr int32_t kOwnWindowHeight = 480;

// Runs until a stop signal (stopFd readable), ending input, a surface closed by
// the compositor (status 0), or the connection lost (one line, status 1).
int RunWaylandLoop(wl_display* display, WaylandShape shape, uint32_t seed, int stopFd);
