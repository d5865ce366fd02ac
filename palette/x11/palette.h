#pragma once
// Palette mode on an 8-bit PseudoColor visual: the saver's palette table and a
// colormap of our own whose entry i is logical palette entry i, so the image's
// pixels are the entries the picture loop draws; the cycling clock stores the
// shown palette into it step by step.
#include <X11/Xlib.h>

#include <cstdint>

#include "palette/palette_table.h"
#include "palette/recolour.h"

struct ColormapState {
    PaletteTable table;  // the pictures rebuild its ramps
    Colormap colormap;
    Window window;           // whose colormap attribute was changed, or None
    Colormap windowDefault;  // what that attribute was
    uint64_t stepsShown;     // cycling steps the colormap shows; kNoStepShown before the first store
};

// Makes the colormap, all black, showing nothing yet. Does not install it.
ColormapState CreateSaverColormap(Display* display, int screen, Visual* visual);

// Shows the colormap on the window: as its attribute (except on the root, which
// must never be left without one if we end abruptly) and installed.
void ShowSaverColormap(Display* display, ColormapState& state, Window window, bool setAttribute);

// Stores the palette of the cycling step due after the given milliseconds of
// cycling, unless the colormap shows it already; the milliseconds until the next step.
uint32_t CyclePalette(Display* display, ColormapState& state, uint64_t cyclingMs);

// The table was made anew (the pictures started again): the next cycle stores
// it whatever step the colormap shows.
inline void ForgetShownPalette(ColormapState& state) { state.stepsShown = kNoStepShown; }

// Gives the window its colormap back when it still exists, installs the
// screen's default map again, and frees ours.
void RestoreColormap(Display* display, int screen, ColormapState& state, bool windowExists);

// Palette mode on a TrueColor visual, recoloured in memory at each cycling
// step: the layout of the shown palette's words for the visual, when its
// pixels are 32 bits with three 8-bit channels (24- and 32-bit visuals; a
// 32-bit visual's other bits, its alpha, are set). False otherwise (16 bits).
bool RecolourLayout(Display* display, const Visual* visual, int depth, WordLayout& layout);
