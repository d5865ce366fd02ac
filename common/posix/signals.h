#pragma once
// Signal set-up for the POSIX programs. A signal that was ignored when the
// program started (nohup, a script's background job) stays ignored: whoever
// started it asked for that. The stop signals of an event loop are
// event_wait.h's.
#include <span>

// Hands each of the signals to the handler, with every signal blocked while it
// runs, except those ignored at start.
void CatchUnlessIgnored(std::span<const int> signals, void (*handler)(int));

// What a shell reports for a process a signal ended: 128 plus its number. Only
// a fallback here: a process ended by a stop signal reports the signal itself.
constexpr int kExitBySignalBase = 128;

// Ends the process by the signal itself, its disposition reset to the default
// and the signal unblocked, after the caller has cleaned up: the Unix
// convention, by which a parent (a screen-saver daemon, a shell) sees that the
// process was stopped as it asked, not that it failed. Async-signal-safe.
[[noreturn]] void EndBySignal(int signal);
