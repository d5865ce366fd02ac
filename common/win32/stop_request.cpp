#include "common/win32/stop_request.h"

bool OpenStopRequest(StopRequest& stop)
{
    stop.requested.store(false);
    if (stop.event == nullptr) {
        stop.event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    } else {
        ResetEvent(stop.event);
    }
    return stop.event != nullptr;
}

void RequestStop(StopRequest& stop)
{
    stop.requested.store(true);
    if (stop.event != nullptr) {
        SetEvent(stop.event);
    }
}

bool WaitUnlessStopped(StopRequest& stop, DWORD milliseconds)
{
    if (stop.requested.load()) {
        return false;
    }
    return WaitForSingleObject(stop.event, milliseconds) == WAIT_TIMEOUT;
}

void JoinThread(HANDLE& thread)
{
    if (thread != nullptr) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        thread = nullptr;
    }
}

void CloseStopRequest(StopRequest& stop)
{
    if (stop.event != nullptr) {
        CloseHandle(stop.event);
        stop.event = nullptr;
    }
}
