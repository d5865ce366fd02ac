#pragma once
// Closing on input and the password check: the frame's default message
// processing under ScreenSaverProc, and the verifier's loading.
#include <windows.h>

#include "common/win32/frame_state.h"
#include "common/ticks.h"

constexpr UINT kPasswordCheckMessage = WM_APP;

// The full-screen window shows no cursor (its class has none); never in preview.
inline void HideCursor() { SetCursor(nullptr); }

LRESULT DefaultSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool ConfirmClose(HWND window);
void LoadPasswordCheck();
void UnloadPasswordCheck();
