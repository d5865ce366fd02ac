// fenwarth: Fenwarth's saver for Linux desktops, X11 or Wayland, chosen when it
// starts. The command line, the stop signals and the choice are made here once;
// each window system's side does the rest behind one call.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/posix/failure.h"
#include "common/posix/signals.h"
#include "frame/options.h"
#include "frame/wayland/entry.h"
#include "frame/window_system.h"
#include "frame/x11/entry.h"

namespace {

constexpr char kProgram[] = "fenwarth";
constexpr int kExitEnded = 0;

}  // namespace

int main(int argc, char** argv)
{
    const SaverParse parsed =
        ParseSaverOptions(std::vector<std::string>(argv + 1, argv + argc), std::getenv("XSCREENSAVER_WINDOW"));
    if (parsed.outcome == ParseOutcome::Help) {
        std::fputs(SaverUsage().c_str(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitEnded : kExitFailed;
    }
    if (parsed.outcome == ParseOutcome::Error) return Fail(kProgram, parsed.error, kExitBadArguments);
    const SaverOptions& options = parsed.options;

    const int stopFd = WatchStopSignals();
    if (stopFd < 0) return Fail(kProgram, "cannot watch for signals", kExitFailed);
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    if (ChooseWindowSystem(options, waylandDisplay) == WindowSystem::Wayland) {
        if (wl_display* display = ConnectCompositor()) return RunWaylandSaver(display, options, stopFd);
        // A stale WAYLAND_DISPLAY in an X session leaves the X server to try.
        const char* x11Display = std::getenv("DISPLAY");
        if (!FallsBackToX11(options) || x11Display == nullptr || x11Display[0] == '\0') {
            const std::string name = waylandDisplay != nullptr && waylandDisplay[0] != '\0' ? waylandDisplay : "wayland-0";
            return Fail(kProgram, "cannot connect to the Wayland compositor '" + name + "'", kExitFailed);
        }
    }
    return RunX11Saver(options, stopFd);
}
