#include "tools/render/render_picture.h"

#include <cstdio>

#include "field/picture_loop.h"

namespace {

constexpr uint32_t kColourTypeMask = 0xFF000000;  // PALETTEINDEX flag byte
constexpr uint32_t kEntryMask = 0xFFFF;

struct MemoryArea {
    RenderedImage* image;
    uint32_t seed;
    uint64_t waitsAllowed;  // the start delay and the pauses after pictures 1 to N - 1
    uint64_t waits = 0;
    uint64_t faults = 0;    // pixels the image could not take
    char firstFault[96] = {};
};

void NoteFault(MemoryArea& area, const char* what, int32_t x, int32_t y, uint32_t colour)
{
    if (area.faults++ == 0) {
        std::snprintf(area.firstFault, sizeof area.firstFault, "%s at (%d, %d), colour 0x%08X", what,
                      static_cast<int>(x), static_cast<int>(y), static_cast<unsigned>(colour));
    }
}

void SetPixel(void* context, int32_t x, int32_t y, uint32_t colour)
{
    MemoryArea& area = *static_cast<MemoryArea*>(context);
    RenderedImage& image = *area.image;
    if (x < 0 || x >= image.width || y < 0 || y >= image.height) {
        NoteFault(area, "pixel outside the area", x, y, colour);
        return;
    }
    const size_t pixel = static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x);
    if (image.paletteMode) {
        const uint32_t entry = colour & kEntryMask;
        if ((colour & ~kEntryMask) != kPaletteIndexFlag || entry >= static_cast<uint32_t>(kLogicalEntries)) {
            NoteFault(area, "not an entry of the logical palette", x, y, colour);
            return;
        }
        image.pixels[pixel] = static_cast<uint8_t>(entry);
        return;
    }
    if ((colour & kColourTypeMask) != 0) {
        NoteFault(area, "not an RGB colour", x, y, colour);
        return;
    }
    uint8_t* rgb = &image.pixels[3 * pixel];
    rgb[0] = static_cast<uint8_t>(colour);
    rgb[1] = static_cast<uint8_t>(colour >> 8);
    rgb[2] = static_cast<uint8_t>(colour >> 16);
}

// No sleeping: the wait that follows picture N is the one that stops the loop.
bool PassWait(void* context, uint32_t)
{
    MemoryArea& area = *static_cast<MemoryArea*>(context);
    return ++area.waits <= area.waitsAllowed;
}

uint32_t SeedAsTickCount(void* context) { return static_cast<MemoryArea*>(context)->seed; }

// Logical entry 20 + j shows table entry CycleWindowStart(steps) + j, as the
// cycling thread copies it.
std::vector<PaletteEntry> ShownPalette(const PaletteTable& table, uint64_t steps)
{
    std::vector<PaletteEntry> shown(table.palPalEntry, table.palPalEntry + kLogicalEntries);
    const int32_t start = CycleWindowStart(steps);
    for (int32_t j = 0; j < kAnimatedEntries; ++j) {
        shown[kStaticEntries + j] = table.palPalEntry[start + j];
    }
    return shown;
}

}  // namespace

bool RenderPictures(const RenderOptions& options, uint32_t seed, RenderedImage& image, std::string& error)
{
    image.width = options.width;
    image.height = options.height;
    image.paletteMode = options.paletteMode;
    const size_t bytesPerPixel = options.paletteMode ? 1 : 3;
    // Black: RGB 0, or entry 0, the static black.
    image.pixels.assign(static_cast<size_t>(options.width) * static_cast<size_t>(options.height) * bytesPerPixel, 0);

    PaletteTable table;
    if (options.paletteMode) {
        // As palette setup leaves it, from the user-interface thread's generator,
        // which was never seeded; before the loop seeds this thread's.
        PrepareTable(table, kStandardStaticColours);
    }
    MemoryArea area{&image, seed, options.pictures};
    const PictureSettings settings{Rect{0, 0, options.width, options.height}, options.paletteMode, &table};
    const PicturePlatform target{&area, &SetPixel, &PassWait, &SeedAsTickCount, nullptr};
    RunPictureLoop(settings, target);

    if (options.paletteMode) {
        image.palette = ShownPalette(table, options.steps);
    }
    if (area.waits != area.waitsAllowed + 1) {
        error = "the picture loop stopped after " + std::to_string(area.waits) + " wait(s), not " +
                std::to_string(area.waitsAllowed + 1);
        return false;
    }
    if (area.faults != 0) {
        error = "the picture loop drew " + std::to_string(area.faults) + " pixel(s) the image cannot hold; first: " +
                area.firstFault;
        return false;
    }
    return true;
}
