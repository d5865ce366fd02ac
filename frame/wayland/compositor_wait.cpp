#include "frame/wayland/compositor_wait.h"

#include <errno.h>

#include "common/posix/clock.h"
#include "common/posix/event_wait.h"

namespace {

void Answered(void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }

const wl_callback_listener kAnswerListener = {.done = Answered};

}  // namespace

// Between wl_display_prepare_read and reading or cancelling, as libwayland
// asks of a client that waits on its own. The flush never blocks: when the
// socket is full it says so, and the wait goes on once it drains.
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
        events |= POLLOUT;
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

std::string NoAnswerWords() { return "did not answer within " + std::to_string(kAnswerTimeoutMs / 1000) + " s"; }

Waited RoundTrip(wl_display* display, int& signal)
{
    bool answered = false;
    wl_callback* sync = wl_display_sync(display);
    wl_callback_add_listener(sync, &kAnswerListener, &answered);
    const uint64_t deadline = MonotonicMs() + kAnswerTimeoutMs;
    Waited waited = Waited::GoOn;
    for (;;) {
        if (wl_display_dispatch_pending(display) < 0) {
            waited = Waited::Lost;
            break;
        }
        if (answered) break;
        const uint64_t now = MonotonicMs();
        if (now >= deadline) {
            waited = Waited::Late;
            break;
        }
        waited = WaitForCompositor(display, static_cast<uint32_t>(deadline - now), signal);
        if (waited != Waited::GoOn) break;
    }
    wl_callback_destroy(sync);
    return waited;
}
