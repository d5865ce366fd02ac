#pragma once
// The saver's surfaces on Wayland and their roles: in saver mode one
// overlay-layer surface on each output (a full-screen toplevel where the
// compositor has no layer shell), in background mode one on the background
// layer, or one toplevel of its own. Each takes the size the compositor
// configures and a buffer of the device pixels its output has (an integer
// buffer scale, or a viewport at a fractional scale), which the pictures draw
// (field/wayland/pictures.h); outputs take their places in the layout's order
// as they come and free their surfaces as they go.
#include <wayland-client.h>

#include <string>
#include <vector>

#include "common/geometry.h"
#include "field/wayland/pictures.h"
#include "frame/wayland/globals.h"

enum class WaylandShape {
    Saver,       // over everything, ended by input
    Background,  // under everything, taking no input
    Window,      // one toplevel of its own
};

struct SaverSurface;  // one surface, its role and its scale

struct SaverWindows {
    WaylandShape shape;
    WaylandGlobals* globals;
    WaylandPictures* pictures;
    std::vector<SaverSurface*> surfaces;
    // The first outputs take the layout's places (their seeds); an output
    // added later takes the next place none has had, so that it shows a
    // picture of its own wherever it lies, and the others keep theirs.
    bool firstPlaced;
    int32_t nextPlace;
};

void SetUpSaverWindows(SaverWindows& w, WaylandShape shape, WaylandGlobals& globals, WaylandPictures& pictures);

// Makes the window, or a surface for each output ready; the others follow as
// they become ready (FollowOutputs). The line to say when the compositor lacks
// what the shape needs, else empty; one line on stderr when saver mode falls
// back to full-screen windows.
std::string StartSaverWindows(SaverWindows& w);

// Each ready output without a surface gets one; one whose description changed
// takes its pixels again.
void FollowOutputs(SaverWindows& w);

// The output is going: its surface goes, and the own window leaves it.
void ForgetOutput(SaverWindows& w, OutputInfo* output);

// Whether the compositor closed a surface (a layer surface, a window).
bool AnySurfaceClosed(const SaverWindows& w);

// Where a surface lies in the layout: its output's logical position (0, 0 for the own window).
Point SurfaceOrigin(const SaverWindows& w, wl_surface* surface);

// Frees every surface, its role and its area.
void StopSaverWindows(SaverWindows& w);
