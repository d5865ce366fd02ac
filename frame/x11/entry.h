#pragma once
// fenwarth's X11 side, behind one call as the Wayland side is.
#include "frame/options.h"

// Opens the display, finds the window to draw in, prints the seed and runs the
// loop until stopFd is readable or the window goes; the exit status.
int RunX11Saver(const SaverOptions& options, int stopFd);
