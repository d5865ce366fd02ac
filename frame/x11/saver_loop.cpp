#include "frame/x11/saver_loop.h"

#include <poll.h>
#include <time.h>

#include <algorithm>

#include "field/paced_picture.h"
#include "field/x11/area_images.h"
#include "field/x11/monitors.h"
#include "palette/x11/colormap.h"

namespace {

constexpr uint32_t kNoWait = UINT32_MAX;
constexpr uint64_t kMsPerSecond = 1000;
constexpr char kWindowTitle[] = "Fenwarth";

struct SaverState {
    Display* display;
    int screen;
    SaverWindow target;
    uint32_t seed;
    GC gc;
    bool share;
    PixelFormat format;
    PaletteTable table;
    ColormapState colormap;
    AreaList areas;
    int drawn;  // areas with a picture: all of them, or the primary alone in palette mode
    AreaImage images[kMaxMonitors];
    PacedPicture pictures[kMaxMonitors];
    Atom protocols;  // WM_PROTOCOLS, whose WM_DELETE_WINDOW message asks an own window to close
    Atom deleteWindow;
};

// The window whose destruction ends the loop, seen by the error handler too:
// a request about it failing means it is gone.
Window watchedWindow = None;
bool windowGone = false;

int NoteError(Display*, XErrorEvent* error)
{
    if (error->resourceid == watchedWindow && (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        windowGone = true;
    }
    return 0;
}

uint64_t NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * kMsPerSecond + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

Window CreateOwnWindow(SaverState& s)
{
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0;  // black in both modes
    attributes.border_pixel = 0;
    attributes.colormap = s.target.paletteMode ? s.colormap.colormap : DefaultColormap(s.display, s.screen);
    const Window window = XCreateWindow(s.display, RootWindow(s.display, s.screen), 0, 0, kOwnWindowWidth,
                                        kOwnWindowHeight, 0, s.target.depth, InputOutput, s.target.visual,
                                        CWBackPixel | CWBorderPixel | CWColormap, &attributes);
    XStoreName(s.display, window, kWindowTitle);
    XSetWMProtocols(s.display, window, &s.deleteWindow, 1);
    XMapWindow(s.display, window);
    return window;
}

// The window's areas as it lies now, or false when it cannot be asked.
bool CurrentAreas(SaverState& s, AreaList& areas)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(s.display, s.target.window, &attributes)) return false;
    int x = 0;
    int y = 0;
    Window child;
    XTranslateCoordinates(s.display, s.target.window, RootWindow(s.display, s.screen), 0, 0, &x, &y, &child);
    areas = ListMonitorAreas(s.display, s.screen, Rect{0, 0, attributes.width, attributes.height}, Point{x, y});
    return true;
}

bool SameAreas(const AreaList& a, const AreaList& b)
{
    if (a.client != b.client || a.count != b.count) return false;
    return std::equal(a.areas, a.areas + a.count, b.areas);
}

void StartPictures(SaverState& s)
{
    s.drawn = s.target.paletteMode ? 1 : s.areas.count;
    for (int i = 0; i < s.drawn; ++i) {
        const Rect& area = s.areas.areas[i];
        const PixelFormat* format = s.target.paletteMode ? nullptr : &s.format;
        if (!CreateAreaImage(s.display, s.target.visual, s.target.depth, s.share, area, format, s.images[i])) {
            s.drawn = i;  // no memory for the rest: they stay black
            break;
        }
        const PictureSettings settings{Rect{0, 0, RectWidth(area), RectHeight(area)}, s.target.paletteMode, &s.table};
        StartPacedPicture(s.pictures[i], settings, MonitorSeed(s.seed, i));
    }
    s.colormap.stepsShown = kNothingShown;  // the table is new
    RepaintFromImages(s.display, s.target.window, s.gc, s.images, s.drawn, s.areas.client);
}

void StopPictures(SaverState& s)
{
    for (int i = 0; i < s.drawn; ++i) DestroyAreaImage(s.display, s.images[i]);
    s.drawn = 0;
}

// A move or a resize that changes the areas starts the pictures again, the same seeds at the new sizes.
void FollowGeometry(SaverState& s)
{
    AreaList now;
    if (!CurrentAreas(s, now) || SameAreas(now, s.areas)) return;
    StopPictures(s);
    s.areas = now;
    StartPictures(s);
}

