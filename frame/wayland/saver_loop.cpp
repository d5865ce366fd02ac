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
#include "frame/wayland/compositor_wait.h"
#include "frame/wayland/input.h"

namespace {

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

// Everything undone, the requests that undo it sent.
WaylandEnd Finished(Loop& loop, int signal)
{
    DestroyAll(loop);
    wl_display_flush(loop.display);
    return Ended(kExitEnded, signal);
}

// Where a wait that did not go on ends the run: a stop signal, the connection
// lost, or a compositor that stopped answering.
WaylandEnd WaitEnded(Loop& loop, Waited waited, int signal)
{
    if (waited == Waited::Stopped) return Finished(loop, signal);
    if (waited == Waited::Lost) return LostConnection(loop);
    return Failed(loop, "the compositor " + NoAnswerWords());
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
    int signal = 0;
    const Waited bound = BindGlobals(display, loop.globals, signal);
    if (bound != Waited::GoOn) return WaitEnded(loop, bound, signal);
    SetUpPictures(loop.pictures, loop.globals.shm, run.seed, run.pacePixelsPerSecond, run.palette);
    SetUpSaverWindows(loop.windows, run.shape, loop.globals, loop.pictures);
    const std::string failure = StartSaverWindows(loop.windows);
    if (!failure.empty()) return Failed(loop, failure);

    uint64_t last = MonotonicMs();
    for (;;) {
        if (wl_display_dispatch_pending(display) < 0) return LostConnection(loop);
        FollowOutputs(loop.windows);
        if (loop.input.ended) break;
        if (AnySurfaceClosed(loop.windows)) {
            // It ends the run unless its output was going: a round trip lets
            // the output's removal arrive.
            const Waited waited = RoundTrip(display, signal);
            if (waited != Waited::GoOn) return WaitEnded(loop, waited, signal);
            if (AnySurfaceClosed(loop.windows)) break;
        }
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
        if (waited != Waited::GoOn) return WaitEnded(loop, waited, signal);
    }
    return Finished(loop, signal);
}
