#pragma once
// The X11 program's command line, in the screen-saver daemon's convention:
// single-dash options, each also taken with two dashes (a daemon may rewrite
// `PROG -root` to `PROG --root`). Parsing only: nothing here opens a display.
#include <cstdint>
#include <string>
#include <vector>

#include "common/posix/arguments.h"

constexpr uint64_t kMaxWindowId = 0x1FFFFFFFu;  // X resource ids have the top three bits clear

enum class SaverTarget {
    OwnWindow,  // the default
    Root,
    GivenWindow,  // -window-id, or the daemon's XSCREENSAVER_WINDOW
};

struct SaverOptions {
    SaverTarget target = SaverTarget::OwnWindow;
    uint32_t windowId = 0;  // SaverTarget::GivenWindow
    bool hasSeed = false;   // otherwise the caller seeds from the clock
    uint32_t seed = 0;
    bool hasDisplay = false;  // otherwise Xlib's default, DISPLAY
    std::string display;
};

using SaverParse = ParseResult<SaverOptions>;

// The text of -help.
std::string SaverUsage();

// args excludes the program name; screensaverWindow is the XSCREENSAVER_WINDOW
// variable, or null when unset. The target: -window-id, else the variable (hex),
// else -root, else a window of its own. The first error or -help decides.
SaverParse ParseSaverOptions(const std::vector<std::string>& args, const char* screensaverWindow);
