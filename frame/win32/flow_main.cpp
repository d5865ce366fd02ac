// FENFLOW.SCR's entry after the start-up (start_up.cpp): FENWARTH.SCR's modes,
// with palette mode's flowing colours on every display (field/win32/flow.h).
#include <windows.h>

#include "field/win32/flow.h"
#include "frame/win32/modes.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    UseFlowOnEveryDisplay();
    return RunCommandLine(instance, commandLine);
}
