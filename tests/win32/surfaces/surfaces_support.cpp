#include "surfaces_support.h"

#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/float_precision.h"
#include "common/thread_random.h"
#include "field/drawing_areas.h"
#include "field/spiral_scan.h"
#include "field/win32/screen_saver_proc.h"
#include "field/win32/surfaces.h"
#include "tests/win32/support/prefix_changes.h"

SeenCounts gSeen = {0, 0};

namespace {

constexpr char kSurfaceClass[] = "FenwarthSurfaceTest";
constexpr char kCoverClass[] = "FenwarthSurfaceCover";

LRESULT CALLBACK SurfaceWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND) ++gSeen.erase;
    if (message == WM_PAINT) ++gSeen.paint;
    return ScreenSaverProc(window, message, wParam, lParam);
}

void RegisterOnce()
{
    static bool registered = false;
    if (registered) return;
    WNDCLASSA surface = {};
    surface.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    surface.lpfnWndProc = &SurfaceWindowProc;
    surface.hInstance = GetModuleHandleA(nullptr);
    surface.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    surface.lpszClassName = kSurfaceClass;
    RegisterClassA(&surface);

    WNDCLASSA cover = {};
    cover.lpfnWndProc = &DefWindowProcA;
    cover.hInstance = GetModuleHandleA(nullptr);
    cover.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    cover.lpszClassName = kCoverClass;
    RegisterClassA(&cover);
    registered = true;
}

}  // namespace

HWND CreateSurfaceWindow(int width, int height, bool visible)
{
    RegisterOnce();
    gSeen = SeenCounts{0, 0};
    HWND window = CreateWindowExA(WS_EX_TOPMOST, kSurfaceClass, "Screen Saver", WS_POPUP, 0, 0, width, height,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (window != nullptr && visible) {
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
    }
    return window;
}

HWND CreateSurfaceChild(HWND parent, int width, int height)
{
    RegisterOnce();
    gSeen = SeenCounts{0, 0};
    HWND window = CreateWindowExA(0, kSurfaceClass, "Preview", WS_CHILD, 0, 0, width, height, parent, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (window != nullptr) {
        ShowWindow(window, SW_SHOWNA);
        UpdateWindow(window);
    }
    return window;
}

HWND CreateCoverWindow(const RECT& r)
{
    RegisterOnce();
    HWND window = CreateWindowExA(WS_EX_TOPMOST, kCoverClass, "Cover", WS_POPUP, r.left, r.top, r.right - r.left,
                                  r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (window != nullptr) {
        ShowWindow(window, SW_SHOWNOACTIVATE);
        UpdateWindow(window);
    }
    return window;
}

Capture CaptureDC(HDC dc, int left, int top, int width, int height)
{
    Capture c;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib == nullptr) return c;
    HDC copyDC = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(copyDC, dib);
    if (BitBlt(copyDC, 0, 0, width, height, dc, left, top, SRCCOPY)) {
        GdiFlush();
        const auto* p = static_cast<const uint32_t*>(bits);
        c.width = width;
        c.height = height;
        c.pixels.assign(p, p + static_cast<size_t>(width) * height);
        for (uint32_t& v : c.pixels) v &= 0x00FFFFFF;
    }
    SelectObject(copyDC, old);
    DeleteDC(copyDC);
    DeleteObject(dib);
    return c;
}

Capture CaptureBackBuffer(int monitor)
{
    const MonitorSurface& m = gSurfaces.monitors[monitor];
    LockSurfaces();
    Capture c = gSurfaces.paletteMode ? CaptureIndices(m.backBitmap)
                                      : CaptureDC(m.memoryDC, 0, 0, RectWidth(m.area), RectHeight(m.area));
    UnlockSurfaces();
    return c;
}

Capture CaptureIndices(HBITMAP bitmap)
{
    Capture c;
    BITMAP info = {};
    if (GetObjectA(bitmap, sizeof info, &info) == 0 || info.bmBitsPixel != 8) return c;
    std::vector<uint8_t> bits(static_cast<size_t>(info.bmWidthBytes) * info.bmHeight);
    if (GetBitmapBits(bitmap, static_cast<LONG>(bits.size()), bits.data()) != static_cast<LONG>(bits.size())) return c;
    c.width = info.bmWidth;
    c.height = info.bmHeight;
    c.pixels.resize(static_cast<size_t>(c.width) * c.height);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) c.pixels[static_cast<size_t>(y) * c.width + x] = bits[y * info.bmWidthBytes + x];
    }
    return c;
}

