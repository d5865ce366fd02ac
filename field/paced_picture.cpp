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
