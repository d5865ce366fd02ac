// fenwarth on Wayland: the saver as one overlay-layer surface on each output
// (ended by input), the same pictures under the windows on the background
// layer, or a window of its own; each output shows what FENWARTH.SCR draws on a
// monitor of its size. It must never commit during a true-colour pause, write
// into a buffer the compositor holds, or leave a file behind.
#include "frame/wayland/entry.h"

#include <unistd.h>
#include <wayland-client.h>

#include <cstdarg>
#include <cstdio>

#include "common/mixed_seed.h"
#include "common/posix/clock.h"
#include "common/posix/signals.h"
#include "frame/wayland/saver_loop.h"

namespace {

// libwayland's own messages (no XDG_RUNTIME_DIR, a protocol error) would make a
// second line beside the one the program prints for the same failure.
void Unlogged(const char*, va_list) {}

}  // namespace

wl_display* ConnectCompositor()
{
    wl_log_set_handler_client(Unlogged);
    return wl_display_connect(nullptr);
}

int RunWaylandSaver(wl_display* display, const SaverOptions& options, int stopFd)
{
    const WaylandShape shape = options.background    ? WaylandShape::Background
                               : options.windowAsked ? WaylandShape::Window
                                                     : WaylandShape::Saver;
    // Processes started in one millisecond differ by their process alone: a
    // client has no window or screen of its own before its surfaces exist.
    const uint32_t seed =
        options.hasSeed ? options.seed : MixedSeed(ClockSeed(), 0, 0, static_cast<uint32_t>(getpid()));
    std::fprintf(stderr, "fenwarth: seed %u\n", static_cast<unsigned>(seed));
    const WaylandEnd end =
        RunWaylandLoop(display, WaylandRun{shape, seed, options.pacePixelsPerSecond, options.palette}, stopFd);
    wl_display_disconnect(display);
    if (end.signal != 0) EndBySignal(end.signal);
    return end.status;
}
