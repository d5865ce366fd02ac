#pragma once
// The pictures of a window's drawing areas on X11: each area that draws has an
// image (surfaces.h) and a paced picture of the core's (field/area_pictures.h),
// started when the window's areas are known, started again when a move or a
// resize changes them, advanced from the event loop and sent as they change.
#include <X11/Xlib.h>

#include <cstdint>

#include "field/area_pictures.h"
#include "field/x11/pixel_format.h"
#include "field/x11/surfaces.h"

constexpr uint32_t kFrameIntervalMs = 16;  // between sends while drawing (at most 33 ms)

struct WindowPictures {
    Display* display;
    int screen;
    Window window;
    Visual* visual;
    int depth;
    GC gc;  // foreground black, no graphics exposures
    bool paletteMode;     // 8-bit PseudoColor; otherwise TrueColor
    PaletteTable* table;  // palette mode: the palette's table, whose ramps the pictures rebuild
    uint32_t seed;        // the first area's
    bool share;           // images through shared memory
    PixelFormat format;   // TrueColor: the visual's
    AreaList areas;
    int32_t drawn;  // areas with an image and a picture
    AreaImage images[kMaxMonitors];
    AreaPictures pictures;
};

// Readies the window's pictures; nothing is drawn until StartPictures.
void SetUpPictures(WindowPictures& p, Display* display, int screen, Window window, Visual* visual, int depth,
                   GC gc, bool paletteMode, PaletteTable* table, uint32_t seed);

// Lists the window's areas and starts picture 1 on each that draws (all of
// them, or the primary alone in palette mode; those no memory is left for stay
// black), and paints the window. Nothing when the window cannot be asked.
void StartPictures(WindowPictures& p);

// After a move or a resize: when the areas changed, the pictures start again,
// the same seeds at the new sizes. True if they did (in palette mode the table
// is then new).
bool FollowGeometry(WindowPictures& p);

// Advances every picture by elapsedMs and sends what changed; the milliseconds
// until there is more to do, kNoPictureDue when nothing will be.
uint32_t AdvancePictures(WindowPictures& p, uint32_t elapsedMs);

// Paints the part of the window (an exposure) from the images, black elsewhere.
void RepaintPictures(WindowPictures& p, const Rect& part);

// Frees the images; the window keeps what it shows.
void StopPictures(WindowPictures& p);
