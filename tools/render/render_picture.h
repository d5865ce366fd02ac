#pragma once
// The saver's own picture loop run on the host: its draws on one thread in the
// saver's order, and the pixels of a picture evaluated on many. Everything it
// draws comes from the loop's code.
#include <cstdint>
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
struct PreparedPictures {
    PaletteTable table{};
    PictureLoopState last{};
    PictureLoopState previous{};
    uint32_t pictures = 0;  // prepared so far
};

// Takes every draw of pictures 1 to N and of the pauses between them, on the
// calling thread, as the rendering thread would with this seed, counting the
// pictures in progress. False, with a message, if the loop did not prepare the
// pictures asked for.
bool PreparePictures(const RenderOptions& options, uint32_t seed, PreparedPictures& prepared, Progress& progress,
                     std::string& error);

// What an output shows, painted: picture N finished, with the palette of the
// options' steps in palette mode, and for an unrolling the area it unrolls over
// (picture N - 1 finished, or black before the first). Rows on `jobs` threads,
// counted in progress.
struct PaintedPictures {
    RenderedImage last;
    RenderedImage before;
};
void PaintPictures(const RenderOptions& options, const PreparedPictures& prepared, int32_t jobs, Progress& progress,
                   PaintedPictures& painted);

// The kLogicalEntries colours shown after the given number of cycling steps.
std::vector<PaletteEntry> ShownPaletteColours(const PaletteTable& table, uint64_t steps);
