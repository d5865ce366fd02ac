#include <windows.h>

#include "frame/modes.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    return RunCommandLine(instance, commandLine);
}
