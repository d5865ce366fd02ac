#include "palette/wayland/palette.h"

#include "common/posix/clock.h"

namespace {

// XRGB8888 with its unused byte set, as the buffers' other pixels: some
// compositors read it as alpha (Weston's pixman renderer in its screenshots).
constexpr WordLayout kShownLayout = {kXrgb8888Layout.redShift, kXrgb8888Layout.greenShift,
                                     kXrgb8888Layout.blueShift, 0xFF000000};

double CyclingMs(const PaletteClock& clock, uint64_t nowMs)
{
    return static_cast<double>(nowMs > clock.startMs ? nowMs - clock.startMs : 0);
}

}  // namespace

PaletteClock StartPaletteClock() { return PaletteClock{MonotonicMs()}; }

bool DueShownWords(const AreaPalette& palette, const PaletteClock& clock, uint64_t nowMs, uint64_t& steps,
                   uint32_t (&words)[kShownWords])
{
    const std::optional<uint64_t> due = NewCyclingStep(palette.stepsShown, CyclingMs(clock, nowMs));
    if (!due) return false;
    steps = *due;
    ShownWords(palette.table, steps, kShownLayout, words);
    return true;
}

uint32_t MsToNextStep(const PaletteClock& clock, uint64_t nowMs)
{
    return MsToNextCyclingStep(CyclingMs(clock, nowMs));
}
