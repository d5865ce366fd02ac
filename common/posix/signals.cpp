#include "common/posix/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
int stopWriteEnd = -1;

void NoteStopSignal(int)
{
    const char byte = 1;
    // A full pipe already says it; nothing else here is async-signal-safe to do.
    [[maybe_unused]] const ssize_t written = write(stopWriteEnd, &byte, 1);
}

}  // namespace

void CatchUnlessIgnored(std::span<const int> signals, void (*handler)(int))
{
    for (const int signal : signals) {
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        if (current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = handler;
        sigfillset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

int WatchStopSignals()
{
    int ends[2];
    if (pipe(ends) != 0) return -1;
    for (const int end : ends) {
        fcntl(end, F_SETFD, FD_CLOEXEC);
        fcntl(end, F_SETFL, O_NONBLOCK);
    }
    stopWriteEnd = ends[1];
    CatchUnlessIgnored(kStopSignals, &NoteStopSignal);
    return ends[0];
}
