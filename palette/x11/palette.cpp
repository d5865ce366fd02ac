#include "palette/x11/palette.h"

namespace {

// An 8-bit visual's colormap has kDevicePaletteEntries. X colour channels are 16 bits: v * 257 puts v in both bytes.
constexpr unsigned short kChannelScale = 257;

void StoreColours(Display* display, Colormap colormap, const PaletteEntry* entries, int count)
{
    XColor colours[kDevicePaletteEntries];
    for (int i = 0; i < kDevicePaletteEntries; ++i) {
        const PaletteEntry e = i < count ? entries[i] : PaletteEntry{0, 0, 0, 0};
        colours[i].pixel = static_cast<unsigned long>(i);
        colours[i].red = static_cast<unsigned short>(e.peRed * kChannelScale);
        colours[i].green = static_cast<unsigned short>(e.peGreen * kChannelScale);
        colours[i].blue = static_cast<unsigned short>(e.peBlue * kChannelScale);
        colours[i].flags = DoRed | DoGreen | DoBlue;
    }
    XStoreColors(display, colormap, colours, kDevicePaletteEntries);
}

}  // namespace

ColormapState CreateSaverColormap(Display* display, int screen, Visual* visual)
{
    ColormapState state{};
    state.colormap = XCreateColormap(display, RootWindow(display, screen), visual, AllocAll);
    StoreColours(display, state.colormap, nullptr, 0);
    state.stepsShown = kNothingShown;
    return state;
}

void ShowSaverColormap(Display* display, ColormapState& state, Window window, bool setAttribute)
{
    if (setAttribute) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes)) {
            state.window = window;
            state.windowDefault = attributes.colormap;
            XSetWindowColormap(display, window, state.colormap);
        }
    }
    XInstallColormap(display, state.colormap);
}

uint32_t CyclePalette(Display* display, ColormapState& state, uint64_t cyclingMs)
{
    const double ms = static_cast<double>(cyclingMs);
    const uint64_t steps = static_cast<uint64_t>(CyclingStepsAfter(ms));
    if (steps != state.stepsShown) {
        PaletteEntry shown[kLogicalEntries];
        ShownPalette(state.table, steps, shown);
        StoreColours(display, state.colormap, shown, kLogicalEntries);
        state.stepsShown = steps;
    }
    return MsToNextCyclingStep(ms);
}

void RestoreColormap(Display* display, int screen, ColormapState& state, bool windowExists)
{
    if (state.window != None && windowExists) XSetWindowColormap(display, state.window, state.windowDefault);
    XInstallColormap(display, DefaultColormap(display, screen));
    XFreeColormap(display, state.colormap);
    state = ColormapState{};
}
