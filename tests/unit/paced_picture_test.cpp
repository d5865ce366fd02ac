#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/thread_random.h"
#include "field/drawing_areas.h"
#include "field/paced_picture.h"
#include "sink_recorder.h"

namespace {

// Every pixel set, in order, and every wait asked for, from the rendering thread's loop.
struct LoopRecorder {
    SinkRecorder drawn;
    std::vector<uint32_t> waits;
    uint32_t seed;
    size_t allowedWaits;

    static bool Wait(void* c, uint32_t ms)
    {
        auto& r = *static_cast<LoopRecorder*>(c);
        r.waits.push_back(ms);
        return r.waits.size() <= r.allowedWaits;
    }
    static uint32_t Seed(void* c) { return static_cast<LoopRecorder*>(c)->seed; }
    PicturePlatform Seam() { return PicturePlatform{this, drawn.Sink(), &Wait, &Seed, nullptr}; }
};

// Runs the paced loop until it has finished the given number of pictures,
// advancing by `stepMs`; returns the pauses it asked for.
std::vector<uint32_t> RunPaced(PacedPicture& run, SinkRecorder& sink, uint32_t pictures, uint32_t stepMs)
{
    std::vector<uint32_t> pauses;
    while (run.finished < pictures) {
        const uint32_t wait = AdvancePacedPicture(run, stepMs, sink.Sink());
        if (wait != 0 && !run.painting && pauses.size() < run.finished) pauses.push_back(wait);
    }
    return pauses;
}

}  // namespace

TEST(PacedPicture, DrawsWhatTheRenderingThreadDrawsForTheSeed)
{
    for (const bool paletteMode : {false, true}) {
        const Rect area{0, 0, 23, 17};
        const uint32_t seed = 90210;
        PaletteTable loopTable{};
        ThreadRandom::seed(kFreshRandomState);
        if (paletteMode) PrepareTable(loopTable, kStandardStaticColours);
        LoopRecorder loop{{}, {}, seed, 3};  // start delay and two pauses: three pictures
        RunPictureLoop(PictureSettings{area, paletteMode, &loopTable}, loop.Seam());

        ThreadRandom::seed(12345);  // the caller's own generator, which the run must leave alone
        PaletteTable pacedTable{};
        PacedPicture run;
        StartPacedPicture(run, PictureSettings{area, paletteMode, &pacedTable}, seed);
        SinkRecorder sink;
        const std::vector<uint32_t> pauses = RunPaced(run, sink, 3, 7);
        EXPECT_EQ(ThreadRandom::state(), 12345u);

        const char* mode = paletteMode ? "palette" : "true colour";
        EXPECT_EQ(sink.pixels, loop.drawn.pixels) << mode;
        ASSERT_EQ(loop.waits.size(), 4u);
        EXPECT_EQ(pauses, std::vector<uint32_t>(loop.waits.begin() + 1, loop.waits.end())) << mode;
        EXPECT_EQ(std::memcmp(&pacedTable, &loopTable, sizeof loopTable), 0) << mode << ": the ramps differ";
    }
}

TEST(PacedPicture, KeepsThePaceAndDoesNotCatchUpAfterAGap)
{
    const Rect area{0, 0, 640, 480};
    PacedPicture run;
    StartPacedPicture(run, PictureSettings{area, false, nullptr}, 7);
    SinkRecorder sink;
    struct Step {
        uint32_t elapsedMs;
        size_t pixelsAfter;
    };
    static_assert(kPacePixelsPerSecond == 900000, "the steps below count 900 pixels a millisecond");
    // 900 pixels a millisecond; a third of a millisecond's thousandths carry over;
    // a gap counts as kMaxPaceSliceMs.
    const Step steps[] = {{0, 0}, {1, 900}, {10, 9900}, {kMaxPaceSliceMs * 10, 9900 + kMaxPaceSliceMs * 900}};
    for (const Step& step : steps) {
        EXPECT_EQ(AdvancePacedPicture(run, step.elapsedMs, sink.Sink()), 0u);
        EXPECT_EQ(sink.pixels.size(), step.pixelsAfter) << "after " << step.elapsedMs << " ms";
    }
}

TEST(PacedPicture, ThePauseCountsDownAndIsIdleUntilItEnds)
{
    const Rect area{0, 0, 4, 3};
    PacedPicture run;
    StartPacedPicture(run, PictureSettings{area, false, nullptr}, 3);
    SinkRecorder sink;
    // A millisecond brings more pixels than the area has: the spiral ends in it.
    const uint32_t pause = AdvancePacedPicture(run, 1, sink.Sink());
    ASSERT_EQ(sink.pixels.size(), 12u);
    EXPECT_GE(pause, kPauseMinMs);
    EXPECT_LT(pause, kPauseMinMs + kPauseSpreadMs);
    EXPECT_EQ(run.finished, 1u);
    EXPECT_EQ(AdvancePacedPicture(run, pause - 100, sink.Sink()), 100u);
    EXPECT_EQ(sink.pixels.size(), 12u);
    EXPECT_EQ(AdvancePacedPicture(run, 100, sink.Sink()), 0u);  // the next picture is prepared
    EXPECT_TRUE(run.painting);
    EXPECT_EQ(sink.pixels.size(), 12u);
}

TEST(PacedPicture, RunsSharingAThreadKeepTheirOwnGenerators)
{
    const Rect area{0, 0, 12, 9};
    SinkRecorder alone[2], together[2];
    for (int i = 0; i < 2; ++i) {
        PacedPicture run;
        StartPacedPicture(run, PictureSettings{area, false, nullptr}, MonitorSeed(555, i));
        RunPaced(run, alone[i], 2, 3);
    }
    PacedPicture runs[2];
    for (int i = 0; i < 2; ++i) StartPacedPicture(runs[i], PictureSettings{area, false, nullptr}, MonitorSeed(555, i));
    while (runs[0].finished < 2 || runs[1].finished < 2) {
        for (int i = 0; i < 2; ++i) {
            if (runs[i].finished < 2) AdvancePacedPicture(runs[i], 3 + i, together[i].Sink());
        }
    }
    for (int i = 0; i < 2; ++i) EXPECT_EQ(together[i].pixels, alone[i].pixels) << "area " << i;
    EXPECT_NE(alone[0].pixels, alone[1].pixels);
}
