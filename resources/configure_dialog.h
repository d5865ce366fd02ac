#pragma once
#include <windows.h>

extern "C" BOOL WINAPI ScreenSaverConfigureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern "C" BOOL WINAPI RegisterDialogClasses(HANDLE instance);
