#pragma once
// SIGTERM (the daemon's way), SIGINT and SIGHUP turned into a readable pipe, so
// that the event loop's poll() wakes for them as for the X connection. A signal
// that was ignored when the program started (nohup, a script's background job)
// stays ignored.

// The descriptor that becomes readable once a stop signal arrives; -1 if no pipe can be had.
int WatchStopSignals();
