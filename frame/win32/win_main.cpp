// The program's entry after the start-up (start_up.cpp): the mode is decided on
// the raw command-line tail, which the start-up hands over as it stands.
#include <windows.h>

#include "frame/win32/modes.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    return RunCommandLine(instance, commandLine);
}
