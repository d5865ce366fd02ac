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

#include "common/posix/clock.h"
#include "common/posix/failure.h"
#include "frame/x11/saver_loop.h"

namespace {

constexpr char kProgram[] = "fenwarth";
constexpr int kExitEnded = 0;
constexpr int kPaletteDepth = 8;  // bits a pixel of the one palette visual the saver draws on

// Requests made before the loop's own handler takes over fail quietly; their
// results say what went wrong.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// The server went away, and the window with it: a daemon's way to end us too.
int EndWithServer(Display*) { _exit(kExitEnded); }

std::string WindowName(uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(id));
    return text;
}

}  // namespace

int RunX11Saver(const SaverOptions& options, int stopFd)
{
    Display* display = XOpenDisplay(options.hasDisplay ? options.display.c_str() : nullptr);
    if (display == nullptr) {
        const char* name = options.hasDisplay ? options.display.c_str() : std::getenv("DISPLAY");
        return Fail(kProgram, "cannot open display '" + std::string(name ? name : "") + "'", kExitFailed);
    }
    XSetErrorHandler(IgnoreError);
    XSetIOErrorHandler(EndWithServer);

    int screen = DefaultScreen(display);
    SaverWindow target{None, false, false, DefaultVisual(display, screen), DefaultDepth(display, screen), false};
    if (options.target == SaverTarget::OwnWindow) {
        target.own = true;
    } else {
        const Window window = options.target == SaverTarget::Root ? RootWindow(display, screen) : options.windowId;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.c_class == InputOnly) {
            XCloseDisplay(display);
            return Fail(kProgram, "no window " + WindowName(options.windowId) + " to draw in", kExitFailed);
        }
        screen = XScreenNumberOfScreen(attributes.screen);  // a given window may be on another screen
        target.window = window;
        target.isRoot = window == attributes.root;
        target.visual = attributes.visual;
        target.depth = attributes.depth;
    }
    const int visualClass = target.visual->c_class;
    target.paletteMode = visualClass == PseudoColor && target.depth == kPaletteDepth;
    if (visualClass != TrueColor && !target.paletteMode) {
        XCloseDisplay(display);
        return Fail(kProgram, "the window's visual (class " + std::to_string(visualClass) + ", depth " +
                        std::to_string(target.depth) + ") is neither TrueColor nor 8-bit PseudoColor",
                    kExitFailed);
    }

    const uint32_t seed = options.hasSeed ? options.seed : ClockSeed();
    std::fprintf(stderr, "seed %u\n", static_cast<unsigned>(seed));
    RunSaverLoop(display, screen, target, seed, stopFd);
    XCloseDisplay(display);
    return kExitEnded;
}
