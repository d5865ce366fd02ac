#pragma once
// Signal set-up for the POSIX programs. A signal that was ignored when the
// program started (nohup, a script's background job) stays ignored: whoever
// started it asked for that.
#include <span>

// Hands each of the signals to the handler, with every signal blocked while it
// runs, except those ignored at start.
void CatchUnlessIgnored(std::span<const int> signals, void (*handler)(int));

// SIGTERM (a screen-saver daemon's way), SIGINT and SIGHUP turned into a
// readable pipe, so that an event loop's poll() wakes for them as for its
// display connection. The descriptor that becomes readable once one arrives;
// -1 if no pipe can be had.
int WatchStopSignals();
