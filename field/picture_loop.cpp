#include "field/picture_loop.h"

#include "common/float_precision.h"
#include "common/thread_random.h"
#include "field/spiral_scan.h"

namespace {
// 2^63: the first double that no longer fits an int64.
constexpr double kInt64Limit = 9223372036854775808.0;
constexpr int64_t kPaletteLevelMask = kRampLevels - 1;
constexpr int32_t kTriangleMask = 2 * kTrueColourLevels - 1;  // a cycle: up 0 to 255, down 255 to 0

// The colours of the truncated, scaled potential.
uint32_t PaletteColourOf(int64_t truncated, int32_t rampIndex)
{
    const uint32_t entry = static_cast<uint32_t>(3 * (truncated & kPaletteLevelMask) + rampIndex + kStaticEntries);
    return PaletteIndexColour(entry);
}

int32_t TrueColourLevelOf(int64_t truncated)
{
    const int32_t v = static_cast<int32_t>(truncated & kTriangleMask);
    return v >= kTrueColourLevels ? kTriangleMask - v : v;
}
}  // namespace

int64_t TruncatedPotential(double potential, double scale)
{
    const double scaled = potential * scale;
    // Written so that NaN fails the test too.
    if (!(scaled >= -kInt64Limit && scaled < kInt64Limit)) {
        return 0;
    }
    return static_cast<int64_t>(scaled);
}

uint32_t PaletteColour(double potential, int32_t rampIndex)
{
    return PaletteColourOf(TruncatedPotential(potential, kPaletteScale), rampIndex);
}

int32_t TrueColourLevel(double potential) { return TrueColourLevelOf(TruncatedPotential(potential, kTrueColourScale)); }

void MakeTrueColours(const int32_t divisors[3], uint32_t (&colours)[kTrueColourLevels])
{
    // 32-bit divisions: a 64-bit one would be a call to libgcc, which
    // FENWARTH.SCR does not link.
    for (int32_t v = 0; v < kTrueColourLevels; ++v) {
        const uint32_t red = static_cast<uint32_t>(v / divisors[0]);
        const uint32_t green = static_cast<uint32_t>(v / divisors[1]);
        const uint32_t blue = static_cast<uint32_t>(v / divisors[2]);
        colours[v] = red | green << 8 | blue << 16;
    }
}

void PreparePicture(PictureLoopState& loop, const PictureSettings& settings)
{
    loop.rampIndex = (loop.rampIndex + 1) % kRampCount;
    if (settings.paletteMode) {
        BuildRamp(*settings.table, loop.rampIndex);
    } else {
        for (int32_t& d : loop.divisors) {
            d = static_cast<int32_t>(RandomBelow(kDivisorSpread)) + 1;
        }
        MakeTrueColours(loop.divisors, loop.trueColours);
    }
    loop.set = DrawChargeSet(settings.area);
}

namespace {

// One truncation for either mode, so that FENWARTH.SCR carries the x87's long
// conversion to a 64-bit integer once.
uint32_t ColourOfPotential(const PictureLoopState& loop, bool paletteMode, double potential)
{
    const int64_t truncated = TruncatedPotential(potential, paletteMode ? kPaletteScale : kTrueColourScale);
    return paletteMode ? PaletteColourOf(truncated, loop.rampIndex) : loop.trueColours[TrueColourLevelOf(truncated)];
}

}  // namespace

uint32_t PictureColour(const PictureLoopState& loop, bool paletteMode, int32_t x, int32_t y)
{
    return ColourOfPotential(loop, paletteMode, EvaluatePotential(loop.set, x, y));
}

void PictureColours(const PictureLoopState& loop, bool paletteMode, Point first, Point second,
                    uint32_t (&colours)[2])
{
#if FENWARTH_HAS_LANES
    const F64x2 potentials =
        EvaluatePotentials(loop.set, F64x2{static_cast<double>(first.x), static_cast<double>(second.x)},
                           F64x2{static_cast<double>(first.y), static_cast<double>(second.y)});
    colours[0] = ColourOfPotential(loop, paletteMode, potentials[0]);
    colours[1] = ColourOfPotential(loop, paletteMode, potentials[1]);
#else
    colours[0] = PictureColour(loop, paletteMode, first.x, first.y);
    colours[1] = PictureColour(loop, paletteMode, second.x, second.y);
#endif
}

bool PaintPicture(PictureLoopState& loop, const PictureSettings& settings, const PicturePlatform& platform)
{
    PreparePicture(loop, settings);
    const std::atomic<bool>* stop = platform.stopRequested;
    const bool paletteMode = settings.paletteMode;
    return SpiralScan(settings.area, SpiralCentre(settings.area), [&](int32_t x, int32_t y) {
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        platform.pixels.setPixel(platform.pixels.context, x, y, PictureColour(loop, paletteMode, x, y));
        return true;
    });
}

uint32_t PickPauseMs() { return RandomBelow(kPauseSpreadMs) + kPauseMinMs; }

namespace {

// The loop around the pictures, whoever paints them: the start delay, the
// seed, and a pause after each picture.
template <typename Paint>
void RunPictureLoopWith(const PicturePlatform& platform, Paint&& paint)
{
    UseDoublePrecision();
    if (!platform.waitUnlessStopped(platform.context, kStartDelayMs)) {
        return;
    }
    ThreadRandom::seed(platform.seed(platform.context));
    PictureLoopState loop;
    while (paint(loop)) {
        if (!platform.waitUnlessStopped(platform.context, PickPauseMs())) {
            return;
        }
    }
}

}  // namespace

void RunPictureLoop(const PictureSettings& settings, const PicturePlatform& platform)
{
    RunPictureLoopWith(platform, [&](PictureLoopState& loop) { return PaintPicture(loop, settings, platform); });
}

void RunPictureLoopPaintedBy(const PictureSettings& settings, const PicturePlatform& platform,
                             PaintPictureFunction paint, void* paintContext)
{
    RunPictureLoopWith(platform, [&](PictureLoopState& loop) {
        PreparePicture(loop, settings);
        return paint(paintContext, loop);
    });
}
