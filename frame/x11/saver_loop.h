#pragma once
// The saver's one thread: the X events, the pictures of every area advanced at
// the saver's pace, the palette's cycling, and the stop signals, all from one
// poll() loop. It returns when a stop signal arrives or the window goes away,
// with everything it made undone.
#include <X11/Xlib.h>

#include <cstdint>

constexpr int kOwnWindowWidth = 640;  // pixels, fenwarth-render's default size
constexpr int kOwnWindowHeight = 480;

struct SaverWindow {
    Window window;
    bool own;         // we made it, so we destroy it
    bool isRoot;
    Visual* visual;
    int depth;
    bool paletteMode;  // 8-bit PseudoColor; otherwise TrueColor
};

// Draws in the window until stopFd becomes readable or the window is destroyed.
// An own window is made here (target.window None), in the screen's default visual.
void RunSaverLoop(Display* display, int screen, SaverWindow target, uint32_t seed, int stopFd);
