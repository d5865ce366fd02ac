// Field drawing on Win32: the saver window's device context, one back buffer and
// one rendering thread per monitor, and the choice between palette and true-colour
// mode. Worker threads are only ever stopped by request and joined, never
// terminated, and no surface is released while one may still draw.
#include "field/win32/surfaces.h"

#include "common/win32/rect.h"

SurfaceState gSurfaces;
const SurfaceFlow* gSurfaceFlow = nullptr;

namespace {

// The records and their locks live as long as the process, made by the first
// InitSurfaces on the user-interface thread before any worker exists (FENWARTH.SCR
// has no runtime to run a static constructor), from the local heap so that they
// add nothing to the file. Critical sections hand over to a waiter, so a paint
// is not starved by a rendering thread's tight loop.
CRITICAL_SECTION* gMonitorLocks = nullptr;

bool MakeMonitorRecords()
{
    if (gMonitorLocks != nullptr) {
        return true;
    }
    auto* records = static_cast<MonitorSurface*>(LocalAlloc(LPTR, kMaxMonitors * sizeof(MonitorSurface)));
    auto* locks = static_cast<CRITICAL_SECTION*>(LocalAlloc(LPTR, kMaxMonitors * sizeof(CRITICAL_SECTION)));
    if (records == nullptr || locks == nullptr) {
        return false;  // a few kilobytes: a process this short of them fails anyway
    }
    for (int i = 0; i < kMaxMonitors; ++i) {
        InitializeCriticalSection(&locks[i]);
    }
    gSurfaces.monitors = records;
    gMonitorLocks = locks;
    return true;
}

// One saver window at a time, but several in a process's life (tests make many).
void ForgetSurfaces()
{
    SurfaceState& s = gSurfaces;
    s.window = nullptr;
    s.screenDC = nullptr;
    s.clientRect = RECT{0, 0, 0, 0};
    s.paletteMode = false;
    s.flow = nullptr;
    s.drawingStarted = false;
    s.monitorCount = 0;
    for (int i = 0; s.monitors != nullptr && i < kMaxMonitors; ++i) {
        s.monitors[i] = MonitorSurface{};
    }
    // The cycling thread honours the same request as the rendering threads.
    ForgetPalette(s.palette, &s.stop);
    s.stop.requested.store(false);
}

bool InitMonitor(MonitorSurface& m, const Rect& area, HDC screenDC, const SurfaceFlow* flow, int index)
{
    m.area = area;
    m.screenDC = screenDC;
    if (m.screenDC == nullptr) {
        return false;
    }
    m.memoryDC = CreateCompatibleDC(m.screenDC);
    if (m.memoryDC == nullptr) {
        return false;
    }
    m.backBitmap = flow != nullptr ? flow->makeBackBitmap(m.screenDC, area, index)
                                   : CreateCompatibleBitmap(m.screenDC, RectWidth(area), RectHeight(area));
    if (m.backBitmap == nullptr) {
        return false;
    }
    m.previousBitmap = static_cast<HBITMAP>(SelectObject(m.memoryDC, m.backBitmap));
    return m.previousBitmap != nullptr;
}

void ReleaseMonitor(MonitorSurface& m, HWND window, HDC ownDC)
{
    if (m.previousBitmap != nullptr) {
        SelectObject(m.memoryDC, m.previousBitmap);
    }
    if (m.backBitmap != nullptr) {
        DeleteObject(m.backBitmap);
    }
    if (m.memoryDC != nullptr) {
        DeleteDC(m.memoryDC);
    }
    if (m.screenDC != nullptr && m.screenDC != ownDC) {
        ReleaseDC(window, m.screenDC);
    }
}

// Black over what lies outside every monitor's part: the gaps of the virtual
// screen. Nothing at all when one part covers the window.
void PaintOutsideMonitors()
{
    const SurfaceState& s = gSurfaces;
    HRGN outside = CreateRectRgnIndirect(&s.clientRect);
    if (outside == nullptr) {
        return;
    }
    int left = SIMPLEREGION;
    for (int i = 0; i < s.monitorCount; ++i) {
        const RECT box = ToRECT(s.monitors[i].area);
        HRGN area = CreateRectRgnIndirect(&box);
        if (area != nullptr) {
            left = CombineRgn(outside, outside, area, RGN_DIFF);
            DeleteObject(area);
        }
    }
    if (left != NULLREGION && left != ERROR) {
        LockMonitor(0);
        FillRgn(s.screenDC, outside, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        UnlockMonitor(0);
    }
    DeleteObject(outside);
}

}  // namespace

// Every record was had completely; otherwise the window stays black and nothing is started.
bool SurfacesReady()
{
    const SurfaceState& s = gSurfaces;
    if (s.screenDC == nullptr || s.monitorCount == 0) {
        return false;
    }
    for (int i = 0; i < s.monitorCount; ++i) {
        const MonitorSurface& m = s.monitors[i];
        if (m.screenDC == nullptr || m.memoryDC == nullptr || m.backBitmap == nullptr || m.previousBitmap == nullptr) {
            return false;
        }
    }
    return true;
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

void LockMonitor(int index) { EnterCriticalSection(&gMonitorLocks[index]); }

void UnlockMonitor(int index) { LeaveCriticalSection(&gMonitorLocks[index]); }

// Always in the same order, so that two callers cannot hold one each.
void LockSurfaces()
{
    for (int i = 0; i < kMaxMonitors; ++i) LockMonitor(i);
}

void UnlockSurfaces()
{
    for (int i = kMaxMonitors - 1; i >= 0; --i) UnlockMonitor(i);
}

bool ChoosePaletteMode(int rasterCaps, int paletteSize)
{
    return (rasterCaps & RC_PALETTE) != 0 && paletteSize >= kMinPaletteSize;
}

bool InitSurfaces(HWND window)
{
    if (!MakeMonitorRecords()) {
        return false;
    }
    ForgetSurfaces();
    SurfaceState& s = gSurfaces;
    s.window = window;
    s.screenDC = GetDC(window);
    if (s.screenDC == nullptr) {
        return false;
    }
    GetClientRect(window, &s.clientRect);
    // The picture loop needs at least one pixel to place its charges on.
    if (s.clientRect.right <= s.clientRect.left || s.clientRect.bottom <= s.clientRect.top) {
        return false;
    }
    s.paletteMode = ChoosePaletteMode(GetDeviceCaps(s.screenDC, RASTERCAPS), GetDeviceCaps(s.screenDC, SIZEPALETTE));
    s.flow = s.paletteMode ? nullptr : gSurfaceFlow;
    const AreaList list = ListMonitorAreas(window, s.clientRect);
    const int count = DrawnAreaCount(list, s.paletteMode);  // the others are kept black
    for (int i = 0; i < count; ++i) {
        s.monitorCount = i + 1;
        // A cache DC, not the class's own one, so each monitor has a DC to itself.
        HDC screenDC = i == 0 ? s.screenDC : GetDCEx(window, nullptr, DCX_CACHE);
        if (!InitMonitor(s.monitors[i], list.areas[i], screenDC, s.flow, i)) {
            return false;
        }
    }
    return true;
}

void ClearSurfaces()
{
    const SurfaceState& s = gSurfaces;
    const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    for (int i = 0; i < s.monitorCount; ++i) {
        const RECT back = {0, 0, RectWidth(s.monitors[i].area), RectHeight(s.monitors[i].area)};
        FillRect(s.monitors[i].memoryDC, &back, black);
    }
    FillRect(s.screenDC, &s.clientRect, black);
}

bool StartDrawing()
{
    SurfaceState& s = gSurfaces;
    if (!OpenStopRequest(s.stop)) {
        return false;
    }
    MonitorSurface& primary = s.monitors[0];
    if (s.paletteMode && !SetUpPalette(s.palette, primary.screenDC, primary.memoryDC)) {
        return false;
    }
    if (s.flow != nullptr && !s.flow->start(s.window)) {
        return false;
    }
    PaletteTable* table = DrawingTable(s.palette);
    const LPTHREAD_START_ROUTINE threadMain = s.flow != nullptr ? s.flow->renderThreadMain : &RenderThreadMain;
    for (int i = 0; i < s.monitorCount; ++i) {
        MonitorSurface& m = s.monitors[i];
        m.target = RenderTarget{s.window,      m.screenDC, m.memoryDC, m.area, i,
                                s.paletteMode, table,      &s.stop,    &gMonitorLocks[i]};
        DWORD threadId = 0;
        m.renderThread = CreateThread(nullptr, 0, threadMain, &m.target, 0, &threadId);
        if (m.renderThread == nullptr) {
            return false;
        }
    }
    return true;
}

void StopDrawing()
{
    SurfaceState& s = gSurfaces;
    // No drawing or palette call happens past this point: every thread has ended
    // (the cycling one inside RestorePalette) before anything they use is released.
    RequestStop(s.stop);
    for (int i = 0; i < s.monitorCount; ++i) {
        JoinThread(s.monitors[i].renderThread);
    }
    if (s.paletteMode) {
        RestorePalette(s.palette, s.monitors[0].screenDC, s.monitors[0].memoryDC);
    }
    for (int i = 0; i < s.monitorCount; ++i) {
        ReleaseMonitor(s.monitors[i], s.window, s.screenDC);
    }
    if (s.screenDC != nullptr) {
        ReleaseDC(s.window, s.screenDC);
    }
    CloseStopRequest(s.stop);
    ForgetSurfaces();
}

void CopyBackBuffer(int index)
{
    const MonitorSurface& m = gSurfaces.monitors[index];
    BitBlt(m.screenDC, m.area.left, m.area.top, RectWidth(m.area), RectHeight(m.area), m.memoryDC, 0, 0, SRCCOPY);
}

void PresentBackBuffer()
{
    const SurfaceState& s = gSurfaces;
    for (int i = 0; i < s.monitorCount; ++i) {
        LockMonitor(i);
        CopyBackBuffer(i);
        UnlockMonitor(i);
    }
    PaintOutsideMonitors();
    ValidateRect(s.window, &s.clientRect);
}

void KeepBlack(HWND window, HDC dc)
{
    RECT client = {0, 0, 0, 0};
    GetClientRect(window, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}
