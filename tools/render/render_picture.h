#pragma once
// Runs the saver's own picture loop into memory, without sleeping, and keeps the
// area as it stands after the last picture asked for.
#include <cstdint>
#include <string>
#include <vector>

#include "palette/palette_table.h"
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

// The drawing area is (0, 0, width, height) and starts black. False, with a
// message, if the loop drew something this image cannot hold.
bool RenderPictures(const RenderOptions& options, uint32_t seed, RenderedImage& image, std::string& error);
