#pragma once
// The system's screen-saver-running flag (SPI_SCREENSAVERRUNNING): set while a
// password verifier is loaded, so that Windows 95 to Me let no key combination
// past the password, and cleared by whatever ends the run, the exception guard
// included.
#include <windows.h>

// The platform's result, which the guard makes the exit status of a faulted process.
BOOL SetScreenSaverRunning(BOOL flag);
