// The program's entry: the mode is decided on the raw command line, since the C
// runtime's own tail skips a leading byte of 0x80 or above as if it were a blank.
#include <windows.h>

#include "frame/command_line.h"
#include "frame/win32/modes.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    return RunCommandLine(instance, CommandTail(GetCommandLineA()));
}
