// The outputs of a layout-based desktop: their order, which seeds their
// pictures, a surface over them all, and the buffer that gives each device
// pixel one picture pixel.
#include <gtest/gtest.h>

#include <vector>

#include "field/output_layout.h"

TEST(LayoutPlace, OrdersByXThenYThenListing)
{
    const struct {
        const char* name;
        std::vector<Point> positions;
        std::vector<int32_t> places;  // of each position in listing order
    } cases[] = {
        {"one output", {{0, 0}}, {0}},
        {"listed right to left", {{1024, 0}, {0, 0}}, {1, 0}},
        {"a column: y decides", {{0, 768}, {0, 0}, {1024, 0}}, {1, 0, 2}},
        {"left of the origin", {{0, 0}, {-1920, 200}}, {1, 0}},
        {"x decides before y", {{100, 0}, {0, 500}}, {1, 0}},
        {"the same place: listing order", {{0, 0}, {0, 0}, {0, 0}}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> got;
        for (int32_t i = 0; i < static_cast<int32_t>(c.positions.size()); ++i) {
            got.push_back(LayoutPlace(c.positions.data(), static_cast<int32_t>(c.positions.size()), i));
        }
        EXPECT_EQ(got, c.places) << c.name;
    }
}

TEST(CoversLayout, OnlyASurfaceAsLargeAsTheWholeLayoutOfSeveral)
{
    const std::vector<Rect> sideBySide = {{0, 0, 1280, 720}, {1280, 0, 2560, 720}};
    const std::vector<Rect> staggered = {{0, 100, 1024, 868}, {-800, 0, 0, 600}};  // bounds 1824 x 868
    const struct {
        const char* name;
        std::vector<Rect> outputs;
        int32_t width;
        int32_t height;
        bool covers;
    } cases[] = {
        {"the whole layout", sideBySide, 2560, 720, true},
        {"one output's size", sideBySide, 1280, 720, false},
        {"a column short", sideBySide, 2559, 720, false},
        {"a row short", sideBySide, 2560, 719, false},
        {"larger than the layout", sideBySide, 3000, 800, true},
        {"the bounding box, not the sum", staggered, 1824, 868, true},
        {"the widest output's height only", staggered, 1824, 768, false},
        {"a single output covers nothing else", {{0, 0, 1024, 768}}, 1024, 768, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CoversLayout(c.outputs.data(), static_cast<int32_t>(c.outputs.size()), c.width, c.height), c.covers)
            << c.name;
    }
}

TEST(ChooseSurfaceScaling, EachDevicePixelOnePicturePixel)
{
    constexpr uint32_t None = kNoPreferredScale;
    const struct {
        const char* name;
        OutputPixels output;
        SurfaceScaling want;
    } cases[] = {
        {"scale 1", {1024, 768, 1, 1024, 768, None, true, true}, {1024, 768, 1, false}},
        {"scale 2: the buffer scale", {400, 300, 2, 800, 600, None, true, true}, {800, 600, 2, false}},
        {"scale 2 without a viewporter", {400, 300, 2, 800, 600, None, true, false}, {800, 600, 2, false}},
        {"a preferred integer scale", {400, 300, 1, 800, 600, 240, true, true}, {800, 600, 2, false}},
        {"1.5 preferred: scaled size, rounded, through a viewport",
         {683, 512, 2, 1024, 768, 180, true, true},
         {1025, 768, 1, true}},
        {"1.25 preferred, a window", {640, 480, 1, 0, 0, 150, false, true}, {800, 600, 1, true}},
        {"1.5 said as 2 (rounded up): the mode's size through a viewport",
         {683, 512, 2, 1024, 768, None, true, true},
         {1024, 768, 1, true}},
        {"1.5 said as 2 without a viewporter: the compositor scales",
         {683, 512, 2, 1024, 768, None, true, false},
         {1366, 1024, 2, false}},
        {"1.5 preferred without a viewporter: the integer scale", {683, 512, 2, 1024, 768, 180, false, false},
         {1366, 1024, 2, false}},
        {"a window at scale 2 is its size times 2", {640, 480, 2, 1024, 768, None, false, true},
         {1280, 960, 2, false}},
        {"no scale said", {640, 480, 0, 640, 480, None, true, true}, {640, 480, 1, false}},
    };
    for (const auto& c : cases) {
        const SurfaceScaling got = ChooseSurfaceScaling(c.output);
        EXPECT_EQ(got.bufferWidth, c.want.bufferWidth) << c.name;
        EXPECT_EQ(got.bufferHeight, c.want.bufferHeight) << c.name;
        EXPECT_EQ(got.bufferScale, c.want.bufferScale) << c.name;
        EXPECT_EQ(got.viewport, c.want.viewport) << c.name;
    }
}
