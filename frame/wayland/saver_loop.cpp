#include "frame/wayland/saver_loop.h"

#include <errno.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/posix/clock.h"
#include "common/posix/event_wait.h"
#include "common/posix/failure.h"
#include "field/area_pictures.h"
#include "frame/options.h"
#include "frame/wayland/input.h"

namespace {

constexpr int kExitEnded = 0;

struct Loop {
    wl_display* display;
    WaylandGlobals globals;
    SaverWindows windows;
    WaylandPictures pictures;
    SaverInput input;
};

WaylandEnd Ended(int status, int signal = 0) { return WaylandEnd{status, signal}; }

Point OriginOf(void* context, wl_surface* surface)
{
    return SurfaceOrigin(static_cast<Loop*>(context)->windows, surface);
}

void OutputGoing(void* context, OutputInfo* output) { ForgetOutput(static_cast<Loop*>(context)->windows, output); }

void DestroyAll(Loop& loop)
{
    StopSaverWindows(loop.windows);
    StopPictures(loop.pictures);
    DestroyGlobals(loop.globals);
}

WaylandEnd Failed(Loop& loop, const std::string& message)
{
    DestroyAll(loop);
    return Ended(Fail(kSaverName, message, kExitFailed));
}

WaylandEnd LostConnection(Loop& loop)
{
    const int error = wl_display_get_error(loop.display);
    return Failed(loop, std::string("lost the connection to the compositor (") +
                            (error == EPROTO ? "protocol error" : std::strerror(error != 0 ? error : EPIPE)) + ")");
}

// A surface the compositor closed ends the run, unless its output was going:
// a round trip first lets the output's removal arrive.
bool SurfaceClosed(Loop& loop)
{
    if (!AnySurfaceClosed(loop.windows)) return false;
    if (wl_display_roundtrip(loop.display) < 0) return false;
    return AnySurfaceClosed(loop.windows);
}

// What one wait for the compositor came to.
enum class Waited { GoOn, Stopped, Lost };

// Flushes the requests, waits up to waitMs for the compositor's events or a
// stop signal, and reads what came (dispatched later). Between
// wl_display_prepare_read and reading or cancelling, as libwayland asks of a
// client that waits on its own.
Waited WaitForCompositor(wl_display* display, uint32_t waitMs, int& signal)
{
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) return Waited::Lost;
    }
    short events = POLLIN;
    if (wl_display_flush(display) < 0) {
        if (errno != EAGAIN) {
            wl_display_cancel_read(display);
            return Waited::Lost;
        }
        events |= POLLOUT;  // the socket is full: go on once it drains
    }
    const Woken woken = WaitForConnection(wl_display_get_fd(display), events, waitMs);
    if (woken.signal != 0) {
        wl_display_cancel_read(display);
        signal = woken.signal;
        return Waited::Stopped;
    }
    if ((woken.events & (POLLIN | POLLERR | POLLHUP)) != 0) {
        return wl_display_read_events(display) < 0 ? Waited::Lost : Waited::GoOn;
    }
    wl_display_cancel_read(display);
    return Waited::GoOn;
}

}  // namespace

WaylandEnd RunWaylandLoop(wl_display* display, const WaylandRun& run)
{
    Loop loop{};
    loop.display = display;
    loop.input.surfaceOrigin = OriginOf;
    loop.input.context = &loop;
    // A saver in background mode takes no input at all.
    loop.globals.input = run.shape == WaylandShape::Saver ? &loop.input : nullptr;
    loop.globals.outputGoing = OutputGoing;
    loop.globals.context = &loop;
    if (!BindGlobals(display, loop.globals)) return LostConnection(loop);
    SetUpPictures(loop.pictures, loop.globals.shm, run.seed, run.pacePixelsPerSecond, run.palette);
    SetUpSaverWindows(loop.windows, run.shape, loop.globals, loop.pictures);
    const std::string failure = StartSaverWindows(loop.windows);
    if (!failure.empty()) return Failed(loop, failure);

    int signal = 0;
    uint64_t last = MonotonicMs();
    for (;;) {
        if (wl_display_dispatch_pending(display) < 0) return LostConnection(loop);
        FollowOutputs(loop.windows);
        if (loop.input.ended || SurfaceClosed(loop)) break;
        if (wl_display_get_error(display) != 0) return LostConnection(loop);
        if (NoAreaDrawn(loop.pictures)) {
            DestroyAll(loop);
            return Ended(kExitFailed);
        }

        const uint64_t now = MonotonicMs();
        const uint32_t elapsed = static_cast<uint32_t>(std::min<uint64_t>(now - last, UINT32_MAX));
        last = now;
        const uint32_t wait = AdvancePictures(loop.pictures, elapsed, now);
        const Waited waited = WaitForCompositor(display, wait == kNoPictureDue ? kWaitForever : wait, signal);
        if (waited == Waited::Lost) return LostConnection(loop);
        if (waited == Waited::Stopped) break;
    }
    DestroyAll(loop);
    wl_display_flush(display);
    return Ended(kExitEnded, signal);
}
