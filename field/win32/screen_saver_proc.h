#pragma once
// The saver's own window procedure, exported by name: the frame's window
// procedure hands it every message it does not answer itself.
#include <windows.h>

extern "C" LRESULT WINAPI ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
