// Palette animation on Win32: the 212-entry logical palette made from the ramp
// table, selected into the window and the back buffer, the high-priority thread
// that rotates its 192 animated entries, and the restore that puts the display's
// palette use, system colours and previous palettes back. The cycling thread is
// only ever stopped by request and joined, never terminated, and it makes no
// palette call once RestorePalette has joined it.
#include "palette/win32/palette.h"

#include <cstddef>

#include "common/win32/exception_guard.h"

// The table is handed to CreatePalette as it stands.
static_assert(sizeof(PaletteEntry) == sizeof(PALETTEENTRY));
static_assert(offsetof(PaletteEntry, peRed) == offsetof(PALETTEENTRY, peRed));
static_assert(offsetof(PaletteEntry, peGreen) == offsetof(PALETTEENTRY, peGreen));
static_assert(offsetof(PaletteEntry, peBlue) == offsetof(PALETTEENTRY, peBlue));
static_assert(offsetof(PaletteEntry, peFlags) == offsetof(PALETTEENTRY, peFlags));
static_assert(offsetof(PaletteTable, palVersion) == offsetof(LOGPALETTE, palVersion));
static_assert(offsetof(PaletteTable, palNumEntries) == offsetof(LOGPALETTE, palNumEntries));
static_assert(offsetof(PaletteTable, palPalEntry) == offsetof(LOGPALETTE, palPalEntry));
static_assert(sizeof(PaletteTable) == offsetof(LOGPALETTE, palPalEntry) + kTableEntries * sizeof(PALETTEENTRY));
static_assert(sizeof(PaletteTable) == 1624);

namespace {

// The table is obtained once and lives until the process ends, even when the
// owner forgets its state between windows.
PaletteTable* gProcessTable = nullptr;

// For a state whose owner gave it no stop request: the cycling thread must
// always have one to honour.
StopRequest gOwnStop;

PaletteTable* ObtainTable(PaletteState& state)
{
    if (state.table == nullptr) {
        if (gProcessTable == nullptr) {
            // Zeroed, so the spare entry and any entry the display does not fill are black.
            gProcessTable = static_cast<PaletteTable*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, sizeof(PaletteTable)));
        }
        state.table = gProcessTable;
    }
    return state.table;
}

}  // namespace

void ForgetPalette(PaletteState& state, StopRequest* stop)
{
    state = PaletteState{};
    state.stop = stop;
}

bool SetUpPalette(PaletteState& state, HDC screenDC, HDC memoryDC)
{
    if (state.stop == nullptr) {
        if (!OpenStopRequest(gOwnStop)) {
            return false;
        }
        state.stop = &gOwnStop;
    }
    if (state.stop->event == nullptr) {
        return false;  // a thread that could not be stopped is never started
    }

    PaletteTable* table = ObtainTable(state);
    if (table == nullptr) {
        return false;
    }
    for (int32_t i = 0; i < kSystemColourElements; ++i) {
        state.savedColours[i] = GetSysColor(i);
        state.savedElements[i] = i;
    }
    // Black where the display gives fewer entries.
    PaletteEntry staticColours[kStaticEntries] = {};
    GetSystemPaletteEntries(screenDC, 0, kStaticEntries, reinterpret_cast<PALETTEENTRY*>(staticColours));
    PrepareTable(*table, staticColours);

    state.palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(table));
    if (state.palette == nullptr) {
        return false;
    }
    state.screenOldPalette = SelectPalette(screenDC, state.palette, TRUE);
    if (state.screenOldPalette == nullptr) {
        return false;
    }
    state.memoryOldPalette = SelectPalette(memoryDC, state.palette, TRUE);
    if (state.memoryOldPalette == nullptr) {
        return false;
    }

    // Without the static colours' 20 slots the system palette has room for all
    // 192 animated entries; a display that still maps fewer stays black.
    SetSystemPaletteUse(screenDC, SYSPAL_NOSTATIC);
    const UINT mapped = RealizePalette(screenDC);
    if (mapped == GDI_ERROR || mapped < static_cast<UINT>(kMinRealizedEntries)) {
        return false;
    }
    SetSystemPaletteUse(screenDC, SYSPAL_STATIC);

    DWORD threadId = 0;
    state.cycleThread = CreateThread(nullptr, 0, &PaletteCycleThreadMain, &state, 0, &threadId);
    if (state.cycleThread == nullptr) {
        return false;
    }
    SetThreadPriority(state.cycleThread, THREAD_PRIORITY_HIGHEST);
    return true;
}

PaletteTable* DrawingTable(const PaletteState& state) { return state.table; }

DWORD WINAPI PaletteCycleThreadMain(LPVOID parameter)
{
    const ExceptionGuard guard;
    // The state's handles and pointers stay as they are while the thread runs
    // (setup only stores the thread's handle after starting it), but the table's
    // entries do not: each new picture rebuilds its ramp on the rendering thread
    // while this thread hands windows of the table to the system. That is safe
    // because no pixel shows the ramp being rebuilt: every picture covers the
    // whole area and the next one uses another ramp (the first starts on black),
    // and the rendering thread finishes the ramp before it paints a pixel with
    // it. A window copied half-way through thus reaches entries nobody sees, and
    // the next step copies the finished ramp. This thread never reads the
    // entries itself; the system copies them.
    const auto& state = *static_cast<const PaletteState*>(parameter);
    const HPALETTE palette = state.palette;
    const PaletteTable* table = state.table;
    StopRequest& stop = *state.stop;
    uint32_t t = 0;
    do {
        ++t;
        const auto* window = &table->palPalEntry[CycleWindowStart(t)];
        AnimatePalette(palette, kStaticEntries, kAnimatedEntries, reinterpret_cast<const PALETTEENTRY*>(window));
    } while (WaitUnlessStopped(stop, kCycleSleepMs));
    return 0;
}

void RestorePalette(PaletteState& state, HDC screenDC, HDC memoryDC)
{
    if (state.stop != nullptr) {
        RequestStop(*state.stop);
    }
    JoinThread(state.cycleThread);
    if (state.stop == &gOwnStop) {
        CloseStopRequest(gOwnStop);
        state.stop = nullptr;
    }

    SetSystemPaletteUse(screenDC, SYSPAL_STATIC);
    // The table is had exactly when the colours were saved; forgetting it here
    // (it stays the process's) keeps a second restore from writing them again.
    if (state.table != nullptr) {
        SetSysColors(kSystemColourElements, state.savedElements, state.savedColours);
        state.table = nullptr;
    }
    if (state.screenOldPalette != nullptr) {
        SelectPalette(screenDC, state.screenOldPalette, TRUE);
        if (state.memoryOldPalette != nullptr) {
            SelectPalette(memoryDC, state.memoryOldPalette, TRUE);
        }
        RealizePalette(screenDC);
    }
    // A palette made but never selected is deleted too, rather than leaked.
    if (state.palette != nullptr) {
        DeleteObject(state.palette);
    }
    state.palette = nullptr;
    state.screenOldPalette = nullptr;
    state.memoryOldPalette = nullptr;
}
