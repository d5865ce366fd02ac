#pragma once
// What the palette tests share beyond tests/win32/support: a saver-like window
// with its own device context and a back buffer, and a recorder of the palette
// calls the code under test makes. The recorder sits in this executable's import
// table, so it sees exactly the calls palette.cpp makes to the platform; it also
// stands in for a display that refuses palette entries.
#include <windows.h>

#include <atomic>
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

constexpr uint32_t kAnyResult = 0xFFFFFFFEu;  // a wanted call whose result is not compared

// One palette call made on the user-interface thread while recording was on.
enum class Call { kSelectPalette, kSetSystemPaletteUse, kRealizePalette, kSetSysColors, kDeleteObject };
struct RecordedCall {
    Call call;
    uintptr_t first;   // the DC, or the object deleted
    uintptr_t second;  // the palette selected, the use set, the elements written
    uint32_t result;
    uint32_t order;    // one count shared with the AnimatePalette calls
    std::string Describe() const;
};
// What the cycling thread asked of AnimatePalette.
struct AnimateCall {
    DWORD thread;
    HPALETTE palette;
    UINT start;
    UINT count;
    const PALETTEENTRY* entries;
    uint32_t order;
};
constexpr int kAnimateLog = 512;  // calls kept; all are counted

// Puts the recorder into the import table (AnimatePalette is then always
// recorded; the others between BeginRecording and EndRecording) and takes it
// out again once no thread can be inside it.
bool InstallRecorder();
void RemoveRecorder();
void BeginRecording();
std::vector<RecordedCall> EndRecording();
void ClearAnimateLog();
int AnimateCount();
std::vector<AnimateCall> AnimateLog();
uint32_t NextOrder();
// The order of the latest AnimatePalette call.
uint32_t LastAnimateOrder();
// "" when equal, else the first difference.
std::string CompareCalls(const std::vector<RecordedCall>& got, const std::vector<RecordedCall>& wanted);

// A display slow to animate: each AnimatePalette first waits this long. Returns
// once the cycling thread is inside such a call (false if none came).
bool SlowDownAnimate(DWORD delayMs);

// A display that maps only this many entries when a palette is realized (the
// real RealizePalette still runs); GDI_ERROR stands for one that fails. A
// negative figure gives the real display back.
void SetRefusedRealize(int64_t answer);
// What the real RealizePalette answered the last time it was called.
UINT LastRealRealize();
