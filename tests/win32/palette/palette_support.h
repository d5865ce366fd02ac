#pragma once
// What the palette tests share beyond tests/win32/support: a saver-like window
// with its own device context and a back buffer, and a recorder of the palette
// calls the code under test makes. The recorder sits in this executable's import
// table, so it sees exactly the calls palette.cpp makes to the platform; it also
// stands in for displays that refuse palette entries or are slow to animate.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/win32/support/win32_test_support.h"

constexpr int kWindowWidth = 64;  // pixels
constexpr int kWindowHeight = 48;

// A shown popup of the saver's class style (CS_OWNDC), its device context, and
// a memory context holding a compatible bitmap of the window's size. Each
// context holds a small palette of the test's own, so that the palettes setup
// finds there are told apart from each other and from the stock palette.
struct TestSurfaces {
    HWND window = nullptr;
    HDC screenDC = nullptr;
    HDC memoryDC = nullptr;
    HBITMAP bitmap = nullptr;
    HBITMAP previousBitmap = nullptr;
    HPALETTE screenPrevious = nullptr;
    HPALETTE memoryPrevious = nullptr;
};
bool OpenTestSurfaces(TestSurfaces& s);
void CloseTestSurfaces(TestSurfaces& s);

HPALETTE SelectedPalette(HDC dc);

// ---- the recorder -----------------------------------------------------------
// One import recorder (tests/win32/support) for each palette function. The
// calls made on the thread that called BeginRecording, up to EndRecording,
// come back as one sequence in call order; AnimatePalette's calls are kept
// apart (AnimateCalls), from InstallRecorder on.

constexpr uint32_t kAnyResult = 0xFFFFFFFEu;  // a wanted call whose result is not compared

inline uintptr_t Handle(const void* h) { return reinterpret_cast<uintptr_t>(h); }
// A palette selected as a background one: the flag travels in the high bit.
inline uintptr_t Forced(HPALETTE p) { return Handle(p) | 0x80000000u; }

// One palette call made on the user-interface thread while recording was on.
enum class Call { kSelectPalette, kSetSystemPaletteUse, kRealizePalette, kSetSysColors, kDeleteObject };
struct RecordedCall {
    Call call;
    uintptr_t first;   // the DC, or the object deleted
    uintptr_t second;  // the palette selected (Forced or not), the use set, the elements written
    uint32_t result;
    // From gImportCallOrder, as AnimatePalette's: taken as a call ends, so that
    // a call still running counts as later.
    uint32_t order;
    std::string Describe() const;
};
// What the cycling thread asks of AnimatePalette: all calls are counted, the
// first kAnimateLog logged.
constexpr int kAnimateLog = 512;
using AnimateCalls = ImportRecorder<struct AnimateTag, BOOL(HPALETTE, UINT, UINT, const PALETTEENTRY*), kAnimateLog>;

// Puts the recorders into the import table and takes them out again once no
// thread can be inside them.
bool InstallRecorder();
void RemoveRecorder();
void BeginRecording();
std::vector<RecordedCall> EndRecording();
// "" when equal, else the first difference.
std::string CompareCalls(const std::vector<RecordedCall>& got, const std::vector<RecordedCall>& wanted);

// ---- stand-ins for displays -------------------------------------------------

// A display slow to animate: each AnimatePalette first waits this long. Returns
// once the cycling thread is inside such a call (false if none came).
bool SlowDownAnimate(DWORD delayMs);

// A display that maps only this many entries when a palette is realized (the
// real RealizePalette still runs); GDI_ERROR stands for one that fails. A
// negative figure gives the real display back.
void SetRefusedRealize(int64_t answer);
// What the real RealizePalette answered the last time it was called.
UINT LastRealRealize();