// False when the event ends the run.
bool HandleEvent(SaverState& s, const XEvent& event)
{
    switch (event.type) {
    case Expose:
        if (event.xexpose.window == s.target.window) {
            const XExposeEvent& e = event.xexpose;
            RepaintFromImages(s.display, s.target.window, s.gc, s.images, s.drawn,
                              Rect{e.x, e.y, e.x + e.width, e.y + e.height});
        }
        return true;
    case ConfigureNotify:
        if (event.xconfigure.window == s.target.window) FollowGeometry(s);
        return true;
    case DestroyNotify:
        if (event.xdestroywindow.window == s.target.window) windowGone = true;
        return !windowGone;
    case ClientMessage:
        return !(s.target.own && event.xclient.message_type == s.protocols && event.xclient.format == 32 &&
                 static_cast<Atom>(event.xclient.data.l[0]) == s.deleteWindow);
    default:
        return true;
    }
}

// Advances every picture by elapsedMs and sends what changed; the milliseconds
// until there is more to do.
uint32_t AdvancePictures(SaverState& s, uint32_t elapsedMs)
{
    uint32_t wait = kNoWait;
    for (int i = 0; i < s.drawn; ++i) {
        const PixelSink sink{&s.images[i], SetAreaPixel};
        const uint32_t due = AdvancePacedPicture(s.pictures[i], elapsedMs, sink);
        SendChanges(s.display, s.target.window, s.gc, s.images[i]);
        wait = std::min(wait, due == 0 ? kFrameIntervalMs : due);
    }
    return wait;
}

// Stores the palette of the current cycling step; the milliseconds until the next.
uint32_t CyclePalette(SaverState& s, uint64_t sinceStartMs)
{
    const double ms = static_cast<double>(sinceStartMs);
    const uint64_t steps = static_cast<uint64_t>(CyclingStepsAfter(ms));
    if (steps != s.colormap.stepsShown) StoreShownPalette(s.display, s.colormap, s.table, steps);
    return MsToNextCyclingStep(ms);
}

bool DrainEvents(SaverState& s)
{
    while (XPending(s.display) > 0) {
        XEvent event;
        XNextEvent(s.display, &event);
        if (!HandleEvent(s, event) || windowGone) return false;
    }
    return !windowGone;
}

}  // namespace

void RunSaverLoop(Display* display, int screen, SaverWindow target, uint32_t seed, int stopFd)
{
    SaverState s{};
    s.display = display;
    s.screen = screen;
    s.target = target;
    s.seed = seed;
    s.share = CanShareImages(display);
    s.protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    s.deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    if (target.paletteMode) {
        s.colormap = CreateSaverColormap(display, screen, target.visual);
    } else {
        s.format = MakePixelFormat(static_cast<uint32_t>(target.visual->red_mask),
                                   static_cast<uint32_t>(target.visual->green_mask),
                                   static_cast<uint32_t>(target.visual->blue_mask));
    }
    if (target.own) s.target.window = CreateOwnWindow(s);
    watchedWindow = s.target.window;
    windowGone = false;
    XSetErrorHandler(NoteError);
    XSelectInput(display, s.target.window, ExposureMask | StructureNotifyMask);
    if (target.paletteMode) {
        ShowSaverColormap(display, s.colormap, s.target.window, !target.own && !target.isRoot);
    }
    XGCValues values{};
    values.foreground = 0;
    values.graphics_exposures = False;
    s.gc = XCreateGC(display, s.target.window, GCForeground | GCGraphicsExposures, &values);
    if (CurrentAreas(s, s.areas)) StartPictures(s);

    const uint64_t start = NowMs();
    uint64_t last = start;
    while (!windowGone && DrainEvents(s)) {
        const uint64_t now = NowMs();
        uint32_t wait = AdvancePictures(s, static_cast<uint32_t>(std::min<uint64_t>(now - last, UINT32_MAX)));
        last = now;
        if (target.paletteMode) wait = std::min(wait, CyclePalette(s, now - start));
        XFlush(display);
        if (XEventsQueued(display, QueuedAlready) > 0) continue;
        pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int timeout = wait == kNoWait ? -1 : static_cast<int>(wait);
        if (poll(watched, 2, timeout) > 0 && watched[1].revents != 0) break;
    }

    StopPictures(s);
    if (target.paletteMode) RestoreColormap(display, screen, s.colormap, !windowGone);
    XFreeGC(display, s.gc);
    if (target.own && !windowGone) XDestroyWindow(display, s.target.window);
    XSync(display, False);
}
