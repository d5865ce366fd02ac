#include "tools/render/render_picture.h"

#include <algorithm>

#include "common/float_precision.h"
#include "field/spiral_scan.h"
#include "tools/render/parallel.h"

namespace {

constexpr uint32_t kEntryMask = 0xFFFF;

struct Course {
    PictureCourse* course;
    uint32_t seed;
    uint64_t waitsAllowed;  // the start delay and the pauses after pictures 1 to N - 1
    uint64_t waits = 0;
};

// No sleeping: the wait that follows picture N is the one that stops the loop.
bool PassWait(void* context, uint32_t)
{
    Course& course = *static_cast<Course*>(context);
    return ++course.waits <= course.waitsAllowed;
}

uint32_t SeedAsTickCount(void* context) { return static_cast<Course*>(context)->seed; }

void SetNoPixel(void*, int32_t, int32_t, uint32_t) {}

// Keeps the picture; its pixels are evaluated once the course is over.
bool KeepPicture(void* context, const PictureLoopState& loop)
{
    PictureCourse& course = *static_cast<Course*>(context)->course;
    course.previous = course.last;
    course.last = loop;
    ++course.pictures;
    return true;
}

size_t BytesPerPixel(const RenderedImage& image) { return image.paletteMode ? 1 : 3; }

void PutColour(uint8_t* pixel, bool paletteMode, uint32_t colour)
{
    if (paletteMode) {
        pixel[0] = static_cast<uint8_t>(colour & kEntryMask);  // PaletteColour keeps below kLogicalEntries
        return;
    }
    pixel[0] = static_cast<uint8_t>(colour);
    pixel[1] = static_cast<uint8_t>(colour >> 8);
    pixel[2] = static_cast<uint8_t>(colour >> 16);
}

}  // namespace

bool RunCourse(const RenderOptions& options, uint32_t seed, PictureCourse& course, std::string& error)
{
    course = PictureCourse{};
    if (options.paletteMode) {
        // As palette setup leaves it, from the user-interface thread's generator,
        // which was never seeded; before the loop seeds this thread's.
        PrepareTable(course.table, kStandardStaticColours);
    }
    Course state{&course, seed, options.pictures};
    const PictureSettings settings{Rect{0, 0, options.width, options.height}, options.paletteMode, &course.table};
    const PicturePlatform platform{&state, &SetNoPixel, &PassWait, &SeedAsTickCount, nullptr};
    RunPictureCourse(settings, platform, &KeepPicture, &state);
    if (state.waits != state.waitsAllowed + 1 || course.pictures != options.pictures) {
        error = "the picture loop stopped after " + std::to_string(course.pictures) + " picture(s) and " +
                std::to_string(state.waits) + " wait(s), not " + std::to_string(options.pictures) + " and " +
                std::to_string(state.waitsAllowed + 1);
        return false;
    }
    return true;
}

void StartImage(const RenderOptions& options, RenderedImage& image)
{
    image.width = options.width;
    image.height = options.height;
    image.paletteMode = options.paletteMode;
    image.pixels.assign(static_cast<size_t>(options.width) * static_cast<size_t>(options.height) *
                            BytesPerPixel(image), 0);
    image.palette.clear();
}

void PaintFinished(const PictureLoopState& picture, RenderedImage& image, int32_t jobs, Progress& progress)
{
    const size_t stride = static_cast<size_t>(image.width) * BytesPerPixel(image);
    ParallelFor(
        jobs, static_cast<size_t>(image.height),
        [&](size_t row) {
            // Each thread evaluates in IEEE double, as the rendering thread does.
            UseDoublePrecision();
            const int32_t y = static_cast<int32_t>(row);
            uint8_t* pixel = image.pixels.data() + row * stride;
            for (int32_t x = 0; x < image.width; ++x, pixel += BytesPerPixel(image)) {
                PutColour(pixel, image.paletteMode, PictureColour(picture, image.paletteMode, x, y));
            }
            ++progress.done;
        },
        [&] { ShowProgress(progress); });
}

std::vector<PaletteEntry> ShownPalette(const PaletteTable& table, uint64_t steps)
{
    PaletteEntry shown[kLogicalEntries];
    ShownPalette(table, steps, shown);
    return std::vector<PaletteEntry>(shown, shown + kLogicalEntries);
}

bool UnrollFrames(const RenderedImage& finished, RenderedImage& frame, int32_t frames,
                  const std::function<bool(int32_t k)>& show)
{
    const Rect area{0, 0, finished.width, finished.height};
    const uint64_t total = static_cast<uint64_t>(finished.width) * static_cast<uint64_t>(finished.height);
    const size_t bytes = BytesPerPixel(finished);
    const uint64_t frameCount = static_cast<uint64_t>(frames);
    // ceil(k * P / F)
    auto drawnBy = [&](int32_t k) { return (static_cast<uint64_t>(k) * total + frameCount - 1) / frameCount; };

    int32_t k = 1;
    uint64_t copied = 0;
    // With more frames than pixels, some frames add none.
    auto showFramesDue = [&] {
        for (; k <= frames && drawnBy(k) <= copied; ++k) {
            if (!show(k)) return false;
        }
        return true;
    };
    // The saver's spiral, about the centre PaintPicture takes.
    const bool completed =
        SpiralScan(area, SpiralCentre(area), [&](int32_t x, int32_t y) {
            const size_t at =
                (static_cast<size_t>(y) * static_cast<size_t>(finished.width) + static_cast<size_t>(x)) * bytes;
            std::copy_n(finished.pixels.data() + at, bytes, frame.pixels.data() + at);
            ++copied;
            return showFramesDue();
        });
    return completed && k > frames;
}
