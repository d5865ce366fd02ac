#pragma once
// fenwarth's Wayland side: its row of the window systems' table.
#include "frame/window_system.h"

extern const WindowSystemSide kWaylandSide;
