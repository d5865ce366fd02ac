#include "palette/wayland/palette.h"

#include "common/posix/clock.h"

namespace {

double CyclingMs(const PaletteClock& clock, uint64_t nowMs)
{
    return static_cast<double>(nowMs > clock.startMs ? nowMs - clock.startMs : 0);
}

}  // namespace

PaletteClock StartPaletteClock() { return PaletteClock{MonotonicMs()}; }

bool DueShownWords(const AreaPalette& palette, const PaletteClock& clock, uint64_t nowMs, uint64_t& steps,
                   uint32_t (&words)[kShownWords])
{
    steps = static_cast<uint64_t>(CyclingStepsAfter(CyclingMs(clock, nowMs)));
    if (steps == palette.stepsShown) return false;
    ShownWords(palette.table, steps, kXrgb8888Layout, words);
    return true;
}

uint32_t MsToNextStep(const PaletteClock& clock, uint64_t nowMs) { return MsToNextCyclingStep(CyclingMs(clock, nowMs)); }
