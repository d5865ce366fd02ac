#include "palette_support.h"

#include <cstdio>

namespace {

constexpr char kWindowClass[] = "FenwarthPaletteTest";

// ---- the recorder -------------------------------------------------------------

using SelectPaletteProc = HPALETTE(WINAPI*)(HDC, HPALETTE, BOOL);
using SetSystemPaletteUseProc = UINT(WINAPI*)(HDC, UINT);
using RealizePaletteProc = UINT(WINAPI*)(HDC);
using SetSysColorsProc = BOOL(WINAPI*)(int, const INT*, const COLORREF*);
using DeleteObjectProc = BOOL(WINAPI*)(HGDIOBJ);
using AnimatePaletteProc = BOOL(WINAPI*)(HPALETTE, UINT, UINT, const PALETTEENTRY*);

SelectPaletteProc gRealSelectPalette = nullptr;
SetSystemPaletteUseProc gRealSetSystemPaletteUse = nullptr;
RealizePaletteProc gRealRealizePalette = nullptr;
SetSysColorsProc gRealSetSysColors = nullptr;
DeleteObjectProc gRealDeleteObject = nullptr;
AnimatePaletteProc gRealAnimatePalette = nullptr;

std::atomic<uint32_t> gOrder{0};
std::atomic<bool> gRecording{false};
DWORD gRecordingThread = 0;
std::vector<RecordedCall> gCalls;
std::atomic<int64_t> gRefused{-1};
std::atomic<UINT> gLastRealRealize{0};

AnimateCall gAnimateLog[kAnimateLog];
std::atomic<int> gAnimateCount{0};
std::atomic<uint32_t> gLastAnimateOrder{0};
std::atomic<DWORD> gAnimateDelayMs{0};
HANDLE gAnimateEntered = CreateEventA(nullptr, FALSE, FALSE, nullptr);  // auto reset

void Record(Call call, uintptr_t first, uintptr_t second, uint32_t result)
{
    if (gRecording.load() && GetCurrentThreadId() == gRecordingThread) {
        gCalls.push_back(RecordedCall{call, first, second, result, gOrder.fetch_add(1)});
    }
}

HPALETTE WINAPI RecordSelectPalette(HDC dc, HPALETTE palette, BOOL background)
{
    const HPALETTE previous = gRealSelectPalette(dc, palette, background);
    // The forced-background flag travels in the high bit, the palette below it.
    Record(Call::kSelectPalette, reinterpret_cast<uintptr_t>(dc),
           reinterpret_cast<uintptr_t>(palette) | (background ? 0x80000000u : 0u),
           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(previous)));
    return previous;
}

UINT WINAPI RecordSetSystemPaletteUse(HDC dc, UINT use)
{
    const UINT previous = gRealSetSystemPaletteUse(dc, use);
    Record(Call::kSetSystemPaletteUse, reinterpret_cast<uintptr_t>(dc), use, previous);
    return previous;
}

UINT WINAPI RecordRealizePalette(HDC dc)
{
    const UINT real = gRealRealizePalette(dc);
    gLastRealRealize = real;
    const int64_t refused = gRefused.load();
    const UINT mapped = refused >= 0 ? static_cast<UINT>(refused) : real;
    Record(Call::kRealizePalette, reinterpret_cast<uintptr_t>(dc), 0, mapped);
    return mapped;
}

BOOL WINAPI RecordSetSysColors(int count, const INT* elements, const COLORREF* colours)
{
    const BOOL done = gRealSetSysColors(count, elements, colours);
    Record(Call::kSetSysColors, 0, static_cast<uintptr_t>(count), done ? 1 : 0);
    return done;
}

BOOL WINAPI RecordDeleteObject(HGDIOBJ object)
{
    const BOOL done = gRealDeleteObject(object);
    Record(Call::kDeleteObject, reinterpret_cast<uintptr_t>(object), 0, done ? 1 : 0);
    return done;
}

