#pragma once
// What the closing tests share beyond tests/win32/support: a saver-like test
// window whose procedure hands everything to DefaultSaverProc and records what
// it saw, the real cursor, and the stand-in verifier's values.
#include <windows.h>

#include <string>
#include <vector>

#include "frame/win32/closing.h"
#include "tests/win32/stand-ins/password_standin.h"
#include "tests/win32/support/saver_test_support.h"

constexpr RECT kTestWindowRect = {100, 100, 500, 400};  // screen pixels
constexpr POINT kCursorHome = {300, 250};                // inside the window

// Every message the test window received since the last ClearSeen, kNested
// when it arrived during the password check (gFrame.checkingPassword).
extern std::vector<MessageEntry> gSeen;
void ClearSeen();
// The messages of gSeen that are in `wanted`, in order.
std::vector<MessageEntry> SeenOf(std::initializer_list<UINT> wanted);

// A topmost popup at kTestWindowRect; lastCursorPos is taken at WM_CREATE, as
// the frame does.
HWND CreateTestSaver(bool visible = true);
void DestroyTestSaver(HWND& window);

// Dispatches what is queued now, leaving WM_CLOSE in the queue.
void PumpPendingExceptClose();
// Removes the WM_CLOSE messages queued for the window; returns how many, and
// counts those whose wParam or lParam is not 0 in *oddParameters.
int TakePostedCloses(HWND window, int* oddParameters = nullptr);

// Moves the real cursor and waits until the system reports it there.
bool MoveCursor(POINT position);
POINT Offset(POINT base, int dx, int dy);
HCURSOR ArrowCursor();

// The stand-in verifier's steering values and what it wrote.
void SetVerifier(DWORD answer, DWORD holdMs);
DWORD VerifierDword(const char* name);  // 0 when missing
std::string VerifierLoadedFrom();
std::string LoadedModulePath(HMODULE module);
