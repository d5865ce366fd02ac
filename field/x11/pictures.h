#pragma once
// The pictures of a window's drawing areas on X11: each area that draws has an
// image (surfaces.h) and a paced picture of the core's (field/area_pictures.h),
// started when the window's areas are known, started again when a move or a
// resize changes them, advanced from the event loop and sent as they change.
#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "field/area_pictures.h"
#include "field/x11/pixel_format.h"
#include "field/x11/surfaces.h"
#include "palette/recolour.h"

enum class ColourMode {
    TrueColour,  // each pixel its fixed colour
    Colormap,    // palette mode on 8-bit PseudoColor: the one colormap cycles, for the primary's picture
    Recoloured,  // palette mode on TrueColor: every area's entries recoloured at each cycling step
};

struct WindowPictures {
    Display* display;
    int screen;
    Window window;
    Visual* visual;
    int depth;
    GC gc;  // foreground black, no graphics exposures
    ColourMode mode;
    PaletteTable* colormapTable;  // ColourMode::Colormap: the colormap's, whose ramps the picture rebuilds
    uint32_t seed;                // the first area's
    uint64_t pacePixelsPerSecond;
    bool share;           // images through shared memory
    PixelFormat format;   // TrueColour: the visual's
    WordLayout layout;    // Recoloured: the visual's
    AreaList areas;
    int32_t drawn;   // areas with a picture; those without memory for an image have none (image null)
    int32_t imaged;  // areas with an image
    AreaImage images[kMaxMonitors];
    PaletteTable tables[kMaxMonitors];  // Recoloured: each area's own
    uint64_t stepsShown[kMaxMonitors];  // Recoloured: the cycling steps each image shows
    AreaPictures pictures;
};

// Readies the window's pictures; nothing is drawn until StartPictures.
void SetUpPictures(WindowPictures& p, Display* display, int screen, Window window, Visual* visual, int depth,
                   GC gc, ColourMode mode, const WordLayout& layout, PaletteTable* colormapTable, uint32_t seed,
                   uint64_t pacePixelsPerSecond);

// What a start of the pictures did: whether they started (again), and a line
// to say for each area no memory was left for, which stays black.
struct PicturesStart {
    bool started;
    std::vector<std::string> lines;
};

// Lists the window's areas and starts picture 1 on each that draws (all of
// them, or the primary alone with a colormap), and paints the window. Nothing
// when the window cannot be asked.
PicturesStart StartPictures(WindowPictures& p);

// After a move or a resize: when the areas changed, the pictures start again,
// the same seeds at the new sizes (with a colormap, its table is then new).
PicturesStart FollowGeometry(WindowPictures& p);

// Whether there are areas and none of them could be given its image.
bool NoAreaDrawn(const WindowPictures& p);

// Advances every picture by elapsedMs and sends what changed; the milliseconds
// until there is more to do, kNoPictureDue when nothing will be.
uint32_t AdvancePictures(WindowPictures& p, uint32_t elapsedMs);

// Recoloured: shows every area through its palette as it is after the given
// milliseconds of cycling, when the step is new; the milliseconds until the next step.
uint32_t CyclePictures(WindowPictures& p, uint64_t cyclingMs);

// An event for the pictures (the server done with an image sent whole).
void NotePicturesEvent(WindowPictures& p, const XEvent& event);

// Paints the part of the window (an exposure) from the images, black elsewhere.
void RepaintPictures(WindowPictures& p, const Rect& part);

// Frees the images; the window keeps what it shows.
void StopPictures(WindowPictures& p);
