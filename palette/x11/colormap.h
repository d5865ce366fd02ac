#pragma once
// Palette mode on an 8-bit PseudoColor visual: a colormap of our own whose
// entry i is logical palette entry i, so the image's pixels are the entries
// the picture loop draws; cycling stores the shown palette into it.
#include <X11/Xlib.h>

#include <cstdint>

#include "palette/palette_table.h"

constexpr uint64_t kNothingShown = UINT64_MAX;  // stepsShown before the first store

struct ColormapState {
    Colormap colormap;
    Window window;           // whose colormap attribute was changed, or None
    Colormap windowDefault;  // what that attribute was
    uint64_t stepsShown;     // cycling steps the colormap shows
};

// Makes the colormap, all black, showing nothing yet. Does not install it.
ColormapState CreateSaverColormap(Display* display, int screen, Visual* visual);

// Shows the colormap on the window: as its attribute (except on the root, which
// must never be left without one if we end abruptly) and installed.
void ShowSaverColormap(Display* display, ColormapState& state, Window window, bool setAttribute);

// Stores the palette as it shows after the given number of cycling steps.
void StoreShownPalette(Display* display, ColormapState& state, const PaletteTable& table, uint64_t steps);

// Gives the window its colormap back when it still exists, installs the
// screen's default map again, and frees ours.
void RestoreColormap(Display* display, int screen, ColormapState& state, bool windowExists);
