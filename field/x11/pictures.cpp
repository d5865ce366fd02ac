#include "field/x11/pictures.h"

#include <algorithm>

#include "field/x11/monitors.h"

namespace {

// The window's areas as it lies now, or false when it cannot be asked.
bool CurrentAreas(const WindowPictures& p, AreaList& areas)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(p.display, p.window, &attributes)) return false;
    int x = 0;
    int y = 0;
    Window child;
    XTranslateCoordinates(p.display, p.window, RootWindow(p.display, p.screen), 0, 0, &x, &y, &child);
    areas = ListMonitorAreas(p.display, p.screen, Rect{0, 0, attributes.width, attributes.height}, Point{x, y});
    return true;
}

bool SameAreas(const AreaList& a, const AreaList& b)
{
    if (a.client != b.client || a.count != b.count) return false;
    return std::equal(a.areas, a.areas + a.count, b.areas);
}

void StartOnAreas(WindowPictures& p)
{
    const PixelFormat* format = p.paletteMode ? nullptr : &p.format;
    PixelSink sinks[kMaxMonitors];
    p.drawn = DrawnAreaCount(p.areas, p.paletteMode);
    for (int32_t i = 0; i < p.drawn; ++i) {
        if (!CreateAreaImage(p.display, p.visual, p.depth, p.share, p.areas.areas[i], format, p.images[i])) {
            p.drawn = i;  // no memory for the rest: they stay black
            break;
        }
        sinks[i] = PixelSink{&p.images[i], &SetAreaPixel};
    }
    StartAreaPictures(p.pictures, p.areas, p.drawn, p.paletteMode, p.table, p.seed, sinks);
    RepaintPictures(p, p.areas.client);
}

}  // namespace

void SetUpPictures(WindowPictures& p, Display* display, int screen, Window window, Visual* visual, int depth,
                   GC gc, bool paletteMode, PaletteTable* table, uint32_t seed)
{
    p = WindowPictures{};
    p.display = display;
    p.screen = screen;
    p.window = window;
    p.visual = visual;
    p.depth = depth;
    p.gc = gc;
    p.paletteMode = paletteMode;
    p.table = table;
    p.seed = seed;
    p.share = CanShareImages(display);
    if (!paletteMode) {
        p.format = MakePixelFormat(static_cast<uint32_t>(visual->red_mask), static_cast<uint32_t>(visual->green_mask),
                                   static_cast<uint32_t>(visual->blue_mask));
    }
}

void StartPictures(WindowPictures& p)
{
    if (CurrentAreas(p, p.areas)) StartOnAreas(p);
}

bool FollowGeometry(WindowPictures& p)
{
    AreaList now;
    if (!CurrentAreas(p, now) || SameAreas(now, p.areas)) return false;
    StopPictures(p);
    p.areas = now;
    StartOnAreas(p);
    return true;
}

uint32_t AdvancePictures(WindowPictures& p, uint32_t elapsedMs)
{
    const uint32_t wait = AdvanceAreaPictures(p.pictures, elapsedMs, kFrameIntervalMs);
    for (int32_t i = 0; i < p.drawn; ++i) SendChanges(p.display, p.window, p.gc, p.images[i]);
    return wait;
}

void RepaintPictures(WindowPictures& p, const Rect& part)
{
    RepaintFromImages(p.display, p.window, p.gc, p.images, p.drawn, part);
}

void StopPictures(WindowPictures& p)
{
    for (int32_t i = 0; i < p.drawn; ++i) DestroyAreaImage(p.display, p.images[i]);
    p.drawn = 0;
    p.pictures.count = 0;
}
