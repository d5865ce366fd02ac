#pragma once
// The monitors a full-screen saver window covers, as parts of its client area.
#include <windows.h>

#include "field/drawing_areas.h"

// The window's drawing areas: the parts of its client area that lie on a monitor,
// in client coordinates, the primary's first. A window with a parent (the
// preview), and a system that cannot list its monitors (Windows 95, NT 4.0: the
// functions are looked up at run time), get the whole client area as their one part.
AreaList ListMonitorAreas(HWND window, const RECT& client);
