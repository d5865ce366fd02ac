#include "frame/x11/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
int writeEnd = -1;

void NoteStopSignal(int)
{
    const char byte = 1;
    // A full pipe already says it; nothing else here is async-signal-safe to do.
    [[maybe_unused]] const ssize_t written = write(writeEnd, &byte, 1);
}

}  // namespace

int WatchStopSignals()
{
    int ends[2];
    if (pipe(ends) != 0) return -1;
    for (const int end : ends) {
        fcntl(end, F_SETFD, FD_CLOEXEC);
        fcntl(end, F_SETFL, O_NONBLOCK);
    }
    writeEnd = ends[1];
    for (const int signal : kStopSignals) {
        struct sigaction previous {};
        sigaction(signal, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = NoteStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    return ends[0];
}
