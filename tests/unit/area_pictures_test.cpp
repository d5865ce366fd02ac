#include <gtest/gtest.h>

#include <cstring>

#include "field/area_pictures.h"
#include "sink_recorder.h"

namespace {

constexpr AreaPictureStart kTrueColour{false, 1, kPacePixelsPerSecond};

AreaList ThreeAreas()
{
    AreaList list = StartAreaList(Rect{0, 0, 200, 20}, Point{0, 0});
    AddMonitorArea(list, Rect{0, 0, 20, 20}, false);
    AddMonitorArea(list, Rect{20, 0, 45, 12}, true);  // the primary goes first
    AddMonitorArea(list, Rect{45, 0, 200, 20}, false);  // 3,100 pixels, more than a millisecond
    FinishAreaList(list);
    return list;
}

}  // namespace

// Each area draws, in its own coordinates, what a lone paced picture of its
// size draws for its monitor's seed, whatever the others do beside it.
TEST(AreaPictures, EachAreaDrawsItsMonitorsPictureInItsOwnCoordinates)
{
    const AreaList list = ThreeAreas();
    const uint32_t seed = 4242;
    SinkRecorder together[kMaxMonitors];
    PixelSink sinks[kMaxMonitors];
    for (int32_t i = 0; i < kMaxMonitors; ++i) sinks[i] = together[i].Sink();
    AreaPictures set;
    StartAreaPictures(set, list, list.count, AreaPictureStart{false, seed, kPacePixelsPerSecond}, nullptr, sinks);
    ASSERT_EQ(set.count, 3);
    for (int step = 0; step < 40; ++step) AdvanceAreaPictures(set, 1);

    for (int32_t i = 0; i < list.count; ++i) {
        const Rect& area = list.areas[i];
        PacedPicture alone;
        StartPacedPicture(alone, PictureSettings{Rect{0, 0, RectWidth(area), RectHeight(area)}, false, nullptr},
                          MonitorSeed(seed, i));
        SinkRecorder expected;
        for (int step = 0; step < 40; ++step) AdvancePacedPicture(alone, 1, expected.Sink());
        EXPECT_EQ(together[i].pixels, expected.pixels) << "area " << i;
        EXPECT_FALSE(together[i].pixels.empty()) << "area " << i;
    }
}

// The least wait: a painting picture counts as the frame interval, pausing ones
// by what is left of their pause; no picture, no wait at all.
TEST(AreaPictures, WaitForTheSoonestOfThemAndDrawNoMoreThanAsked)
{
    const AreaList list = ThreeAreas();
    SinkRecorder recorders[kMaxMonitors];
    PixelSink sinks[kMaxMonitors];
    for (int32_t i = 0; i < kMaxMonitors; ++i) sinks[i] = recorders[i].Sink();

    AreaPictures none;
    StartAreaPictures(none, list, 0, kTrueColour, nullptr, sinks);
    EXPECT_EQ(AdvanceAreaPictures(none, 5), kNoPictureDue);

    AreaPictures one;
    StartAreaPictures(one, list, 1, kTrueColour, nullptr, sinks);  // palette mode's primary alone, say
    EXPECT_EQ(AdvanceAreaPictures(one, 0), kFrameIntervalMs) << "painting";
    const uint32_t pause = AdvanceAreaPictures(one, 1);  // 900 pixels: the 25 x 12 primary is done
    EXPECT_GE(pause, kPauseMinMs);
    EXPECT_EQ(AdvanceAreaPictures(one, 100), pause - 100) << "pausing";
    EXPECT_TRUE(recorders[1].pixels.empty() && recorders[2].pixels.empty()) << "areas past the count drew";

    AreaPictures all;
    StartAreaPictures(all, list, kMaxMonitors, kTrueColour, nullptr, sinks);
    EXPECT_EQ(all.count, list.count);
    AdvanceAreaPictures(all, 1);  // the primary is done, the others still paint
    EXPECT_EQ(AdvanceAreaPictures(all, 0), kFrameIntervalMs);
}

