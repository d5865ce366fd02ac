// fenwarth on Wayland: the saver as one overlay-layer surface on each output
// (ended by input), the same pictures under the windows on the background
// layer, or a window of its own; each output shows what FENWARTH.SCR draws on a
// monitor of its size. It must never commit during a true-colour pause, write
// into a buffer the compositor holds, or leave a file behind.
#include "frame/wayland/entry.h"

#include <unistd.h>
#include <wayland-client.h>

#include <cstdarg>
#include <cstdlib>

#include "common/mixed_seed.h"
#include "common/posix/clock.h"
#include "common/posix/signals.h"
#include "common/printable.h"
#include "frame/wayland/saver_loop.h"

namespace {

// libwayland's own messages (no XDG_RUNTIME_DIR, a protocol error) would make a
// second line beside the one the program prints for the same failure.
void Unlogged(const char*, va_list) {}

// The compositor WAYLAND_DISPLAY names, else wayland-0.
Connection ConnectCompositor(const SaverOptions&)
{
    wl_log_set_handler_client(Unlogged);
    if (wl_display* display = wl_display_connect(nullptr)) return Connection{display, {}};
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return Connection{nullptr, "cannot connect to the Wayland compositor '" +
                                   PrintableText(name != nullptr && name[0] != '\0' ? name : "wayland-0") + "'"};
}

int RunOnCompositor(void* connection, const SaverOptions& options)
{
    auto* display = static_cast<wl_display*>(connection);
    const WaylandShape shape = options.background    ? WaylandShape::Background
                               : options.windowAsked ? WaylandShape::Window
                                                     : WaylandShape::Saver;
    // Processes started in one millisecond differ by their process alone: a
    // client has no window or screen of its own before its surfaces exist.
    const uint32_t seed =
        options.hasSeed ? options.seed : MixedSeed(ClockSeed(), 0, 0, static_cast<uint32_t>(getpid()));
    SaySeed(seed);
    const WaylandEnd end =
        RunWaylandLoop(display, WaylandRun{shape, seed, options.pacePixelsPerSecond, options.palette});
    wl_display_disconnect(display);
    if (end.signal != 0) EndBySignal(end.signal);
    return end.status;
}

}  // namespace

const WindowSystemSide kWaylandSide = {WindowSystem::Wayland, &ConnectCompositor, &RunOnCompositor};
