#pragma once
// The saver window's drawing surfaces and its own window procedure: the window's
// device context, the back buffer, the colour mode, and the worker threads that
// draw on them.
#include <windows.h>

#include "common/win32/stop_request.h"
#include "field/picture_loop.h"
#include "palette/win32/palette.h"

constexpr int kMinPaletteSize = 64;  // hardware palette entries for palette mode

struct RenderTarget {
    HDC screenDC;
    HDC memoryDC;
    RECT area;
    bool paletteMode;
    PaletteTable* table;
    StopRequest* stop;
};

struct SurfaceState {
    HWND window = nullptr;
    HDC screenDC = nullptr;
    RECT clientRect = {0, 0, 0, 0};
    HDC memoryDC = nullptr;
    HBITMAP backBitmap = nullptr;
    HBITMAP previousBitmap = nullptr;
    bool paletteMode = false;
    bool drawingStarted = false;
    HANDLE renderThread = nullptr;
    PaletteState palette;
    RenderTarget target = {};
    StopRequest stop;
};

extern SurfaceState gSurfaces;

bool InitSurfaces(HWND window);
void ClearSurfaces();
bool StartDrawing();
void StopDrawing();
void PresentBackBuffer();
// The window device context, memory context, back bitmap and its selection were all had.
bool SurfacesReady();
// The first erase or paint clears and starts; later ones find it done. After a
// failed set-up the window is only kept black.
void BeginDrawingOnce();
DWORD WINAPI RenderThreadMain(LPVOID target);

// Wine fails, rather than waits for, a GDI call on a device context that another
// thread is using, so the rendering thread's pixels and a paint's copy take turns.
// Anything else that reads the surfaces while the rendering thread runs does too.
void LockSurfaces();
void UnlockSurfaces();

// Palette mode: the device has a hardware palette of at least kMinPaletteSize entries.
bool ChoosePaletteMode(int rasterCaps, int paletteSize);
// What the rendering thread hands the picture loop; the benchmark draws through them too.
PictureSettings RenderSettings(const RenderTarget& target);
PicturePlatform WindowPicturePlatform(RenderTarget& target);

extern "C" LRESULT WINAPI ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
