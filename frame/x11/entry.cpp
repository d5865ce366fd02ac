// fenwarth on X11: a program in the screen-saver daemon's convention that draws
// into the window it is given (or the root, or a window of its own) what
// FENWARTH.SCR draws on each monitor. It must never ask the server a question
// per pixel, work during a true-colour pause, or leave a shared-memory segment
// or a colormap behind.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include "frame/x11/entry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/mixed_seed.h"
#include "common/posix/clock.h"
#include "common/posix/failure.h"
#include "common/posix/signals.h"
#include "common/printable.h"
#include "frame/x11/saver_loop.h"
#include "palette/x11/palette.h"

namespace {

constexpr int kPaletteDepth = 8;  // bits a pixel of the one palette visual the saver draws on

// Requests made before the loop's own handler takes over fail quietly; their
// results say what went wrong.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// The server went away (Xlib calls this once the connection is lost, and must
// not get control back): nothing of ours is left on it, and every shared
// segment is already marked for removal, so only the word and the status remain.
int EndWithServer(Display*)
{
    Fail(kSaverName, "the X server went away", kExitFailed);
    _exit(kExitFailed);
}

std::string WindowName(uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(id));
    return text;
}

Connection OpenDisplay(const SaverOptions& options)
{
    Display* display = XOpenDisplay(options.hasDisplay ? options.display.c_str() : nullptr);
    if (display != nullptr) return Connection{display, {}};
    const char* name = options.hasDisplay ? options.display.c_str() : std::getenv("DISPLAY");
    return Connection{nullptr, "cannot open display " + Quoted(name ? name : "")};
}

// Finds the window to draw in, prints the seed and runs the loop until a stop
// signal comes or the window goes.
int RunOnDisplay(void* connection, const SaverOptions& options)
{
    auto* display = static_cast<Display*>(connection);
    XSetErrorHandler(IgnoreError);
    XSetIOErrorHandler(EndWithServer);

    int screen = DefaultScreen(display);
    SaverWindow target{None, false, false, DefaultVisual(display, screen), DefaultDepth(display, screen),
                       ColourMode::TrueColour, WordLayout{}};
    if (options.target == SaverTarget::OwnWindow) {
        target.own = true;
    } else {
        const Window window = options.target == SaverTarget::Root ? RootWindow(display, screen) : options.windowId;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.c_class == InputOnly) {
            XCloseDisplay(display);
            return Fail(kSaverName, "no window " + WindowName(options.windowId) + " to draw in", kExitFailed);
        }
        screen = XScreenNumberOfScreen(attributes.screen);  // a given window may be on another screen
        target.window = window;
        target.isRoot = window == attributes.root;
        target.visual = attributes.visual;
        target.depth = attributes.depth;
    }
    const int visualClass = target.visual->c_class;
    if (visualClass == PseudoColor && target.depth == kPaletteDepth) target.mode = ColourMode::Colormap;
    if (visualClass != TrueColor && target.mode != ColourMode::Colormap) {
        XCloseDisplay(display);
        return Fail(kSaverName, "the window's visual (class " + std::to_string(visualClass) + ", depth " +
                                    std::to_string(target.depth) + ") is neither TrueColor nor 8-bit PseudoColor",
                    kExitFailed);
    }

    if (visualClass == TrueColor && options.palette) {
        if (RecolourLayout(display, target.visual, target.depth, target.layout)) {
            target.mode = ColourMode::Recoloured;
        } else {
            Warn(kSaverName, "-palette needs 8-bit colour channels in 32-bit pixels; fixed colours on this visual "
                             "(depth " + std::to_string(target.depth) + ")");
        }
    }

    // Processes a daemon starts on several screens in one millisecond differ
    // by their window (none yet for an own window), screen and process.
    const uint32_t seed = options.hasSeed ? options.seed
                                          : MixedSeed(ClockSeed(), static_cast<uint32_t>(target.window),
                                                      static_cast<uint32_t>(screen), static_cast<uint32_t>(getpid()));
    SaySeed(seed);
    const SaverEnd end = RunSaverLoop(display, screen, target, seed, options.pacePixelsPerSecond);
    XCloseDisplay(display);
    if (end.signal != 0) EndBySignal(end.signal);
    return end.failed ? kExitFailed : kExitEnded;
}

}  // namespace

const WindowSystemSide kX11Side = {WindowSystem::X11, &OpenDisplay, &RunOnDisplay};
