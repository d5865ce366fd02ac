#include "tools/render/render_picture.h"

#include <algorithm>

#include "common/float_precision.h"
#include "tools/render/parallel.h"

namespace {

constexpr uint64_t kPicturesPerProgressLook = 1024;  // a look at the clock costs a fifth of a picture

// The seam's context while the pictures are prepared.
struct PreparationRun {
    PreparedPictures* prepared;
    Progress* progress;
    uint32_t seed;
    uint64_t waitsAllowed;  // the start delay and the pauses after pictures 1 to N - 1
    uint64_t waits = 0;
};

// No sleeping: the wait that follows picture N is the one that stops the loop.
bool PassWait(void* context, uint32_t)
{
    PreparationRun& run = *static_cast<PreparationRun*>(context);
    return ++run.waits <= run.waitsAllowed;
}

uint32_t Seed(void* context) { return static_cast<PreparationRun*>(context)->seed; }

// Keeps the picture; its pixels are evaluated once all are prepared.
bool KeepPicture(void* context, const PictureLoopState& loop)
{
    PreparationRun& run = *static_cast<PreparationRun*>(context);
    PreparedPictures& prepared = *run.prepared;
    prepared.previous = prepared.last;
    prepared.last = loop;
    ++prepared.pictures;
    if (++run.progress->done % kPicturesPerProgressLook == 0) ShowProgress(*run.progress);
    return true;
}

size_t BytesPerPixel(const RenderedImage& image) { return image.paletteMode ? 1 : 3; }

void PutColour(uint8_t* pixel, bool paletteMode, uint32_t colour)
{
    if (paletteMode) {
        pixel[0] = static_cast<uint8_t>(PaletteColourEntry(colour));  // PaletteColour keeps below kLogicalEntries
        return;
    }
    pixel[0] = static_cast<uint8_t>(colour);
    pixel[1] = static_cast<uint8_t>(colour >> 8);
    pixel[2] = static_cast<uint8_t>(colour >> 16);
}

// An image of the options' size and mode, black: RGB 0, or entry 0, the static black.
void StartImage(const RenderOptions& options, RenderedImage& image)
{
    image.width = options.width;
    image.height = options.height;
    image.paletteMode = options.paletteMode;
    image.pixels.assign(static_cast<size_t>(options.width) * static_cast<size_t>(options.height) *
                            BytesPerPixel(image), 0);
    image.palette.clear();
}

// The whole image as the prepared picture leaves it once its spiral is done
// (every picture covers the area).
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
            const size_t bytes = BytesPerPixel(image);
            int32_t x = 0;
            // Two at a time where the build has two lanes, as the savers' paced pictures go.
            for (; kPicturesPairPixels && x + 1 < image.width; x += 2, pixel += 2 * bytes) {
                uint32_t colours[2];
                PictureColours(picture, image.paletteMode, Point{x, y}, Point{x + 1, y}, colours);
                PutColour(pixel, image.paletteMode, colours[0]);
                PutColour(pixel + bytes, image.paletteMode, colours[1]);
            }
            for (; x < image.width; ++x, pixel += bytes) {
                PutColour(pixel, image.paletteMode, PictureColour(picture, image.paletteMode, x, y));
            }
            ++progress.done;
        },
        [&] { ShowProgress(progress); });
}

}  // namespace

bool PreparePictures(const RenderOptions& options, uint32_t seed, PreparedPictures& prepared, Progress& progress,
                     std::string& error)
{
    prepared = PreparedPictures{};
    if (options.paletteMode) {
        // As palette setup leaves it, from the user-interface thread's generator,
        // which was never seeded; before the loop seeds this thread's.
        PrepareTable(prepared.table, kStandardStaticColours);
    }
    PreparationRun run{&prepared, &progress, seed, options.pictures};
    const PictureSettings settings{Rect{0, 0, options.width, options.height}, options.paletteMode, &prepared.table};
    const PicturePlatform platform{&run, PixelSink{}, &PassWait, &Seed, nullptr};  // KeepPicture paints
    RunPictureLoopPaintedBy(settings, platform, &KeepPicture, &run);
    if (run.waits != run.waitsAllowed + 1 || prepared.pictures != options.pictures) {
        error = "the picture loop stopped after " + std::to_string(prepared.pictures) + " picture(s) and " +
                std::to_string(run.waits) + " wait(s), not " + std::to_string(options.pictures) + " and " +
                std::to_string(run.waitsAllowed + 1);
        return false;
    }
    return true;
}

std::vector<PaletteEntry> ShownPaletteColours(const PaletteTable& table, uint64_t steps)
{
    PaletteEntry shown[kLogicalEntries];
    ShownPalette(table, steps, shown);
    return std::vector<PaletteEntry>(shown, shown + kLogicalEntries);
}

void PaintPictures(const RenderOptions& options, const PreparedPictures& prepared, int32_t jobs, Progress& progress,
                   PaintedPictures& painted)
{
    const bool unrolling = options.animation == Animation::Unroll;
    StartImage(options, painted.last);
    PaintFinished(prepared.last, painted.last, jobs, progress);
    if (options.paletteMode) painted.last.palette = ShownPaletteColours(prepared.table, options.steps);
    if (!unrolling) return;
    StartImage(options, painted.before);
    if (prepared.pictures > 1) PaintFinished(prepared.previous, painted.before, jobs, progress);
    painted.before.palette = painted.last.palette;
}
