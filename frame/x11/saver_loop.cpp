#include "frame/x11/saver_loop.h"

#include <algorithm>

#include "common/posix/clock.h"
#include "common/posix/event_wait.h"
#include "common/posix/failure.h"
#include "field/x11/pictures.h"
#include "frame/options.h"
#include "palette/x11/palette.h"

namespace {

struct SaverState {
    Display* display;
    int screen;
    SaverWindow target;
    GC gc;
    ColormapState colormap;
    WindowPictures pictures;
    bool failed;     // no area could be drawn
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

Window CreateOwnWindow(SaverState& s)
{
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0;  // black in both modes
    attributes.border_pixel = 0;
    attributes.colormap =
        s.target.mode == ColourMode::Colormap ? s.colormap.colormap : DefaultColormap(s.display, s.screen);
    const Window window = XCreateWindow(s.display, RootWindow(s.display, s.screen), 0, 0, kDefaultAreaWidth,
                                        kDefaultAreaHeight, 0, s.target.depth, InputOutput, s.target.visual,
                                        CWBackPixel | CWBorderPixel | CWColormap, &attributes);
    XStoreName(s.display, window, kSaverTitle);
    XSetWMProtocols(s.display, window, &s.deleteWindow, 1);
    XMapWindow(s.display, window);
    return window;
}

// The pictures (re)started: their lines said, and whether any area draws.
void NotePicturesStart(SaverState& s, const PicturesStart& start)
{
    for (const std::string& line : start.lines) Warn(kSaverName, line);
    s.failed = NoAreaDrawn(s.pictures);
}

// False when the event ends the run.
bool HandleEvent(SaverState& s, const XEvent& event)
{
    switch (event.type) {
    case Expose:
        if (event.xexpose.window == s.target.window) {
            const XExposeEvent& e = event.xexpose;
            RepaintPictures(s.pictures, Rect{e.x, e.y, e.x + e.width, e.y + e.height});
        }
        return true;
    case ConfigureNotify:
        if (event.xconfigure.window == s.target.window) {
            const PicturesStart start = FollowGeometry(s.pictures);
            if (start.started) {
                ForgetShownPalette(s.colormap);
                NotePicturesStart(s, start);
            }
        }
        return !s.failed;
    case DestroyNotify:
        if (event.xdestroywindow.window == s.target.window) windowGone = true;
        return !windowGone;
    case ClientMessage:
        return !(s.target.own && event.xclient.message_type == s.protocols && event.xclient.format == 32 &&
                 static_cast<Atom>(event.xclient.data.l[0]) == s.deleteWindow);
    default:
        NotePicturesEvent(s.pictures, event);
        return true;
    }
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

SaverEnd RunSaverLoop(Display* display, int screen, SaverWindow target, uint32_t seed, uint64_t pacePixelsPerSecond)
{
    SaverState s{};
    s.display = display;
    s.screen = screen;
    s.target = target;
    s.protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    s.deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    const bool colormap = target.mode == ColourMode::Colormap;
    if (colormap) s.colormap = CreateSaverColormap(display, screen, target.visual);
    if (target.own) s.target.window = CreateOwnWindow(s);
    watchedWindow = s.target.window;
    windowGone = false;
    XSetErrorHandler(NoteError);
    XSelectInput(display, s.target.window, ExposureMask | StructureNotifyMask);
    if (colormap) ShowSaverColormap(display, s.colormap, s.target.window, !target.own && !target.isRoot);
    XGCValues values{};
    values.foreground = 0;
    values.graphics_exposures = False;
    s.gc = XCreateGC(display, s.target.window, GCForeground | GCGraphicsExposures, &values);
    SetUpPictures(s.pictures, display, screen, s.target.window, target.visual, target.depth, s.gc, target.mode,
                  target.layout, &s.colormap.table, seed, pacePixelsPerSecond);
    NotePicturesStart(s, StartPictures(s.pictures));

    SaverEnd end{0, false};
    const uint64_t start = MonotonicMs();
    uint64_t last = start;
    while (!s.failed && !windowGone && DrainEvents(s)) {
        const uint64_t now = MonotonicMs();
        uint32_t wait = AdvancePictures(s.pictures, static_cast<uint32_t>(std::min<uint64_t>(now - last, UINT32_MAX)));
        last = now;
        if (colormap) wait = std::min(wait, CyclePalette(display, s.colormap, now - start));
        if (target.mode == ColourMode::Recoloured) wait = std::min(wait, CyclePictures(s.pictures, now - start));
        XFlush(display);
        if (XEventsQueued(display, QueuedAlready) > 0) continue;
        end.signal = WaitForConnection(ConnectionNumber(display), POLLIN, wait == kNoPictureDue ? kWaitForever : wait)
                         .signal;
        if (end.signal != 0) break;
    }
    end.failed = s.failed;

    StopPictures(s.pictures);
    if (colormap) RestoreColormap(display, screen, s.colormap, !windowGone);
    XFreeGC(display, s.gc);
    if (target.own && !windowGone) XDestroyWindow(display, s.target.window);
    XSync(display, False);
    return end;
}
