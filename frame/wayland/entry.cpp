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
#include <string>

#include "common/mixed_seed.h"
#include "common/posix/clock.h"
#include "common/posix/event_wait.h"
#include "common/posix/failure.h"
#include "common/posix/instance_lock.h"
#include "common/posix/signals.h"
#include "common/printable.h"
#include "frame/wayland/compositor_wait.h"
#include "frame/wayland/saver_loop.h"

namespace {

// libwayland's own messages (no XDG_RUNTIME_DIR, a protocol error) would make a
// second line beside the one the program prints for the same failure.
void Unlogged(const char*, va_list) {}

// The compositor's socket as libwayland finds it: WAYLAND_DISPLAY (a name in
// XDG_RUNTIME_DIR, or a path), else wayland-0.
std::string SocketName()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr && name[0] != '\0' ? name : "wayland-0";
}

std::string CompositorName() { return "the Wayland compositor " + Quoted(SocketName()); }

// One saver a session, that is a compositor's socket: an idle daemon whose
// timer a nudge too small to end the saver has reset starts another over it,
// which would cost buffers and drawing and show nothing new. The lock is named
// after the socket, in the user's runtime folder; where none can be had, the
// saver runs.
LockTaken TakeSaverLock(InstanceLock& lock)
{
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    const std::string socket = SocketName();
    const std::string name = socket.substr(socket.rfind('/') + 1);  // the whole name when it has no '/'
    return TakeInstanceLock(folder != nullptr ? folder : "", "fenwarth-saver-" + name + ".lock", lock);
}

// The compositor WAYLAND_DISPLAY names, once it has answered. A stop signal
// ends the process here too, even one that cut short a connect() to a
// compositor that takes no more clients.
Connection ConnectCompositor(const SaverOptions&)
{
    wl_log_set_handler_client(Unlogged);
    wl_display* display = wl_display_connect(nullptr);
    int signal = 0;
    const Waited waited = display != nullptr ? RoundTrip(display, signal) : Waited::Lost;
    if (waited == Waited::GoOn) return Connection{display, {}};
    if (display != nullptr) wl_display_disconnect(display);
    if (waited == Waited::Stopped) EndBySignal(signal);
    if (const Woken woken = WaitForConnection(-1, 0, 0); woken.signal != 0) EndBySignal(woken.signal);
    if (waited == Waited::Late) {
        return Connection{nullptr, CompositorName() + " " + NoAnswerWords()};
    }
    return Connection{nullptr, "cannot connect to " + CompositorName()};
}

int RunOnCompositor(void* connection, const SaverOptions& options)
{
    auto* display = static_cast<wl_display*>(connection);
    const WaylandShape shape = options.background    ? WaylandShape::Background
                               : options.windowAsked ? WaylandShape::Window
                                                     : WaylandShape::Saver;
    // A second saver ends at once: the first already shows.
    InstanceLock lock;
    if (shape == WaylandShape::Saver && TakeSaverLock(lock) == LockTaken::HeldElsewhere) {
        wl_display_disconnect(display);
        return kExitEnded;
    }
    // Processes started in one millisecond differ by their process alone: a
    // client has no window or screen of its own before its surfaces exist.
    const uint32_t seed =
        options.hasSeed ? options.seed : MixedSeed(ClockSeed(), 0, 0, static_cast<uint32_t>(getpid()));
    SaySeed(seed);
    const WaylandEnd end =
        RunWaylandLoop(display, WaylandRun{shape, seed, options.pacePixelsPerSecond, options.palette});
    wl_display_disconnect(display);
    ReleaseInstanceLock(lock);
    if (end.signal != 0) EndBySignal(end.signal);
    return end.status;
}

}  // namespace

const WindowSystemSide kWaylandSide = {WindowSystem::Wayland, &ConnectCompositor, &RunOnCompositor};
