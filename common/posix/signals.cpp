#include "common/posix/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
int stopWriteEnd = -1;

void NoteStopSignal(int signal)
{
    // The signal's number is the byte, so the loop can end by the same signal.
    const char byte = static_cast<char>(signal);
    // A full pipe already says a signal came; nothing else here is async-signal-safe to do.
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

int StopSignalOf(int stopFd)
{
    char byte = 0;
    return read(stopFd, &byte, 1) == 1 ? static_cast<unsigned char>(byte) : 0;
}

void EndBySignal(int signal)
{
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigaction(signal, &standard, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // Inside a handler the signal is blocked until it returns: unblocked, the
    // raise ends the process here and now.
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(kExitBySignalBase + signal);  // a signal whose default is not to end (none of ours)
}
