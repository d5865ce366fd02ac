// Field drawing on Win32: the saver window's device context and back buffer, the
// choice between palette and true-colour mode, and the rendering thread that runs
// the picture loop on them. Worker threads are only ever stopped by request and
// joined, never terminated, and no surface is released while one may still draw.
#include "field/win32/surfaces.h"

#include "frame/win32/exception_guard.h"

SurfaceState gSurfaces;

namespace {

// Lives as long as the process; critical sections hand over to a waiter, so a
// paint is not starved by the rendering thread's tight loop. Made by the first
// InitSurfaces, on the user-interface thread before any worker exists, since
// FENWARTH.SCR has no runtime to run a static constructor.
CRITICAL_SECTION gSurfaceLock;
bool gSurfaceLockMade = false;

void SetPixelPair(void* context, int32_t x, int32_t y, uint32_t colour)
{
    const auto* target = static_cast<const RenderTarget*>(context);
    LockSurfaces();
    SetPixelV(target->memoryDC, x, y, colour);
    SetPixelV(target->screenDC, x, y, colour);
    UnlockSurfaces();
}

bool WaitUnlessTargetStopped(void* context, uint32_t milliseconds)
{
    return WaitUnlessStopped(*static_cast<RenderTarget*>(context)->stop, milliseconds);
}

uint32_t RenderTickCount(void*) { return GetTickCount(); }

// One saver window at a time, but several in a process's life (tests make many).
void ForgetSurfaces()
{
    SurfaceState& s = gSurfaces;
    s.window = nullptr;
    s.screenDC = nullptr;
    s.clientRect = RECT{0, 0, 0, 0};
    s.memoryDC = nullptr;
    s.backBitmap = nullptr;
    s.previousBitmap = nullptr;
    s.paletteMode = false;
    s.drawingStarted = false;
    s.renderThread = nullptr;
    s.palette = PaletteState{};
    s.palette.stop = &s.stop;
    s.target = RenderTarget{};
    s.stop.requested.store(false);
}

}  // namespace

// All four were had; otherwise the window stays black and nothing is started.
bool SurfacesReady()
{
    const SurfaceState& s = gSurfaces;
    return s.screenDC != nullptr && s.memoryDC != nullptr && s.backBitmap != nullptr &&
           s.previousBitmap != nullptr;
}

// The first erase or paint. After a failed set-up the window is only kept black.
void BeginDrawingOnce()
{
    if (gSurfaces.drawingStarted) {
        return;
    }
    gSurfaces.drawingStarted = true;
    if (!SurfacesReady()) {
        return;
    }
    ClearSurfaces();
    StartDrawing();
}

void LockSurfaces() { EnterCriticalSection(&gSurfaceLock); }

void UnlockSurfaces() { LeaveCriticalSection(&gSurfaceLock); }

bool ChoosePaletteMode(int rasterCaps, int paletteSize)
{
    return (rasterCaps & RC_PALETTE) != 0 && paletteSize >= kMinPaletteSize;
}

PictureSettings RenderSettings(const RenderTarget& target)
{
    const RECT& r = target.area;
    return PictureSettings{Rect{r.left, r.top, r.right, r.bottom}, target.paletteMode, target.table};
}

PicturePlatform WindowPicturePlatform(RenderTarget& target)
{
    return PicturePlatform{&target, &SetPixelPair, &WaitUnlessTargetStopped, &RenderTickCount, &target.stop->requested};
}

bool InitSurfaces(HWND window)
{
    if (!gSurfaceLockMade) {
        InitializeCriticalSection(&gSurfaceLock);
        gSurfaceLockMade = true;
    }
    ForgetSurfaces();
    SurfaceState& s = gSurfaces;
    s.window = window;
    s.screenDC = GetDC(window);
    if (s.screenDC == nullptr) {
        return false;
    }
    GetClientRect(window, &s.clientRect);
    s.memoryDC = CreateCompatibleDC(s.screenDC);
    if (s.memoryDC == nullptr) {
        return false;
    }
    s.backBitmap = CreateCompatibleBitmap(s.screenDC, s.clientRect.right - s.clientRect.left,
                                          s.clientRect.bottom - s.clientRect.top);
    if (s.backBitmap == nullptr) {
        return false;
    }
    s.previousBitmap = static_cast<HBITMAP>(SelectObject(s.memoryDC, s.backBitmap));
    if (s.previousBitmap == nullptr) {
        return false;
    }
    s.paletteMode = ChoosePaletteMode(GetDeviceCaps(s.screenDC, RASTERCAPS), GetDeviceCaps(s.screenDC, SIZEPALETTE));
    return true;
}

void ClearSurfaces()
{
    const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FillRect(gSurfaces.memoryDC, &gSurfaces.clientRect, black);
    FillRect(gSurfaces.screenDC, &gSurfaces.clientRect, black);
}

bool StartDrawing()
{
    SurfaceState& s = gSurfaces;
    if (!OpenStopRequest(s.stop)) {
        return false;
    }
    // The cycling thread honours the same request as the rendering thread.
    s.palette.stop = &s.stop;
    if (s.paletteMode && !SetUpPalette(s.palette, s.screenDC, s.memoryDC)) {
        return false;
    }
    s.target = RenderTarget{s.screenDC, s.memoryDC, s.clientRect, s.paletteMode, s.palette.table, &s.stop};
    DWORD threadId = 0;
    s.renderThread = CreateThread(nullptr, 0, &RenderThreadMain, &s.target, 0, &threadId);
    return s.renderThread != nullptr;
}

void StopDrawing()
{
    SurfaceState& s = gSurfaces;
    // No drawing or palette call happens past this point: both threads have ended
    // (the cycling one inside RestorePalette) before anything they use is released.
    RequestStop(s.stop);
    JoinThread(s.renderThread);
    if (s.paletteMode) {
        RestorePalette(s.palette, s.screenDC, s.memoryDC);
    }
    if (s.previousBitmap != nullptr) {
        SelectObject(s.memoryDC, s.previousBitmap);
    }
    if (s.backBitmap != nullptr) {
        DeleteObject(s.backBitmap);
    }
    if (s.memoryDC != nullptr) {
        DeleteDC(s.memoryDC);
    }
    if (s.screenDC != nullptr) {
        ReleaseDC(s.window, s.screenDC);
    }
    CloseStopRequest(s.stop);
    ForgetSurfaces();
}

void PresentBackBuffer()
{
    const RECT& r = gSurfaces.clientRect;
    LockSurfaces();
    BitBlt(gSurfaces.screenDC, r.left, r.top, r.right - r.left, r.bottom - r.top, gSurfaces.memoryDC, 0, 0, SRCCOPY);
    UnlockSurfaces();
    ValidateRect(gSurfaces.window, &r);
}

DWORD WINAPI RenderThreadMain(LPVOID parameter)
{
    const ExceptionGuard guard;
    auto& target = *static_cast<RenderTarget*>(parameter);
    RunPictureLoop(RenderSettings(target), WindowPicturePlatform(target));
    return 0;
}
