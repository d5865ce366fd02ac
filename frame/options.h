#pragma once
// fenwarth's command line, for X11 and Wayland alike, in the screen-saver
// daemon's convention: single-dash options, each also taken with two dashes (a
// daemon may rewrite `PROG -root` to `PROG --root`). Parsing only: nothing here
// opens a display or a connection.
#include <cstdint>
#include <string>
#include <vector>

#include "common/posix/arguments.h"
#include "field/pace.h"

constexpr uint64_t kMaxWindowId = 0x1FFFFFFFu;  // X resource ids have the top three bits clear

enum class SaverTarget {
    OwnWindow,  // the default
    Root,
    GivenWindow,  // -window-id, or the daemon's XSCREENSAVER_WINDOW
};

enum class WindowSystemAsked {
    Either,   // chosen from the environment (ChooseWindowSystem)
    X11,      // -x11
    Wayland,  // -wayland, or -background
};

struct SaverOptions {
    WindowSystemAsked windowSystem = WindowSystemAsked::Either;
    bool background = false;  // -background: Wayland's background layer
    bool windowAsked = false;  // -window given (on Wayland the default is the saver over every output)
    bool x11Target = false;    // -root, -window-id, -display or XSCREENSAVER_WINDOW: an X11 target asked for
    SaverTarget target = SaverTarget::OwnWindow;
    uint32_t windowId = 0;  // SaverTarget::GivenWindow
    bool hasSeed = false;   // otherwise the caller seeds from the clock
    uint32_t seed = 0;
    uint64_t pacePixelsPerSecond = kPacePixelsPerSecond;  // -pace
    bool palette = false;     // palette mode, its colours flowing, on any display
    bool hasDisplay = false;  // otherwise Xlib's default, DISPLAY
    std::string display;
};

using SaverParse = ParseResult<SaverOptions>;

// The program's name, as its messages, -help and -version say it.
constexpr char kSaverName[] = "fenwarth";
// The title of its own window, on X11 and on Wayland.
constexpr char kSaverTitle[] = "Fenwarth";

// The text of -help.
std::string SaverUsage();
// "fenwarth VERSION", a line.
std::string SaverVersion();

// args excludes the program name; screensaverWindow is the XSCREENSAVER_WINDOW
// variable, or null when unset. The target: -window-id, else the variable (hex),
// else -root, else a window of its own. The first error, -help or -version decides;
// -background or -wayland with an X11 target, -background with -window or
// -x11, and -wayland with -x11 are errors. Text from outside is echoed
// escaped, so an error stays one line.
SaverParse ParseSaverOptions(const std::vector<std::string>& args, const char* screensaverWindow);
