#pragma once
// Where each output of a layout-based desktop (Wayland) stands among the others,
// whether a surface covers them all, and how a surface covering one maps its
// buffer's pixels onto the output's, so that every device pixel gets one pixel
// of the picture. Platform-free.
#include <cstdint>

#include "common/geometry.h"

// The place of positions[which] when the outputs are ordered by their logical
// position, x first, then y, the listing order breaking ties: the area index
// whose monitor seed the output's picture takes.
int32_t LayoutPlace(const Point* positions, int32_t count, int32_t which);

// Whether a surface of width x height logical pixels covers every output of a
// layout of more than one (the bounding box of their logical rectangles): a
// full-screen toplevel that the compositor lays over all of them, as cage does
// with each one, under which another such toplevel cannot be seen.
bool CoversLayout(const Rect* outputs, int32_t count, int32_t width, int32_t height);

constexpr uint32_t kScaleDenominator = 120;  // fractional scales come in 120ths
constexpr uint32_t kNoPreferredScale = 0;

struct OutputPixels {
    int32_t logicalWidth;   // the surface's size as configured, in logical pixels
    int32_t logicalHeight;
    int32_t outputScale;    // the output's integer scale
    int32_t modeWidth;      // the output's device pixels, as its content lies (transform applied)
    int32_t modeHeight;
    uint32_t preferredScale;  // in 120ths from the fractional-scale protocol, or kNoPreferredScale
    bool coversOutput;      // the surface is the output's whole logical area
    bool hasViewporter;
};

struct SurfaceScaling {
    int32_t bufferWidth;  // the picture's size: device pixels
    int32_t bufferHeight;
    int32_t bufferScale;  // for wl_surface.set_buffer_scale; 1 with a viewport
    bool viewport;        // the buffer is mapped onto the logical size by a viewport
};

// An integer scale takes a buffer of the logical size times the scale at that
// buffer scale. A fractional one, where a viewport can map it, takes a buffer
// of the scaled size (rounded) shown at the logical size; so does a surface
// covering an output whose mode is not its logical size times the integer scale
// (a compositor that rounds a fractional scale up and says only the integer).
// Without a viewport the compositor scales, and the picture is as near as it gets.
SurfaceScaling ChooseSurfaceScaling(const OutputPixels& output);
