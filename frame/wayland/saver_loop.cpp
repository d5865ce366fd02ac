#include "frame/wayland/saver_loop.h"

#include <errno.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/posix/clock.h"
#include "common/posix/failure.h"
#include "common/posix/signals.h"
#include "frame/wayland/input.h"

namespace {

constexpr char kProgram[] = "fenwarth";
constexpr int kExitEnded = 0;
constexpr uint32_t kSeatVersion = 5;  // the highest whose events the input's listeners handle

struct Loop {
    wl_display* display;
    wl_registry* registry;
    WaylandPictures pictures;
    SaverInput input;
};

WaylandEnd Ended(int status, int signal = 0) { return WaylandEnd{status, signal}; }

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto& loop = *static_cast<Loop*>(data);
    if (NotePicturesGlobal(loop.pictures, registry, name, interface, version)) return;
    // The first seat; a saver in background mode takes no input at all.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && loop.input.seat == nullptr &&
        loop.pictures.shape == WaylandShape::Saver) {
        const uint32_t bound = std::min(version, kSeatVersion);
        loop.input.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, bound));
        WatchSaverInput(loop.input);
    }
}

void GlobalRemove(void* data, wl_registry*, uint32_t name)
{
    NotePicturesGlobalRemoved(static_cast<Loop*>(data)->pictures, name);
}

const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

Point OriginOf(void* context, wl_surface* surface)
{
    return SurfaceOrigin(static_cast<Loop*>(context)->pictures, surface);
}

void DestroyAll(Loop& loop)
{
    StopPictures(loop.pictures);
    StopSaverInput(loop.input);
    if (loop.registry != nullptr) wl_registry_destroy(loop.registry);
    loop.registry = nullptr;
}

WaylandEnd Failed(Loop& loop, const std::string& message)
{
    DestroyAll(loop);
    return Ended(Fail(kProgram, message, kExitFailed));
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
    if (!AnySurfaceClosed(loop.pictures)) return false;
    if (wl_display_roundtrip(loop.display) < 0) return false;
    return AnySurfaceClosed(loop.pictures);
}

}  // namespace

WaylandEnd RunWaylandLoop(wl_display* display, const WaylandRun& run, int stopFd)
{
    Loop loop{};
    loop.display = display;
    SetUpPictures(loop.pictures, run.shape, run.seed, run.pacePixelsPerSecond, run.palette);
    loop.input.surfaceOrigin = OriginOf;
    loop.input.context = &loop;
    loop.registry = wl_display_get_registry(display);
    wl_registry_add_listener(loop.registry, &kRegistryListener, &loop);
    if (wl_display_roundtrip(display) < 0) return LostConnection(loop);
    BindOutputLayouts(loop.pictures, loop.registry);
    if (wl_display_roundtrip(display) < 0) return LostConnection(loop);
    std::string failure;
    if (!StartPictures(loop.pictures, failure)) return Failed(loop, failure);

    int signal = 0;
    uint64_t last = MonotonicMs();
    for (;;) {
        if (wl_display_dispatch_pending(display) < 0) return LostConnection(loop);
        FollowOutputs(loop.pictures);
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

        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) return LostConnection(loop);
        }
        short events = POLLIN;
        if (wl_display_flush(display) < 0) {
            if (errno != EAGAIN) {
                wl_display_cancel_read(display);
                return LostConnection(loop);
            }
            events |= POLLOUT;  // the socket is full: go on once it drains
        }
        pollfd watched[2] = {{wl_display_get_fd(display), events, 0}, {stopFd, POLLIN, 0}};
        const int timeout = wait == kNoWait ? -1 : static_cast<int>(wait);
        const int ready = poll(watched, 2, timeout);
        if (ready > 0 && watched[1].revents != 0) {
            wl_display_cancel_read(display);
            signal = StopSignalOf(stopFd);
            if (signal != 0) break;
            continue;
        }
        if (ready > 0 && (watched[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            if (wl_display_read_events(display) < 0) return LostConnection(loop);
        } else {
            wl_display_cancel_read(display);
        }
    }
    DestroyAll(loop);
    wl_display_flush(display);
    return Ended(kExitEnded, signal);
}
