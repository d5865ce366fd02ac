#pragma once
// fenwarth's Wayland side, behind one call as the X11 side is.
#include "frame/options.h"

struct wl_display;

// The compositor WAYLAND_DISPLAY names (else wayland-0); null when none answers.
wl_display* ConnectCompositor();

// Prints the seed and runs the saver, the wallpaper or the window on the
// connection until it ends; the exit status. The connection is closed after;
// a stop signal then ends the process by itself (EndBySignal).
int RunWaylandSaver(wl_display* display, const SaverOptions& options, int stopFd);