std::string DescribeDifference(const Capture& got, const Capture& wanted)
{
    char text[160];
    if (got.width != wanted.width || got.height != wanted.height) {
        snprintf(text, sizeof text, "got %d x %d pixels, wanted %d x %d", got.width, got.height, wanted.width,
                 wanted.height);
        return text;
    }
    size_t differing = 0;
    size_t first = 0;
    for (size_t i = 0; i < got.pixels.size(); ++i) {
        if (got.pixels[i] != wanted.pixels[i] && differing++ == 0) first = i;
    }
    if (differing == 0) return "";
    snprintf(text, sizeof text, "%u of %u pixels differ, first at (%d, %d): got 0x%06x, wanted 0x%06x",
             static_cast<unsigned>(differing), static_cast<unsigned>(got.pixels.size()),
             static_cast<int>(first % got.width), static_cast<int>(first / got.width),
             static_cast<unsigned>(got.pixels[first]), static_cast<unsigned>(wanted.pixels[first]));
    return text;
}

namespace {

// One record per thread that read the tick count or began a pause.
struct WatchedThread {
    std::atomic<DWORD> id;  // set last, once the record is filled
    DWORD seedTick;
    double firstPauseMs;    // written before the first count of pauses
    std::atomic<int> pauses;
};
constexpr int kWatchedThreads = 16;
WatchedThread gWatched[kWatchedThreads];
std::atomic<int> gWatchedCount{0};
DWORD gWatcher = 0;
std::atomic<DWORD> gFixedTick{0};
std::atomic<int> gPausesToSkip{0};
using TickProc = DWORD(WINAPI*)();
using WaitProc = DWORD(WINAPI*)(HANDLE, DWORD);
TickProc gRealTick = nullptr;
WaitProc gRealWait = nullptr;

WatchedThread* Watched(DWORD id)
{
    const int count = std::min(gWatchedCount.load(), kWatchedThreads);
    for (int i = 0; i < count; ++i) {
        if (gWatched[i].id.load() == id) return &gWatched[i];
    }
    return nullptr;
}

// Only the thread itself makes its record, so no two make one for it.
WatchedThread* WatchedOrNew(DWORD id, DWORD seedTick)
{
    if (WatchedThread* known = Watched(id)) return known;
    const int i = gWatchedCount.fetch_add(1);
    if (i >= kWatchedThreads) return nullptr;
    gWatched[i].seedTick = seedTick;
    gWatched[i].firstPauseMs = -1.0;
    gWatched[i].pauses = 0;
    gWatched[i].id = id;
    return &gWatched[i];
}

DWORD WINAPI WatchedTickCount()
{
    const DWORD id = GetCurrentThreadId();
    if (id == gWatcher) return gRealTick();
    const DWORD fixed = gFixedTick.load();
    const DWORD tick = fixed != 0 ? fixed : gRealTick();
    WatchedOrNew(id, tick);
    return tick;
}

DWORD WINAPI WatchedWait(HANDLE handle, DWORD ms)
{
    const DWORD id = GetCurrentThreadId();
    if (id == gWatcher || ms < kPauseMinMs || ms == INFINITE) return gRealWait(handle, ms);
    if (WatchedThread* t = WatchedOrNew(id, 0)) {
        if (t->pauses.load() == 0) t->firstPauseMs = NowMs();
        t->pauses.fetch_add(1);
    }
    int skip = gPausesToSkip.load();
    while (skip > 0 && !gPausesToSkip.compare_exchange_weak(skip, skip - 1)) {
    }
    return gRealWait(handle, skip > 0 ? 0 : ms);
}

const WatchedThread* RenderThreadOf(int monitor)
{
    const HANDLE thread = gSurfaces.monitors != nullptr ? gSurfaces.monitors[monitor].renderThread : nullptr;
    return thread != nullptr ? Watched(GetThreadId(thread)) : nullptr;
}

struct SeedQuery {
    uint32_t seed;
    Rect area;
    bool paletteMode;
    int pictures;
    PaletteTable* table;
    Capture drawn;
};

DWORD WINAPI DrawSeed(LPVOID parameter)
{
    auto& q = *static_cast<SeedQuery*>(parameter);
    UseDoublePrecision();  // a new thread: its generator and its precision are its own
    ThreadRandom::seed(q.seed);
    const PictureSettings settings{q.area, q.paletteMode, q.table};
    Capture& c = q.drawn;
    c.width = RectWidth(q.area);
    c.height = RectHeight(q.area);
    c.pixels.assign(static_cast<size_t>(c.width) * c.height, 0);
    PictureLoopState loop;
    for (int picture = 1; picture <= q.pictures; ++picture) {
        PreparePicture(loop, settings);
        SpiralScan(q.area, SpiralCentre(q.area), [&](int32_t x, int32_t y) {
            const uint32_t colour = PictureColour(loop, q.paletteMode, x, y);
            // CaptureDC reads 0x00RRGGBB; a colour reference is 0x00BBGGRR.
            const uint32_t seen = q.paletteMode ? colour
                                                : (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
            c.pixels[static_cast<size_t>(y - q.area.top) * c.width + (x - q.area.left)] = seen;
            return true;
        });
        PickPauseMs();
    }
    return 0;
}

}  // namespace

bool WatchRenderThreads()
{
    gWatcher = GetCurrentThreadId();
    gWatchedCount = 0;
    gFixedTick = 0;
    gPausesToSkip = 0;
    if (gRealTick != nullptr && gRealWait != nullptr) return true;
    const bool ticks = HookImport("kernel32.dll", "GetTickCount", gRealTick, &WatchedTickCount);
    return HookImport("kernel32.dll", "WaitForSingleObject", gRealWait, &WatchedWait) && ticks;
}

void StopWatchingRenderThreads()
{
    UnhookImport("kernel32.dll", "GetTickCount", gRealTick);
    UnhookImport("kernel32.dll", "WaitForSingleObject", gRealWait);
}

void FixWorkerTickCount(DWORD tick) { gFixedTick = tick; }

void SkipPauses(int count) { gPausesToSkip = count; }

int PicturesFinished(int monitor)
{
    const WatchedThread* t = RenderThreadOf(monitor);
    return t != nullptr ? t->pauses.load() : 0;
}

double FirstPauseMs(int monitor)
{
    const WatchedThread* t = RenderThreadOf(monitor);
    return t != nullptr && t->pauses.load() > 0 ? t->firstPauseMs : -1.0;
}

bool RenderSeed(int monitor, uint32_t& seed)
{
    const WatchedThread* t = RenderThreadOf(monitor);
    if (t == nullptr) return false;
    seed = MonitorSeed(t->seedTick, monitor);
    return true;
}

bool WaitForPictures(int pictures, DWORD timeoutMs, int monitor)
{
    return PumpUntil([&] { return PicturesFinished(monitor) >= pictures; }, timeoutMs);
}

Capture DrawnBySeed(uint32_t seed, const Rect& area, bool paletteMode, int pictures, PaletteTable* table)
{
    SeedQuery q{seed, area, paletteMode, pictures, table, {}};
    HANDLE thread = CreateThread(nullptr, 0, &DrawSeed, &q, 0, nullptr);
    if (thread == nullptr) return {};
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return q.drawn;
}

namespace {
std::string UnmanagedKey(const char* program)
{
    return std::string("Software\\Wine\\AppDefaults\\") + program + "\\X11 Driver";
}
}  // namespace

size_t LeaveWindowsUnmanaged(const char* program)
{
    const size_t changesBefore = PrefixChangeCount();
    SetString(HKEY_CURRENT_USER, UnmanagedKey(program).c_str(), "Managed", "N");
    return changesBefore;
}

void RestoreWindowManagement(size_t changesBefore)
{
    UndoPrefixChanges(changesBefore);
}

bool OnTheDualDisplay()
{
    const char* kind = std::getenv("FENWARTH_DISPLAY_KIND");
    return kind != nullptr && std::strcmp(kind, "dual") == 0;
}

std::set<DWORD> ProcessThreadIds()
{
    std::set<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == self) ids.insert(entry.th32ThreadID);
        entry.dwSize = sizeof(entry);
    }
    CloseHandle(snapshot);
    return ids;
}

bool HasEnded(HANDLE thread, DWORD waitMs)
{
    return WaitForSingleObject(thread, waitMs) == WAIT_OBJECT_0;
}
