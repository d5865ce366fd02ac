#include "field/web/pictures.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "field/paced_picture.h"
#include "palette/web/palette.h"

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000;   // RGBA bytes 0, 0, 0, 255 read as a little-endian word
constexpr uint32_t kEntryMask = 0xFFFF;        // a palette colour's entry number

struct ChangedRect {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};

struct PageArea {
    int32_t width = 0;
    int32_t height = 0;
    bool paletteMode = false;
    PacedPicture run{};
    uint8_t* pixels = nullptr;    // the picture, in either mode
    ChangedRect changed[kMaxChangedRects];
    int32_t changedCount = 0;
};

PageArea gArea;

void FreeArea()
{
    SetPalettePicture(nullptr, 0, 0);
    std::free(gArea.pixels);
    gArea.pixels = nullptr;
}

// The spiral sets pixels along a row or a column at a time: each run of
// neighbours along one grows one rectangle.
void NoteChanged(int32_t x, int32_t y)
{
    if (gArea.changedCount > 0) {
        ChangedRect& r = gArea.changed[gArea.changedCount - 1];
        const bool rowRun = r.height == 1 && y == r.top && (x == r.left - 1 || x == r.left + r.width);
        const bool columnRun = r.width == 1 && x == r.left && (y == r.top - 1 || y == r.top + r.height);
        if (rowRun || columnRun || gArea.changedCount == kMaxChangedRects) {
            const int32_t left = x < r.left ? x : r.left;
            const int32_t top = y < r.top ? y : r.top;
            const int32_t right = x >= r.left + r.width ? x + 1 : r.left + r.width;
            const int32_t bottom = y >= r.top + r.height ? y + 1 : r.top + r.height;
            r = ChangedRect{left, top, right - left, bottom - top};
            return;
        }
    }
    gArea.changed[gArea.changedCount++] = ChangedRect{x, y, 1, 1};
}

void SetPagePixel(void*, int32_t x, int32_t y, uint32_t colour)
{
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(gArea.width) + static_cast<size_t>(x);
    if (gArea.paletteMode) {
        gArea.pixels[at] = static_cast<uint8_t>(colour & kEntryMask);  // PaletteColour keeps below kLogicalEntries
    } else {
        const uint32_t rgba = colour | kOpaqueBlack;
        std::memcpy(gArea.pixels + at * kRgbaBytes, &rgba, kRgbaBytes);
    }
    NoteChanged(x, y);
}

}  // namespace

bool FenwarthStartPictures(int32_t width, int32_t height, uint32_t seed, bool paletteMode)
{
    FreeArea();
    gArea.width = 0;
    gArea.height = 0;
    gArea.changedCount = 0;
    // A WebAssembly size_t is 32 bits: no picture whose bytes it cannot count.
    if (width <= 0 || height <= 0 || static_cast<size_t>(width) > SIZE_MAX / kRgbaBytes / static_cast<size_t>(height)) {
        return false;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t bytes = paletteMode ? count : count * kRgbaBytes;
    gArea.pixels = static_cast<uint8_t*>(std::malloc(bytes));
    if (gArea.pixels == nullptr) return false;
    if (paletteMode) {
        std::memset(gArea.pixels, 0, bytes);  // entry 0, the static black
    } else {
        for (size_t i = 0; i < count; ++i) std::memcpy(gArea.pixels + i * kRgbaBytes, &kOpaqueBlack, kRgbaBytes);
    }
    gArea.width = width;
    gArea.height = height;
    gArea.paletteMode = paletteMode;
    if (paletteMode) SetPalettePicture(gArea.pixels, width, height);
    StartPacedPicture(gArea.run, PictureSettings{Rect{0, 0, width, height}, paletteMode, &PageTable()}, seed);
    return true;
}

uint32_t FenwarthAdvance(uint32_t elapsedMs)
{
    gArea.changedCount = 0;
    if (gArea.pixels == nullptr) return 0;
    return AdvancePacedPicture(gArea.run, elapsedMs, PixelSink{nullptr, &SetPagePixel});
}

const uint8_t* FenwarthPixels() { return gArea.pixels; }

int32_t FenwarthChangedCount() { return gArea.changedCount; }

const int32_t* FenwarthChangedRects() { return &gArea.changed[0].left; }
