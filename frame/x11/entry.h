#pragma once
// fenwarth's X11 side: its row of the window systems' table.
#include "frame/window_system.h"

extern const WindowSystemSide kX11Side;
