#pragma once
// The saver window and the program's message loop.
#include <windows.h>

// parent is null for full screen. 0 when another full-screen saver is up.
int RunSaver(HWND parent);
LRESULT CALLBACK FrameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
