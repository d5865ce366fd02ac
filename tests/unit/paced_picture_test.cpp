#include <gtest/gtest.h>

#include <algorithm>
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

TEST(PacedPicture, APaceOfNDrawsNPixelsASecondOfTheLoopsPicture)
{
    const Rect area{0, 0, 200, 150};
    const uint32_t seed = 31337;
    LoopRecorder loop{{}, {}, seed, 1};  // the start delay, then one picture
    RunPictureLoop(PictureSettings{area, false, nullptr}, loop.Seam());
    ASSERT_EQ(loop.drawn.pixels.size(), 30000u);

    const struct {
        uint64_t pace;
        uint32_t sliceMs;
        uint32_t slices;
    } cases[] = {
        {1, 16, 625},                   // 10 s
        {7, kMaxPaceSliceMs, 60},
        {999, 17, 600},                 // 10.2 s: the thousandths carry over
        {1001, 33, 303},
        {65537, 7, 50},
        {kPacePixelsPerSecond, 16, 2},  // the default
        {0, 5, 2000},                   // below the least: one a second
    };
    for (const auto& c : cases) {
        const uint64_t pace = std::max(c.pace, kMinPacePixelsPerSecond);
        PacedPicture run;
        StartPacedPicture(run, PictureSettings{area, false, nullptr}, seed, c.pace);
        SinkRecorder sink;
        for (uint32_t i = 0; i < c.slices; ++i) AdvancePacedPicture(run, c.sliceMs, sink.Sink());
        const uint64_t due = pace * c.sliceMs * c.slices / 1000;
        ASSERT_EQ(sink.pixels.size(), due) << "pace " << c.pace;
        EXPECT_TRUE(std::equal(sink.pixels.begin(), sink.pixels.end(), loop.drawn.pixels.begin())) << "pace " << c.pace;
    }

    // At the bound, and above it, a millisecond finishes the picture.
    for (const uint64_t pace : {kMaxPacePixelsPerSecond, ~uint64_t{0}}) {
        PacedPicture run;
        StartPacedPicture(run, PictureSettings{area, false, nullptr}, seed, pace);
        SinkRecorder sink;
        EXPECT_GE(AdvancePacedPicture(run, 1, sink.Sink()), kPauseMinMs);
        EXPECT_EQ(run.finished, 1u);
        EXPECT_EQ(sink.pixels, loop.drawn.pixels) << "pace " << pace;
    }
}

TEST(PacedPicture, TheCreditDoesNotOverflowAtTheBound)
{
    const struct {
        uint64_t creditBefore;
        uint32_t elapsedMs;
        uint64_t pace;
        uint64_t due;
        uint64_t creditAfter;
    } cases[] = {
        {0, kMaxPaceSliceMs, kMaxPacePixelsPerSecond, 858993459, 200},  // 50 x 2^34 / 1000
        {999, kMaxPaceSliceMs, kMaxPacePixelsPerSecond, 858993460, 199},
        {999, 0xFFFFFFFF, kMaxPacePixelsPerSecond, 858993460, 199},       // a gap counts as one slice
        {999, 1, kMinPacePixelsPerSecond, 1, 0},
        {0, 1, kMinPacePixelsPerSecond, 0, 1},
        {0, 3, kPacePixelsPerSecond, 2700, 0},
    };
    for (const auto& c : cases) {
        uint64_t credit = c.creditBefore;
        EXPECT_EQ(PacedPixelsDue(credit, c.elapsedMs, c.pace), c.due) << c.pace << " after " << c.elapsedMs << " ms";
        EXPECT_EQ(credit, c.creditAfter) << c.pace << " after " << c.elapsedMs << " ms";
    }
}

// A thread that waits for its pixels' due time keeps the pace the slices give:
// the first n pixels are due at the first whole millisecond whose slices bring n.
TEST(PaceDueMs, IsWhenTheSlicesBringThatManyPixels)
{
    const auto dueAfter = [](uint32_t ms) {
        uint64_t credit = 0, due = 0;
        for (; ms > kMaxPaceSliceMs; ms -= kMaxPaceSliceMs) {
            due += PacedPixelsDue(credit, kMaxPaceSliceMs, kPacePixelsPerSecond);
        }
        return due + PacedPixelsDue(credit, ms, kPacePixelsPerSecond);
    };
    for (const uint32_t pixels : {0u, 1u, 899u, 900u, 901u, 1024u, 2073600u, 16384u * 16384u}) {
        const uint32_t ms = PaceDueMs(pixels);
        EXPECT_GE(dueAfter(ms), pixels) << pixels << " pixels at " << ms << " ms";
        if (ms > 0) {
            EXPECT_LT(dueAfter(ms - 1), pixels) << pixels << " pixels at " << ms - 1 << " ms";
        }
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
