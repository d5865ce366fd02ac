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
    Point at[kPicturePixelsAtOnce];
    uint32_t colours[kPicturePixelsAtOnce];
    while (due > 0) {
        const int32_t wanted = static_cast<int32_t>(std::min<uint64_t>(due, kPicturePixelsAtOnce));
        int32_t count = 0;
        while (count < wanted && NextSpiralPixel(spiral, at[count])) ++count;
        PictureColours(run.loop, run.settings.paletteMode, at, count, colours);
        for (int32_t i = 0; i < count; ++i) sink.setPixel(sink.context, at[i].x, at[i].y, colours[i]);
        if (count < wanted) {
            RunRandom random(run);
            run.pauseLeftMs = PickPauseMs();
            run.painting = false;
            ++run.finished;
            return run.pauseLeftMs;
        }
        due -= static_cast<uint64_t>(count);
    }
    run.spiral = spiral;
    return 0;
}
