#include "field/paced_picture.h"

#include <algorithm>

#include "common/float_precision.h"
#include "common/thread_random.h"
#include "palette/palette_table.h"

namespace {

// The generator a draw takes; the calling thread's own is put back afterwards.
struct RunRandom {
    PacedPicture& run;
    uint32_t callerState;
    explicit RunRandom(PacedPicture& r) : run(r), callerState(ThreadRandom::state())
    {
        ThreadRandom::seed(run.randomState);
    }
    ~RunRandom()
    {
        run.randomState = ThreadRandom::state();
        ThreadRandom::seed(callerState);
    }
};

void BeginPicture(PacedPicture& run)
{
    {
        RunRandom random(run);
        PreparePicture(run.loop, run.settings);
    }
    run.spiral = StartSpiral(run.settings.area, SpiralCentre(run.settings.area));
    run.painting = true;
    run.pixelCredit = 0;
}

}  // namespace

void StartPacedPicture(PacedPicture& run, const PictureSettings& settings, uint32_t seed, uint64_t pacePixelsPerSecond)
{
    run = PacedPicture{};
    run.settings = settings;
    run.pacePixelsPerSecond = std::clamp(pacePixelsPerSecond, kMinPacePixelsPerSecond, kMaxPacePixelsPerSecond);
    if (settings.paletteMode) {
        // From a generator never seeded, as the user-interface thread's is.
        run.randomState = kFreshRandomState;
        RunRandom random(run);
        PrepareTable(*settings.table, kStandardStaticColours);
    }
    run.randomState = seed;
    BeginPicture(run);
}

uint64_t PacedPixelsDue(uint64_t& creditThousandths, uint32_t elapsedMs, uint64_t pacePixelsPerSecond)
{
    constexpr uint64_t kMsPerSecond = 1000;
    const uint64_t credit = creditThousandths + uint64_t{std::min(elapsedMs, kMaxPaceSliceMs)} * pacePixelsPerSecond;
    creditThousandths = credit % kMsPerSecond;
    return credit / kMsPerSecond;
}

uint32_t AdvancePacedPicture(PacedPicture& run, uint32_t elapsedMs, const PixelSink& sink)
{
    if (!run.painting) {
        if (elapsedMs < run.pauseLeftMs) {
            run.pauseLeftMs -= elapsedMs;
            return run.pauseLeftMs;
        }
        BeginPicture(run);
        return 0;
    }
    UseDoublePrecision();
    uint64_t due = PacedPixelsDue(run.pixelCredit, elapsedMs, run.pacePixelsPerSecond);
    // The cursor in a local of its own, so that the compiler keeps it in
    // registers from one pixel to the next.
    SpiralCursor spiral = run.spiral;
    const bool paletteMode = run.settings.paletteMode;
    Point first;
    Point second;
    bool more = true;
    while (due > 0 && (more = NextSpiralPixel(spiral, first))) {
        if (kPicturesPairPixels && due > 1 && NextSpiralPixel(spiral, second)) {
            uint32_t colours[2];
            PictureColours(run.loop, paletteMode, first, second, colours);
            sink.setPixel(sink.context, first.x, first.y, colours[0]);
            sink.setPixel(sink.context, second.x, second.y, colours[1]);
            due -= 2;
        } else {
            // The spiral's last pixel, or one more due than a pair.
            sink.setPixel(sink.context, first.x, first.y, PictureColour(run.loop, paletteMode, first.x, first.y));
            due -= 1;
        }
    }
    run.spiral = spiral;
    if (!more) {
        RunRandom random(run);
        run.pauseLeftMs = PickPauseMs();
        run.painting = false;
        ++run.finished;
        return run.pauseLeftMs;
    }
    return 0;
}
