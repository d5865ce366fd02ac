#pragma once
// One stop request honoured by every worker thread of a saver window, each
// monitor's rendering thread and the cycling thread: a flag the rendering threads
// read between pixels and an event that ends every wait at once.
#include <windows.h>

#include <atomic>

struct StopRequest {
    std::atomic<bool> requested{false};
    HANDLE event = nullptr;  // manual reset
};

// Clears the flag and makes the event; false if the event cannot be had.
bool OpenStopRequest(StopRequest& stop);
void RequestStop(StopRequest& stop);
// Waits up to the given time; false as soon as a stop is requested.
bool WaitUnlessStopped(StopRequest& stop, DWORD milliseconds);
// Waits for a worker thread to end, then closes its handle and forgets it.
void JoinThread(HANDLE& thread);
void CloseStopRequest(StopRequest& stop);
