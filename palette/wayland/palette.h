#pragma once
// Palette mode on Wayland, where there is no display palette to rotate: each
// area has a palette table of its own, whose ramps its picture rebuilds, and its
// buffers show the table's shown palette step by step on the cycling clock (64
// steps a second from the start of the run), recoloured in memory.
#include <cstdint>

#include "palette/palette_table.h"
#include "palette/recolour.h"

struct AreaPalette {
    PaletteTable table;
    uint64_t stepsShown;  // the cycling steps the area's buffers show; kNoStepShown before the first
};

// The cycling clock: the monotonic milliseconds it started at.
struct PaletteClock {
    uint64_t startMs;
};

PaletteClock StartPaletteClock();

// A table made anew (its picture started again) is shown at the next step due,
// whatever step the buffers show.
inline void ForgetShownStep(AreaPalette& palette) { palette.stepsShown = kNoStepShown; }

// When the area does not show the step due on the clock at nowMs: that step
// and its palette's words, XRGB8888 (its unused byte set), and true. False when it shows it already.
bool DueShownWords(const AreaPalette& palette, const PaletteClock& clock, uint64_t nowMs, uint64_t& steps,
                   uint32_t (&words)[kShownWords]);

// The milliseconds from nowMs until the clock's next step.
uint32_t MsToNextStep(const PaletteClock& clock, uint64_t nowMs);
