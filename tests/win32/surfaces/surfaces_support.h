#pragma once
// What the surface tests share beyond tests/win32/support: a test window whose
// procedure hands everything to ScreenSaverProc, captures of device contexts,
// the rendering threads watched (their seeds, their finished pictures) and what
// a seed draws, and the process's threads as the platform lists them.
#include <windows.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/geometry.h"
#include "palette/palette_table.h"
#include "tests/win32/support/win32_test_support.h"

constexpr DWORD kPictureWaitMs = 30000;  // a whole picture on a loaded machine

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

// ---- the rendering threads, seen through their platform calls --------------
// A rendering thread reads the tick count once, for its seed, and after each
// picture, drawn whole on both surfaces, begins its pause: a wait of
// kPauseMinMs or more on the stop event. The watch puts both calls of this
// program's import table through itself and notes them for every thread but the
// one that started it. Start it before the window is made, again before the
// next window (it forgets the threads seen: the platform reuses their ids), and
// stop it once the window's threads have ended.
bool WatchRenderThreads();
void StopWatchingRenderThreads();
// Threads other than the watcher's read this tick count (0: the real one), so
// that a run draws the same pictures every time.
void FixWorkerTickCount(DWORD tick);
// The next `count` pauses end at once, so that the next picture follows.
void SkipPauses(int count);
// Pictures the monitor's rendering thread has finished: pauses it has begun.
int PicturesFinished(int monitor = 0);
// NowMs when it began its first pause; negative before.
double FirstPauseMs(int monitor = 0);
// The seed its generator took, MonitorSeed(the tick count it read, monitor);
// false before it read one.
bool RenderSeed(int monitor, uint32_t& seed);
// Pumps until the monitor's thread has finished this many pictures.
bool WaitForPictures(int pictures = 1, DWORD timeoutMs = kPictureWaitMs, int monitor = 0);

// What a rendering thread seeded with `seed` has set on the area once it has
// finished `pictures` pictures, drawn by the core on a thread of its own: each
// pixel as CaptureDC reads it (true-colour mode) or the palette-index colour it
// was set with (palette mode, where `table`, which must be given, then has the
// ramps those pictures built).
Capture DrawnBySeed(uint32_t seed, const Rect& area, bool paletteMode, int pictures = 1,
                    PaletteTable* table = nullptr);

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
