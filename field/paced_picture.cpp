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

void StartPacedPicture(PacedPicture& run, const PictureSettings& settings, uint32_t seed)
{
    run = PacedPicture{};
    run.settings = settings;
    if (settings.paletteMode) {
        // From a generator never seeded, as the user-interface thread's is.
        run.randomState = kFreshRandomState;
        RunRandom random(run);
        PrepareTable(*settings.table, kStandardStaticColours);
    }
    run.randomState = seed;
    BeginPicture(run);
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
    const uint32_t credit = run.pixelCredit + std::min(elapsedMs, kMaxPaceSliceMs) * kPacePixelsPerSecond;
    uint32_t due = credit / 1000;
    run.pixelCredit = credit % 1000;
    Point p;
    for (; due > 0; --due) {
        if (!NextSpiralPixel(run.spiral, p)) {
            RunRandom random(run);
            run.pauseLeftMs = PickPauseMs();
            run.painting = false;
            ++run.finished;
            return run.pauseLeftMs;
        }
        sink.setPixel(sink.context, p.x, p.y, PictureColour(run.loop, run.settings.paletteMode, p.x, p.y));
    }
    return 0;
}