// An area held by the compositor sets no pixel; the time it waited is drawn
// once it is free, so it ends where an area never held ends.
TEST(AreaPictures, AHeldAreaOwesItsTimeAndCatchesUpOnceFree)
{
    const uint32_t pace = 2000;  // 2 pixels a millisecond: the 30 x 20 area paints for 300 ms
    const AreaPictureStart start{false, 5, pace};
    SinkRecorder freeSink;
    SinkRecorder heldSink;
    AreaPicture free{};
    AreaPicture held{};
    StartAreaPicture(free, 30, 20, 1, nullptr, start, freeSink.Sink());
    StartAreaPicture(held, 30, 20, 1, nullptr, start, heldSink.Sink());
    const struct {
        bool held;
        uint32_t elapsedMs;
    } steps[] = {{true, 7}, {true, 16}, {true, 16}, {false, 3}, {true, 20}, {false, 16}, {false, 16}};
    for (const auto& step : steps) {
        const size_t before = heldSink.pixels.size();
        AdvanceAreaPicture(free, step.elapsedMs);
        held.held = step.held;
        EXPECT_EQ(AdvanceAreaPicture(held, step.elapsedMs), kFrameIntervalMs);
        if (step.held) {
            EXPECT_EQ(heldSink.pixels.size(), before) << "set pixels while held";
        } else {
            EXPECT_EQ(heldSink.pixels, freeSink.pixels) << "once free after " << step.elapsedMs << " ms";
        }
    }
    EXPECT_EQ(freeSink.pixels.size(), 188u);  // 94 ms at 2 pixels a millisecond
}

// A pause sets no pixel, so it goes on while the area is held; the picture
// after it waits for the area to be free.
TEST(AreaPictures, APauseNeedsNothingToDrawIn)
{
    SinkRecorder sink;
    AreaPicture area{};
    StartAreaPicture(area, 10, 10, 0, nullptr, kTrueColour, sink.Sink());
    const uint32_t pause = AdvanceAreaPicture(area, 1);  // 100 pixels: done
    ASSERT_GE(pause, kPauseMinMs);
    area.held = true;
    EXPECT_EQ(AdvanceAreaPicture(area, 4000), pause - 4000) << "the pause stood still while held";
    EXPECT_EQ(AdvanceAreaPicture(area, pause - 4000), kFrameIntervalMs) << "the pause's end waits for the area";
    EXPECT_EQ(area.picture.finished, 1u);
    EXPECT_FALSE(area.picture.painting);
    area.held = false;
    EXPECT_EQ(AdvanceAreaPicture(area, 0), kFrameIntervalMs);
    EXPECT_TRUE(area.picture.painting) << "picture 2 did not begin once free";
    EXPECT_EQ(sink.pixels.size(), 100u) << "pixels set in the pause";
}

// In palette mode each area rebuilds its own table, at the pace asked for, and
// draws what a lone picture with a table of its own draws.
TEST(AreaPictures, EachAreaHasItsOwnTableAndThePaceAskedFor)
{
    const AreaList list = ThreeAreas();
    const uint32_t seed = 77;
    const uint64_t pace = 3000;  // 3 pixels a millisecond
    SinkRecorder together[kMaxMonitors];
    PixelSink sinks[kMaxMonitors];
    for (int32_t i = 0; i < kMaxMonitors; ++i) sinks[i] = together[i].Sink();
    PaletteTable tables[kMaxMonitors]{};
    PaletteTable* tablePointers[kMaxMonitors];
    for (int32_t i = 0; i < kMaxMonitors; ++i) tablePointers[i] = &tables[i];
    AreaPictures set;
    StartAreaPictures(set, list, list.count, AreaPictureStart{true, seed, pace}, tablePointers, sinks);
    for (int step = 0; step < 10; ++step) AdvanceAreaPictures(set, 1);

    for (int32_t i = 0; i < list.count; ++i) {
        const Rect& area = list.areas[i];
        PaletteTable table{};
        PacedPicture alone;
        StartPacedPicture(alone, PictureSettings{Rect{0, 0, RectWidth(area), RectHeight(area)}, true, &table},
                          MonitorSeed(seed, i), pace);
        SinkRecorder expected;
        for (int step = 0; step < 10; ++step) AdvancePacedPicture(alone, 1, expected.Sink());
        EXPECT_EQ(together[i].pixels, expected.pixels) << "area " << i;
        EXPECT_EQ(together[i].pixels.size(), 30u) << "area " << i;
        EXPECT_EQ(std::memcmp(&tables[i], &table, sizeof table), 0) << "area " << i << "'s table";
    }
    EXPECT_NE(std::memcmp(&tables[0], &tables[1], sizeof tables[0]), 0) << "the areas share a table";
}