BOOL WINAPI RecordAnimatePalette(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries)
{
    const DWORD delay = gAnimateDelayMs.load();
    if (delay != 0) {
        SetEvent(gAnimateEntered);
        Sleep(delay);
    }
    const BOOL done = gRealAnimatePalette(palette, start, count, entries);
    // Counted once the call is over, so that a call still running is seen as late.
    const uint32_t order = gOrder.fetch_add(1);
    gLastAnimateOrder = order;
    const int i = gAnimateCount.fetch_add(1);
    if (i < kAnimateLog) gAnimateLog[i] = AnimateCall{GetCurrentThreadId(), palette, start, count, entries, order};
    return done;
}

const char* CallName(Call call)
{
    switch (call) {
    case Call::kSelectPalette: return "SelectPalette";
    case Call::kSetSystemPaletteUse: return "SetSystemPaletteUse";
    case Call::kRealizePalette: return "RealizePalette";
    case Call::kSetSysColors: return "SetSysColors";
    case Call::kDeleteObject: return "DeleteObject";
    }
    return "?";
}

}  // namespace

// ---- surfaces -------------------------------------------------------------------

namespace {

HPALETTE MakeOneColourPalette(BYTE red, BYTE green, BYTE blue)
{
    struct {
        WORD version;
        WORD count;
        PALETTEENTRY entry;
    } record = {0x300, 1, {red, green, blue, 0}};
    return CreatePalette(reinterpret_cast<const LOGPALETTE*>(&record));
}

}  // namespace

bool OpenTestSurfaces(TestSurfaces& s)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA c = {};
        c.style = CS_OWNDC;
        c.lpfnWndProc = &DefWindowProcA;
        c.hInstance = GetModuleHandleA(nullptr);
        c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        c.lpszClassName = kWindowClass;
        registered = RegisterClassA(&c) != 0;
    }
    s.window = CreateWindowExA(WS_EX_TOPMOST, kWindowClass, "Palette test", WS_POPUP | WS_VISIBLE, 0, 0,
                               kWindowWidth, kWindowHeight, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (s.window == nullptr) return false;
    UpdateWindow(s.window);
    s.screenDC = GetDC(s.window);
    if (s.screenDC == nullptr) return false;
    s.memoryDC = CreateCompatibleDC(s.screenDC);
    s.bitmap = CreateCompatibleBitmap(s.screenDC, kWindowWidth, kWindowHeight);
    if (s.memoryDC == nullptr || s.bitmap == nullptr) return false;
    s.previousBitmap = static_cast<HBITMAP>(SelectObject(s.memoryDC, s.bitmap));
    s.screenPrevious = MakeOneColourPalette(0x12, 0x34, 0x56);
    s.memoryPrevious = MakeOneColourPalette(0x65, 0x43, 0x21);
    if (s.screenPrevious == nullptr || s.memoryPrevious == nullptr) return false;
    SelectPalette(s.screenDC, s.screenPrevious, TRUE);
    SelectPalette(s.memoryDC, s.memoryPrevious, TRUE);
    return SelectedPalette(s.screenDC) == s.screenPrevious && SelectedPalette(s.memoryDC) == s.memoryPrevious;
}

void CloseTestSurfaces(TestSurfaces& s)
{
    const auto stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    if (s.memoryDC != nullptr) {
        SelectPalette(s.memoryDC, stock, TRUE);
        if (s.previousBitmap != nullptr) SelectObject(s.memoryDC, s.previousBitmap);
        DeleteDC(s.memoryDC);
    }
    if (s.screenDC != nullptr) {
        SelectPalette(s.screenDC, stock, TRUE);
        RealizePalette(s.screenDC);
        ReleaseDC(s.window, s.screenDC);
    }
    if (s.bitmap != nullptr) DeleteObject(s.bitmap);
    if (s.screenPrevious != nullptr) DeleteObject(s.screenPrevious);
    if (s.memoryPrevious != nullptr) DeleteObject(s.memoryPrevious);
    if (s.window != nullptr) DestroyWindow(s.window);
    s = TestSurfaces{};
}

