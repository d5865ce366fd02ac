#pragma once
// The saver's one thread: the X events, the pictures of every area advanced at
// the saver's pace, the palette's cycling, and the stop signals, all from one
// wait (common/posix/event_wait.h). It returns when a stop signal arrives or
// the window goes away, with everything it made undone.
#include <X11/Xlib.h>

#include <cstdint>

#include "field/x11/pictures.h"

struct SaverWindow {
    Window window;
    bool own;         // we made it, so we destroy it
    bool isRoot;
    Visual* visual;
    int depth;
    ColourMode mode;
    WordLayout layout;  // ColourMode::Recoloured: the visual's
};

struct SaverEnd {
    int signal;   // the stop signal that ended the loop; 0 when the window went
    bool failed;  // no area could be given its image (each said in one line)
};

// Draws in the window until a stop signal comes, the window is destroyed or no
// area can be drawn, and undoes what it made. An own window is made here
// (target.window None), in the screen's default visual, of the default size.
SaverEnd RunSaverLoop(Display* display, int screen, SaverWindow target, uint32_t seed, uint64_t pacePixelsPerSecond);
