#pragma once
// Palette mode on the display: the logical palette made from the ramp table, the
// high-priority thread that rotates it, and the restore that undoes exactly what
// setup got as far as doing.
#include <windows.h>

#include "common/win32/stop_request.h"
#include "palette/palette_table.h"

constexpr int32_t kMinRealizedEntries = 192;
constexpr int32_t kSystemColourElements = 20;
constexpr DWORD kCycleSleepMs = 1;

struct PaletteState {
    PaletteTable* table = nullptr;  // from the fixed local heap; never freed
    HPALETTE palette = nullptr;
    HPALETTE screenOldPalette = nullptr;
    HPALETTE memoryOldPalette = nullptr;
    INT savedElements[kSystemColourElements] = {};
    COLORREF savedColours[kSystemColourElements] = {};
    HANDLE cycleThread = nullptr;
    // The stop request the cycling thread honours, opened by the owner before
    // setup. Left null, setup uses one of its own, which restore closes and forgets;
    // one that was never opened (no event) makes setup fail before it changes anything.
    StopRequest* stop = nullptr;
};

// A fresh state for the owner's next window, whose cycling thread is to honour
// the given stop request (null: one of set-up's own).
void ForgetPalette(PaletteState& state, StopRequest* stop);
bool SetUpPalette(PaletteState& state, HDC screenDC, HDC memoryDC);
// The table the rendering thread rebuilds its ramps in: set-up's, null before
// set-up has had it and after restore.
PaletteTable* DrawingTable(const PaletteState& state);
DWORD WINAPI PaletteCycleThreadMain(LPVOID state);
// Requests the stop, waits until the cycling thread has ended, then restores.
void RestorePalette(PaletteState& state, HDC screenDC, HDC memoryDC);