HPALETTE SelectedPalette(HDC dc)
{
    return static_cast<HPALETTE>(GetCurrentObject(dc, OBJ_PAL));
}

// ---- recording ------------------------------------------------------------------

std::string RecordedCall::Describe() const
{
    char text[160];
    snprintf(text, sizeof text, "%s(0x%lx, 0x%lx) -> 0x%lx", CallName(call), static_cast<unsigned long>(first),
             static_cast<unsigned long>(second), static_cast<unsigned long>(result));
    return text;
}

bool InstallRecorder()
{
    bool all = HookImport("gdi32.dll", "SelectPalette", gRealSelectPalette, &RecordSelectPalette);
    all = HookImport("gdi32.dll", "SetSystemPaletteUse", gRealSetSystemPaletteUse, &RecordSetSystemPaletteUse) && all;
    all = HookImport("gdi32.dll", "RealizePalette", gRealRealizePalette, &RecordRealizePalette) && all;
    all = HookImport("gdi32.dll", "DeleteObject", gRealDeleteObject, &RecordDeleteObject) && all;
    all = HookImport("gdi32.dll", "AnimatePalette", gRealAnimatePalette, &RecordAnimatePalette) && all;
    all = HookImport("user32.dll", "SetSysColors", gRealSetSysColors, &RecordSetSysColors) && all;
    return all;
}

void RemoveRecorder()
{
    gRecording = false;
    gAnimateDelayMs = 0;
    gRefused = -1;
    UnhookImport("gdi32.dll", "SelectPalette", gRealSelectPalette);
    UnhookImport("gdi32.dll", "SetSystemPaletteUse", gRealSetSystemPaletteUse);
    UnhookImport("gdi32.dll", "RealizePalette", gRealRealizePalette);
    UnhookImport("gdi32.dll", "DeleteObject", gRealDeleteObject);
    UnhookImport("gdi32.dll", "AnimatePalette", gRealAnimatePalette);
    UnhookImport("user32.dll", "SetSysColors", gRealSetSysColors);
}

void BeginRecording()
{
    gCalls.clear();
    gRecordingThread = GetCurrentThreadId();
    gRecording = true;
}

std::vector<RecordedCall> EndRecording()
{
    gRecording = false;
    return std::move(gCalls);
}

void ClearAnimateLog()
{
    gAnimateCount = 0;
}

int AnimateCount()
{
    return gAnimateCount.load();
}

std::vector<AnimateCall> AnimateLog()
{
    const int n = gAnimateCount.load();
    return std::vector<AnimateCall>(gAnimateLog, gAnimateLog + (n < kAnimateLog ? n : kAnimateLog));
}

uint32_t NextOrder()
{
    return gOrder.load();
}

uint32_t LastAnimateOrder()
{
    return gLastAnimateOrder.load();
}

std::string CompareCalls(const std::vector<RecordedCall>& got, const std::vector<RecordedCall>& wanted)
{
    const size_t n = got.size() < wanted.size() ? got.size() : wanted.size();
    for (size_t i = 0; i < n; ++i) {
        const RecordedCall& g = got[i];
        const RecordedCall& w = wanted[i];
        if (g.call != w.call || g.first != w.first || g.second != w.second ||
            (w.result != kAnyResult && g.result != w.result)) {
            return "call " + std::to_string(i) + ": got " + g.Describe() + ", wanted " + w.Describe();
        }
    }
    if (got.size() > n) return "call " + std::to_string(n) + ": got " + got[n].Describe() + ", wanted no more";
    if (wanted.size() > n) return "call " + std::to_string(n) + ": got none, wanted " + wanted[n].Describe();
    return "";
}

bool SlowDownAnimate(DWORD delayMs)
{
    ResetEvent(gAnimateEntered);
    gAnimateDelayMs = delayMs;
    return WaitForSingleObject(gAnimateEntered, kBoundedWaitMs) == WAIT_OBJECT_0;
}

void SetRefusedRealize(int64_t answer)
{
    gRefused = answer;
}

UINT LastRealRealize()
{
    return gLastRealRealize.load();
}
