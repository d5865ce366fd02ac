#pragma once
// The table the logical palette is created from and each cycling step is copied
// from. It has the platform's LOGPALETTE layout so it can be handed over as is.
#include <cmath>
#include <cstdint>
#include <optional>

constexpr uint16_t kPaletteVersion = 0x300;
constexpr int32_t kStaticEntries = 20;       // system colours at the start of the table
constexpr int32_t kRampCount = 3;
constexpr int32_t kRampLevels = 64;
constexpr int32_t kAnimatedEntries = kRampCount * kRampLevels;            // 192
constexpr int32_t kLogicalEntries = kStaticEntries + kAnimatedEntries;    // 212
constexpr int32_t kSecondCopyStart = kLogicalEntries;                    // 212
constexpr int32_t kTableEntries = kSecondCopyStart + kAnimatedEntries + 1;  // 405, the last spare
constexpr uint8_t kReservedFlag = 1;  // PC_RESERVED: lets the entry be animated
// Entries of a 256-colour device's palette (an 8-bit colormap, a texture row, a
// GIF's colour table); those past the logical palette stay black.
constexpr int32_t kDevicePaletteEntries = 256;

struct PaletteEntry {
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags;
};

struct PaletteTable {
    uint16_t palVersion;
    uint16_t palNumEntries;
    PaletteEntry palPalEntry[kTableEntries];
};

static_assert(sizeof(PaletteEntry) == 4);
static_assert(sizeof(PaletteTable) == 1624);

// The table entry of level (0 to 63) of ramp (0 to 2) in the first copy.
constexpr int32_t RampEntry(int32_t level, int32_t ramp) { return kStaticEntries + 3 * level + ramp; }

// Rewrites all 64 levels of the ramp in both copies from the calling thread's
// generator: black, a random climb to level 31, mirrored back to black. 93 draws.
void BuildRamp(PaletteTable& table, int32_t ramp);

// The static colours of a standard 256-colour display, system palette entries 0
// to 19: the first ten and the last ten of the display's default palette. What
// the saver would read where no display is at hand.
extern const PaletteEntry kStandardStaticColours[kStaticEntries];

// The whole table as palette setup makes it: the header, the given static
// colours, the three ramps in order (279 draws from the calling thread's
// generator), and black in every entry not otherwise filled.
void PrepareTable(PaletteTable& table, const PaletteEntry (&staticColours)[kStaticEntries]);

// The saver's cycling pace: one step a tick of Windows' default 15.6 ms timer,
// for front-ends that rotate the palette by the clock.
constexpr uint32_t kCyclingStepsPerSecond = 64;
constexpr double kCyclingMsPerSecond = 1000.0;

// The whole cycling steps due after the given milliseconds of cycling at that
// pace. In doubles, so that a page's fractional milliseconds count and any
// clock's reading fits; exact for whole milliseconds below 2^43.
inline double CyclingStepsAfter(double cyclingMs)
{
    return std::floor(cyclingMs * kCyclingStepsPerSecond / kCyclingMsPerSecond);
}

// What a front-end's shown palette is before its first cycling step.
constexpr uint64_t kNoStepShown = UINT64_MAX;

// The cycling steps due after the given milliseconds, when the palette shown
// (stepsShown) is not theirs: the step to show now, and to note as shown once
// it is. None while it is shown already.
inline std::optional<uint64_t> NewCyclingStep(uint64_t stepsShown, double cyclingMs)
{
    const uint64_t steps = static_cast<uint64_t>(CyclingStepsAfter(cyclingMs));
    if (steps == stepsShown) return std::nullopt;
    return steps;
}

// The milliseconds from then until the next step is due, rounded up: 1 to 16.
inline uint32_t MsToNextCyclingStep(double cyclingMs)
{
    const double nextMs = (CyclingStepsAfter(cyclingMs) + 1) * kCyclingMsPerSecond / kCyclingStepsPerSecond;
    return static_cast<uint32_t>(std::ceil(nextMs - cyclingMs));
}

// CyclingStepsAfter for whole milliseconds of a 32-bit tick count, in integers
// alone, for a build with no floating-point library (FENFLOW.SCR): 64 steps in
// 1000 ms are 8 in 125, so the count splits into whole periods of 125 ms and a
// rest, and nothing overflows.
constexpr uint32_t kCyclingPeriodMs = 125;
constexpr uint32_t kCyclingStepsPerPeriod = 8;
static_assert(kCyclingStepsPerPeriod * 1000 == kCyclingStepsPerSecond * kCyclingPeriodMs);
constexpr uint32_t CyclingStepsAfterMs(uint32_t cyclingMs)
{
    return cyclingMs / kCyclingPeriodMs * kCyclingStepsPerPeriod +
           cyclingMs % kCyclingPeriodMs * kCyclingStepsPerPeriod / kCyclingPeriodMs;
}

// NewCyclingStep by CyclingStepsAfterMs.
constexpr std::optional<uint64_t> NewCyclingStepAfterMs(uint64_t stepsShown, uint32_t cyclingMs)
{
    const uint64_t steps = CyclingStepsAfterMs(cyclingMs);
    if (steps == stepsShown) return std::nullopt;
    return steps;
}

// The table entry that logical entry 20 shows after the given number of cycling
// steps: logical entries 20 to 211 show the 192 entries from there on. Only the
// count mod 64 matters, so a wrapping counter makes no jump.
constexpr int32_t CycleWindowStart(uint64_t steps)
{
    return kStaticEntries + 3 * static_cast<int32_t>(steps % kRampLevels);
}

// The kLogicalEntries colours the logical palette shows after the given number
// of cycling steps.
void ShownPalette(const PaletteTable& table, uint64_t steps, PaletteEntry (&shown)[kLogicalEntries]);
