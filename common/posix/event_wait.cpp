#include "common/posix/event_wait.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "common/posix/clock.h"
#include "common/posix/signals.h"

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
int stopReadEnd = -1;
int stopWriteEnd = -1;

void NoteStopSignal(int signal)
{
    // The signal's number is the byte, so the program can end by the same signal.
    const char byte = static_cast<char>(signal);
    // A full pipe already says a signal came; nothing else here is async-signal-safe to do.
    [[maybe_unused]] const ssize_t written = write(stopWriteEnd, &byte, 1);
}

int PollTimeout(uint64_t deadline)
{
    if (deadline == UINT64_MAX) return -1;
    const uint64_t now = MonotonicMs();
    return static_cast<int>(std::min<uint64_t>(deadline > now ? deadline - now : 0, INT32_MAX));
}

}  // namespace

bool WatchStopSignals()
{
    int ends[2];
    if (pipe(ends) != 0) return false;
    for (const int end : ends) {
        fcntl(end, F_SETFD, FD_CLOEXEC);
        fcntl(end, F_SETFL, O_NONBLOCK);
    }
    stopReadEnd = ends[0];
    stopWriteEnd = ends[1];
    CatchUnlessIgnored(kStopSignals, &NoteStopSignal);
    return true;
}

Woken WaitForConnection(int fd, short events, uint32_t timeoutMs)
{
    const uint64_t deadline = timeoutMs == kWaitForever ? UINT64_MAX : MonotonicMs() + timeoutMs;
    for (;;) {
        pollfd watched[2] = {{fd, events, 0}, {stopReadEnd, POLLIN, 0}};
        const int ready = poll(watched, 2, PollTimeout(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return Woken{0, 0};
        char byte = 0;
        if (watched[1].revents != 0 && read(stopReadEnd, &byte, 1) == 1) {
            return Woken{static_cast<unsigned char>(byte), 0};
        }
        if (watched[0].revents != 0) return Woken{0, watched[0].revents};
    }
}
