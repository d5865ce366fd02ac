#pragma once
// What the surface tests share beyond tests/win32/support: a test window whose
// procedure hands everything to ScreenSaverProc, captures of device contexts,
// the spiral's ring of a pixel, and the process's threads as the platform lists
// them.
#include <windows.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/win32/support/win32_test_support.h"

constexpr DWORD kPictureWaitMs = 30000;  // a whole picture on a loaded machine
constexpr DWORD kStableMs = 300;         // unchanged this long: the picture is done

// Messages the test window saw since it was made.
struct SeenCounts {
    int erase;
    int paint;
};
extern SeenCounts gSeen;

// A popup at the screen's top left whose messages all go to ScreenSaverProc,
// with the class style the saver's own class has (CS_OWNDC). Shown and updated
// when visible, so that the platform sends the first erase and paint.
HWND CreateSurfaceWindow(int width, int height, bool visible);
// A child window of the given parent, handled as the popup is: a preview.
HWND CreateSurfaceChild(HWND parent, int width, int height);
// A plain white topmost popup, to cover part of the screen.
HWND CreateCoverWindow(const RECT& screenRect);

// A device context's pixels as 0x00RRGGBB, row by row.
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool operator==(const Capture&) const = default;
};
// Empty if the copy failed.
Capture CaptureDC(HDC dc, int left, int top, int width, int height);
// An 8-bit device bitmap's own pixel values: system palette slots, which do not
// change as the palette is animated. Empty for other depths.
Capture CaptureIndices(HBITMAP bitmap);
// A monitor's back buffer as it is now, taken in turn with the rendering threads:
// colours in true-colour mode, system palette slots in palette mode.
Capture CaptureBackBuffer(int monitor = 0);
// "" when equal, else how many pixels differ and the first of them.
std::string DescribeDifference(const Capture& got, const Capture& wanted);
// Pixel values other than 0: coloured pixels, or in palette mode slots other than 0.
int CountNonBlack(const Capture& c);

// The spiral ring that visits (x, y) around the centre (cx, cy): ring k covers
// columns cx - k - 1 to cx + k + 1 and rows cy - k to cy + k + 1.
int RingOf(int x, int y, int cx, int cy);

// Waits until a monitor's back buffer has stopped changing for kStableMs: its
// first picture is done and its rendering thread is in its pause.
bool WaitForPause(DWORD timeoutMs = kPictureWaitMs, int monitor = 0);

// Wine hands a window that covers a monitor to the window manager as a
// full-screen one, and openbox keeps those to one monitor, where Windows places
// them as asked. For this program alone (by its file name), before its first
// window. Returns the journal's length before the change, for
// RestoreWindowManagement, which replays the journal back to it.
size_t LeaveWindowsUnmanaged(const char* program);
void RestoreWindowManagement(size_t changesBefore);
// The test environment's display kind is the two-monitor one.
bool OnTheDualDisplay();

// The ids of this process's live threads.
std::set<DWORD> ProcessThreadIds();
bool HasEnded(HANDLE thread, DWORD waitMs = kBoundedWaitMs);
