#include "field/x11/pictures.h"

#include <algorithm>

#include "field/entry_plane.h"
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

void DiscardPixel(void*, int32_t, int32_t, uint32_t) {}

PicturesStart StartOnAreas(WindowPictures& p)
{
    const bool recoloured = p.mode == ColourMode::Recoloured;
    const PixelFormat* format = p.mode == ColourMode::TrueColour ? &p.format : nullptr;
    PicturesStart start{true, {}};
    PixelSink sinks[kMaxMonitors];
    PaletteTable* tables[kMaxMonitors];
    p.drawn = DrawnAreaCount(p.areas, p.mode == ColourMode::Colormap);
    p.imaged = 0;
    for (int32_t i = 0; i < p.drawn; ++i) {
        const Rect& area = p.areas.areas[i];
        AreaImage& image = p.images[i];
        tables[i] = recoloured ? &p.tables[i] : p.colormapTable;
        p.stepsShown[i] = kNoStepShown;
        if (CreateAreaImage(p.display, p.visual, p.depth, p.share, area, format, recoloured, image)) {
            sinks[i] = recoloured ? PixelSink{&image.plane, &SetPlaneEntry} : PixelSink{&image, &SetAreaPixel};
            ++p.imaged;
            continue;
        }
        // It stays black, its picture drawn nowhere, so that the other areas keep their seeds.
        sinks[i] = PixelSink{nullptr, &DiscardPixel};
        start.lines.push_back("no memory for the image of the " + std::to_string(RectWidth(area)) + " x " +
                              std::to_string(RectHeight(area)) + " area at " + std::to_string(area.left) + ", " +
                              std::to_string(area.top));
    }
    StartAreaPictures(p.pictures, p.areas, p.drawn,
                      AreaPictureStart{p.mode != ColourMode::TrueColour, p.seed, p.pacePixelsPerSecond}, tables,
                      sinks);
    RepaintPictures(p, p.areas.client);
    return start;
}

}  // namespace

void SetUpPictures(WindowPictures& p, Display* display, int screen, Window window, Visual* visual, int depth,
                   GC gc, ColourMode mode, const WordLayout& layout, PaletteTable* colormapTable, uint32_t seed,
                   uint64_t pacePixelsPerSecond)
{
    p = WindowPictures{};
    p.display = display;
    p.screen = screen;
    p.window = window;
    p.visual = visual;
    p.depth = depth;
    p.gc = gc;
    p.mode = mode;
    p.layout = layout;
    p.colormapTable = colormapTable;
    p.seed = seed;
    p.pacePixelsPerSecond = pacePixelsPerSecond;
    p.share = CanShareImages(display);
    if (mode == ColourMode::TrueColour) {
        p.format = MakePixelFormat(static_cast<uint32_t>(visual->red_mask), static_cast<uint32_t>(visual->green_mask),
                                   static_cast<uint32_t>(visual->blue_mask));
    }
}

PicturesStart StartPictures(WindowPictures& p)
{
    if (!CurrentAreas(p, p.areas)) return PicturesStart{false, {}};
    return StartOnAreas(p);
}

PicturesStart FollowGeometry(WindowPictures& p)
{
    AreaList now;
    if (!CurrentAreas(p, now) || SameAreas(now, p.areas)) return PicturesStart{false, {}};
    StopPictures(p);
    p.areas = now;
    return StartOnAreas(p);
}

bool NoAreaDrawn(const WindowPictures& p) { return p.drawn > 0 && p.imaged == 0; }

uint32_t AdvancePictures(WindowPictures& p, uint32_t elapsedMs)
{
    const uint32_t wait = AdvanceAreaPictures(p.pictures, elapsedMs);
    // Recoloured areas show their entries at the next cycling step, all at once.
    if (p.mode != ColourMode::Recoloured) {
        for (int32_t i = 0; i < p.drawn; ++i) {
            if (p.images[i].image != nullptr) SendChanges(p.display, p.window, p.gc, p.images[i]);
        }
    }
    return wait;
}

uint32_t CyclePictures(WindowPictures& p, uint64_t cyclingMs)
{
    const double ms = static_cast<double>(cyclingMs);
    for (int32_t i = 0; i < p.drawn; ++i) {
        const std::optional<uint64_t> steps = NewCyclingStep(p.stepsShown[i], ms);
        if (p.images[i].image == nullptr || !steps) continue;
        uint32_t words[kShownWords];
        ShownWords(p.tables[i], *steps, p.layout, words);
        // An image the server still reads shows the step once it is done.
        if (RecolourAndSend(p.display, p.window, p.gc, p.images[i], words)) p.stepsShown[i] = *steps;
    }
    return MsToNextCyclingStep(ms);
}

void NotePicturesEvent(WindowPictures& p, const XEvent& event)
{
    if (p.share && event.type == XShmGetEventBase(p.display) + ShmCompletion) {
        NoteSendComplete(p.images, p.drawn, reinterpret_cast<const XShmCompletionEvent&>(event));
    }
}

void RepaintPictures(WindowPictures& p, const Rect& part)
{
    RepaintFromImages(p.display, p.window, p.gc, p.images, p.drawn, part);
}

void StopPictures(WindowPictures& p)
{
    for (int32_t i = 0; i < p.drawn; ++i) DestroyAreaImage(p.display, p.images[i]);
    p.drawn = 0;
    p.imaged = 0;
    p.pictures.count = 0;
}
