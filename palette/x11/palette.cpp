#include "palette/x11/palette.h"

#include <bit>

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
    state.stepsShown = kNoStepShown;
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
    if (const std::optional<uint64_t> steps = NewCyclingStep(state.stepsShown, ms)) {
        PaletteEntry shown[kLogicalEntries];
        ShownPalette(state.table, *steps, shown);
        StoreColours(display, state.colormap, shown, kLogicalEntries);
        state.stepsShown = *steps;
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

namespace {

constexpr int kRecolouredBitsPerPixel = 32;
constexpr unsigned long kEightBitChannel = 0xFF;

bool EightBitShift(unsigned long mask, uint8_t& shift)
{
    if (mask == 0) return false;
    const int low = std::countr_zero(mask);
    if ((mask >> low) != kEightBitChannel || low > kRecolouredBitsPerPixel - 8) return false;
    shift = static_cast<uint8_t>(low);
    return true;
}

}  // namespace

bool RecolourLayout(Display* display, const Visual* visual, int depth, WordLayout& layout)
{
    int count = 0;
    int bitsPerPixel = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == depth) bitsPerPixel = formats[i].bits_per_pixel;
    }
    if (formats != nullptr) XFree(formats);
    if (bitsPerPixel != kRecolouredBitsPerPixel) return false;
    if (!EightBitShift(visual->red_mask, layout.redShift) || !EightBitShift(visual->green_mask, layout.greenShift) ||
        !EightBitShift(visual->blue_mask, layout.blueShift)) {
        return false;
    }
    const unsigned long channels = visual->red_mask | visual->green_mask | visual->blue_mask;
    layout.setBits = depth == kRecolouredBitsPerPixel ? static_cast<uint32_t>(~channels) : 0;
    return true;
}
