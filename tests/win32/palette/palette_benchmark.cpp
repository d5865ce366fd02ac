// Figures of the palette machinery on the 8-bit display, not a test: the entries
// the display maps when the palette is realized, and how many steps per second
// the cycling thread makes (set by the platform's 1 ms wait).
#include <cstdio>

#include "palette/win32/palette.h"
#include "palette_support.h"

namespace {
constexpr DWORD kMeasureMs = 5000;
}

int main()
{
    TestSurfaces s;
    StopRequest stop;
    if (!OpenTestSurfaces(s) || !InstallRecorder() || !OpenStopRequest(stop)) {
        fprintf(stderr, "palette_benchmark: test surfaces or recorder not available\n");
        return 1;
    }
    const SystemColours colours = ReadSystemColours();
    PaletteState state;
    state.stop = &stop;
    if (!SetUpPalette(state, s.screenDC, s.memoryDC)) {
        fprintf(stderr, "palette_benchmark: setup failed (display mapped %u entries)\n", LastRealRealize());
        RestorePalette(state, s.screenDC, s.memoryDC);
        return 1;
    }
    printf("entries realized: %u\n", LastRealRealize());
    PumpFor(200);
    const int before = AnimateCalls::Count();
    const DWORD start = GetTickCount();
    PumpFor(kMeasureMs);
    const int steps = AnimateCalls::Count() - before;
    const DWORD took = GetTickCount() - start;
    printf("cycling steps: %d in %lu ms, %.0f per second\n", steps, took, steps * 1000.0 / took);
    RestorePalette(state, s.screenDC, s.memoryDC);
    RemoveRecorder();
    CloseTestSurfaces(s);
    CloseStopRequest(stop);
    WriteSystemColours(colours);
    return 0;
}
