#pragma once
// The monitors a window lies on, as the server lists them: RandR 1.5 monitors
// (primary first), else Xinerama heads, else the screen as one monitor.
#include <X11/Xlib.h>

#include "field/drawing_areas.h"

// The window's drawing areas: its parts on each monitor, in window coordinates.
// client is the window's size at (0, 0); origin its top left on the root.
AreaList ListMonitorAreas(Display* display, int screen, const Rect& client, Point origin);
