#pragma once
// The saver window's drawing surfaces: the window's device context, one record
// per monitor (its part of the window, its back buffer, its rendering thread),
// the colour mode, and the worker threads that draw on them. A preview or a
// single monitor is a list of one.
#include <windows.h>

#include "common/win32/stop_request.h"
#include "field/win32/monitors.h"
#include "field/win32/render_target.h"
#include "palette/win32/palette.h"

constexpr int kMinPaletteSize = 64;  // hardware palette entries for palette mode

// What palette mode adds where the display has no palette to rotate: FENFLOW.SCR's
// flow (field/win32/flow.h), given by its entry. FENWARTH.SCR gives none, and so
// links none of it.
struct SurfaceFlow {
    // A monitor's back buffer, whose pixels the flow colours itself at each step.
    HBITMAP (*makeBackBitmap)(HDC screenDC, const Rect& area, int monitor);
    // Once the surfaces are cleared, before any rendering thread: starts the
    // window's cycling clock. False when it cannot.
    bool (*start)(HWND window);
    LPTHREAD_START_ROUTINE renderThreadMain;  // each monitor's, on its RenderTarget
    void (*onTimer)(WPARAM timer);            // the window's WM_TIMER
};
extern const SurfaceFlow* gSurfaceFlow;

// One monitor's part of the window.
struct MonitorSurface {
    Rect area = {0, 0, 0, 0};  // in client coordinates
    // The window's own device context for the primary; a device context of its
    // own for each other monitor, so that the threads do not wait for each other.
    HDC screenDC = nullptr;
    HDC memoryDC = nullptr;
    HBITMAP backBitmap = nullptr;  // the size of the area
    HBITMAP previousBitmap = nullptr;
    HANDLE renderThread = nullptr;
    RenderTarget target = {};
};

struct SurfaceState {
    HWND window = nullptr;
    HDC screenDC = nullptr;  // the window's own device context
    RECT clientRect = {0, 0, 0, 0};
    bool paletteMode = false;
    const SurfaceFlow* flow = nullptr;  // gSurfaceFlow, outside palette mode
    bool drawingStarted = false;
    // Records begun, the primary first. In palette mode only the primary has one:
    // the one system palette serves its picture and its cycling.
    int monitorCount = 0;
    MonitorSurface* monitors = nullptr;  // kMaxMonitors records, made once and kept
    PaletteState palette;
    StopRequest stop;
};

extern SurfaceState gSurfaces;

// False for an empty client area or any device context, memory context or
// bitmap that could not be had: the window is then only kept black.
bool InitSurfaces(HWND window);
void ClearSurfaces();
bool StartDrawing();
// Stops and joins every thread, then releases every surface.
void StopDrawing();
// Every back buffer to its part of the window; what lies outside every monitor black.
void PresentBackBuffer();
// One monitor's back buffer to its part of the window, as it stands.
void CopyBackBuffer(int index);
// Black over the whole client area of a window whose surfaces were not had.
void KeepBlack(HWND window, HDC dc);
bool SurfacesReady();
// The first erase or paint clears and starts; later ones find it done. After a
// failed set-up the window is only kept black.
void BeginDrawingOnce();

// Wine fails, rather than waits for, a GDI call on a device context that another
// thread is using, so a rendering thread's pixels and a paint's copy take turns,
// one lock per monitor. LockSurfaces takes them all, for whatever else reads the
// surfaces while the threads run.
void LockMonitor(int index);
void UnlockMonitor(int index);
void LockSurfaces();
void UnlockSurfaces();

// Palette mode: the device has a hardware palette of at least kMinPaletteSize entries.
bool ChoosePaletteMode(int rasterCaps, int paletteSize);
