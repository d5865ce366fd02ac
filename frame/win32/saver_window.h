#pragma once
// The saver window and the program's message loop.
#include <windows.h>

constexpr char kSaverClassName[] = "WindowsScreenSaverClass";
constexpr char kFullScreenTitle[] = "Screen Saver";  // also how a running saver is found
constexpr char kPreviewTitle[] = "Preview";
constexpr UINT kSaverClassStyle = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;                   // 0x2B
constexpr DWORD kFullScreenStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;  // 0x96000000
constexpr DWORD kFullScreenExStyle = WS_EX_TOPMOST;
constexpr DWORD kPreviewStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;  // 0x52000000
// RunSaver's result when no window could be made: the failure status of the modes.
constexpr int kNoSaverWindow = -1;

// parent is null for full screen. 0 when another full-screen saver is up.
int RunSaver(HWND parent);
LRESULT CALLBACK FrameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
