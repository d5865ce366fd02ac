#pragma once
// The one wait of the POSIX programs' event loops (fenwarth on X11 and on
// Wayland): for the connection to the display server or compositor, for a
// time, or for a stop signal, whichever comes first. SIGTERM (a screen-saver
// daemon's way), SIGINT and SIGHUP reach it through a pipe of its own, one
// more descriptor beside the connection, so no wait outlives them.
#include <poll.h>

#include <cstdint>

constexpr uint32_t kWaitForever = UINT32_MAX;

struct Woken {
    int signal;    // the stop signal that came (its number), else 0
    short events;  // what the connection is ready for (poll's revents); 0 when the time ran out or a signal came
};

// Catches the stop signals that were not ignored at start, for the waits.
// False when no pipe can be had. Once, before the first wait.
bool WatchStopSignals();

// Waits until fd has one of events (POLLIN, POLLOUT; errors and hang-ups
// always count), until timeoutMs have passed (kWaitForever: no limit) or until
// a stop signal comes. A negative fd waits for the time or a signal alone.
// Another signal's interruption goes on waiting for what is left of the time.
Woken WaitForConnection(int fd, short events, uint32_t timeoutMs);
