#include "common/posix/signals.h"

#include <signal.h>
#include <unistd.h>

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
