#pragma once
// The saver's own picture loop run on the host: its draws on one thread in the
// saver's order, the pixels of a picture evaluated on many, and the spiral's
// order for the unrolling. Everything it draws comes from the loop's code.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "field/picture_loop.h"
#include "palette/palette_table.h"
#include "tools/render/progress.h"
#include "tools/render/render_options.h"

struct RenderedImage {
    int32_t width = 0;
    int32_t height = 0;
    bool paletteMode = false;
    // Row by row: red, green, blue bytes per pixel, or one palette entry number.
    std::vector<uint8_t> pixels;
    // Palette mode: the kLogicalEntries colours of the logical palette as shown.
    std::vector<PaletteEntry> palette;
};

// What the loop leaves after picture N: the last two pictures as prepared, and
// in palette mode the table as their ramps left it.
struct PictureCourse {
    PaletteTable table{};
    PictureLoopState last{};
    PictureLoopState previous{};
    uint32_t pictures = 0;  // prepared so far
};

// Takes every draw of pictures 1 to N and of the pauses between them, on the
// calling thread, as the rendering thread would with this seed. False, with a
// message, if the loop did not run its course as asked.
bool RunCourse(const RenderOptions& options, uint32_t seed, PictureCourse& course, std::string& error);

// An image of the options' size and mode, black: RGB 0, or entry 0, the static black.
void StartImage(const RenderOptions& options, RenderedImage& image);

// The whole image as the prepared picture leaves it once its spiral is done
// (every picture covers the area); rows on `jobs` threads. Advances
// progress.done by one a row and shows it while waiting.
void PaintFinished(const PictureLoopState& picture, RenderedImage& image, int32_t jobs, Progress& progress);

// The kLogicalEntries colours shown after the given number of cycling steps.
std::vector<PaletteEntry> ShownPalette(const PaletteTable& table, uint64_t steps);

// The unrolling: for k = 1 to F copies the spiral's next pixels from `finished`
// into `frame` (both of one size and mode), up to the first ceil(k * P / F) of
// the P pixels, then calls show(k). Stops early, returning false, when show does.
bool UnrollFrames(const RenderedImage& finished, RenderedImage& frame, int32_t frames,
                  const std::function<bool(int32_t k)>& show);
