#include "frame/x11/saver_loop.h"

#include <poll.h>

#include <algorithm>

#include "common/posix/clock.h"
#include "field/x11/pictures.h"
#include "palette/x11/palette.h"

namespace {

constexpr char kWindowTitle[] = "Fenwarth";

struct SaverState {
    Display* display;
    int screen;
    SaverWindow target;
    GC gc;
    ColormapState colormap;
    WindowPictures pictures;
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
    attributes.colormap = s.target.paletteMode ? s.colormap.colormap : DefaultColormap(s.display, s.screen);
    const Window window = XCreateWindow(s.display, RootWindow(s.display, s.screen), 0, 0, kOwnWindowWidth,
                                        kOwnWindowHeight, 0, s.target.depth, InputOutput, s.target.visual,
                                        CWBackPixel | CWBorderPixel | CWColormap, &attributes);
    XStoreName(s.display, window, kWindowTitle);
    XSetWMProtocols(s.display, window, &s.deleteWindow, 1);
    XMapWindow(s.display, window);
    return window;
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
        if (event.xconfigure.window == s.target.window && FollowGeometry(s.pictures)) {
            ForgetShownPalette(s.colormap);
        }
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
    s.protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    s.deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    if (target.paletteMode) s.colormap = CreateSaverColormap(display, screen, target.visual);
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
    SetUpPictures(s.pictures, display, screen, s.target.window, target.visual, target.depth, s.gc, target.paletteMode,
                  &s.colormap.table, seed);
    StartPictures(s.pictures);

    const uint64_t start = MonotonicMs();
    uint64_t last = start;
    while (!windowGone && DrainEvents(s)) {
        const uint64_t now = MonotonicMs();
        uint32_t wait = AdvancePictures(s.pictures, static_cast<uint32_t>(std::min<uint64_t>(now - last, UINT32_MAX)));
        last = now;
        if (target.paletteMode) wait = std::min(wait, CyclePalette(display, s.colormap, now - start));
        XFlush(display);
        if (XEventsQueued(display, QueuedAlready) > 0) continue;
        pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int timeout = wait == kNoPictureDue ? -1 : static_cast<int>(wait);
        if (poll(watched, 2, timeout) > 0 && watched[1].revents != 0) break;
    }

    StopPictures(s.pictures);
    if (target.paletteMode) RestoreColormap(display, screen, s.colormap, !windowGone);
    XFreeGC(display, s.gc);
    if (target.own && !windowGone) XDestroyWindow(display, s.target.window);
    XSync(display, False);
}
