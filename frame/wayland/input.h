#pragma once
// The saver's input on Wayland: any key or button pressed, a touch, or the
// pointer travelling more than 4 pixels from where it was first seen ends it;
// the pointer entering a surface (one mapped under a resting pointer gets an
// enter) does not. The pointer is hidden over the saver's surfaces. Devices
// come and go with the seat's capabilities (a headless seat has none at first).
#include <wayland-client.h>

#include "common/geometry.h"

struct SaverInput {
    wl_seat* seat;
    wl_keyboard* keyboard;
    wl_pointer* pointer;
    wl_touch* touch;
    bool ended;  // the input that ends the saver has come
    bool pointerSeen;
    double firstX;  // where the pointer was first seen, in layout coordinates
    double firstY;
    wl_surface* pointerSurface;  // the surface under the pointer, and its place in the layout
    Point pointerOrigin;
    // Where a surface lies in the layout: its output's logical position.
    Point (*surfaceOrigin)(void* context, wl_surface* surface);
    void* context;
};

// Watches the seat's devices (the callback set by the caller); the seat is input's from now on.
void WatchSaverInput(SaverInput& input, wl_seat* seat);
// Releases the devices and the seat.
void StopSaverInput(SaverInput& input);
