#include <gtest/gtest.h>

#include "field/area_pictures.h"
#include "sink_recorder.h"

namespace {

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
    StartAreaPictures(set, list, list.count, false, nullptr, seed, sinks);
    ASSERT_EQ(set.count, 3);
    for (int step = 0; step < 40; ++step) AdvanceAreaPictures(set, 1, 16);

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

// The least wait: a painting picture counts as the front-end's frame interval,
// pausing ones by what is left of their pause; no picture, no wait at all.
TEST(AreaPictures, WaitForTheSoonestOfThemAndDrawNoMoreThanAsked)
{
    const AreaList list = ThreeAreas();
    SinkRecorder recorders[kMaxMonitors];
    PixelSink sinks[kMaxMonitors];
    for (int32_t i = 0; i < kMaxMonitors; ++i) sinks[i] = recorders[i].Sink();

    AreaPictures none;
    StartAreaPictures(none, list, 0, false, nullptr, 1, sinks);
    EXPECT_EQ(AdvanceAreaPictures(none, 5, 16), kNoPictureDue);

    AreaPictures one;
    StartAreaPictures(one, list, 1, false, nullptr, 1, sinks);  // palette mode's primary alone, say
    EXPECT_EQ(AdvanceAreaPictures(one, 0, 16), 16u) << "painting";
    const uint32_t pause = AdvanceAreaPictures(one, 1, 16);  // 900 pixels: the 25 x 12 primary is done
    EXPECT_GE(pause, kPauseMinMs);
    EXPECT_EQ(AdvanceAreaPictures(one, 100, 16), pause - 100) << "pausing";
    EXPECT_TRUE(recorders[1].pixels.empty() && recorders[2].pixels.empty()) << "areas past the count drew";

    AreaPictures all;
    StartAreaPictures(all, list, kMaxMonitors, false, nullptr, 1, sinks);
    EXPECT_EQ(all.count, list.count);
    AdvanceAreaPictures(all, 1, 16);  // the primary is done, the others still paint
    EXPECT_EQ(AdvanceAreaPictures(all, 0, 7), 7u);
}
