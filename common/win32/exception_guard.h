#pragma once
// The guard every thread of the saver runs under: an exception that nothing
// handles goes to the platform's unhandled-exception filter and, if that says
// to handle it, ends the whole process at once with the screen-saver-running
// flag cleared, never through the platform's crash path with the flag left set.
// The user-interface thread's dispatch, each monitor's rendering thread and the
// cycling thread hold one each for their whole run.
#include <windows.h>

// The compiler has no structured exception blocks, so the guard is a
// registration record of our own on the thread's handler chain (fs:[0]). It
// must be a local of the thread's outermost frame of ours, older than every
// frame it guards, as the chain requires; it is unlinked when it goes out of scope.
class ExceptionGuard {
public:
    ExceptionGuard();
    ~ExceptionGuard();
    ExceptionGuard(const ExceptionGuard&) = delete;
    ExceptionGuard& operator=(const ExceptionGuard&) = delete;

private:
    EXCEPTION_REGISTRATION_RECORD record_;
};
