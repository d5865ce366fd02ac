#pragma once
// The picture loop's seam filled for a saver window: what one rendering thread
// draws on, the platform it hands the loop, and the thread itself. The surfaces
// (surfaces.h) fill one target per monitor before its thread starts.
#include <windows.h>

#include "common/win32/stop_request.h"
#include "common/geometry.h"
#include "field/picture_loop.h"

// What one rendering thread draws on; unchanged while the thread runs.
struct RenderTarget {
    HWND window;
    HDC screenDC;
    HDC memoryDC;
    Rect area;  // in the window's client coordinates; the back buffer's (0, 0) is its top left
    int monitorIndex;  // the generator is seeded with MonitorSeed(tick count, monitorIndex)
    bool paletteMode;
    PaletteTable* table;
    StopRequest* stop;
    CRITICAL_SECTION* lock;  // taken around every use of the two device contexts
};

// What a rendering thread hands the picture loop; the benchmark draws through
// them too. Each pixel goes to the back buffer and then to the window; each wait
// first shows what was drawn and ends at once on a stop request.
PictureSettings WindowPictureSettings(const RenderTarget& target);
PicturePlatform WindowPicturePlatform(RenderTarget& target);
// WindowPicturePlatform's wait and seed, for a rendering thread that draws its own way.
bool WaitUnlessTargetStopped(void* target, uint32_t milliseconds);
uint32_t MonitorSeedTick(void* target);  // MonitorSeed(the tick count, the target's monitor)
// The picture loop on one target, under the exception guard, until a stop is requested.
DWORD WINAPI RenderThreadMain(LPVOID target);
