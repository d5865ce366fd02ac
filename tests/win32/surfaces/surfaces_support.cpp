#include "surfaces_support.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "field/win32/screen_saver_proc.h"
#include "field/win32/surfaces.h"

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
                                      : CaptureDC(m.memoryDC, 0, 0, m.area.right - m.area.left,
                                                  m.area.bottom - m.area.top);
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

int CountNonBlack(const Capture& c)
{
    return static_cast<int>(std::count_if(c.pixels.begin(), c.pixels.end(), [](uint32_t v) { return v != 0; }));
}

int RingOf(int x, int y, int cx, int cy)
{
    return std::max({cx - x - 1, x - cx - 1, cy - y, y - cy - 1, 0});
}

bool WaitForPause(DWORD timeoutMs, int monitor)
{
    Capture last = CaptureBackBuffer(monitor);
    DWORD lastChange = GetTickCount();
    return PumpUntil(
        [&] {
            Capture now = CaptureBackBuffer(monitor);
            if (now.pixels.empty()) return false;
            if (!(now == last) || CountNonBlack(now) == 0) {
                last = std::move(now);
                lastChange = GetTickCount();
                return false;
            }
            return GetTickCount() - lastChange >= kStableMs;
        },
        timeoutMs);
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
