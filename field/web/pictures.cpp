#include "field/web/pictures.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "field/changed_runs.h"
#include "field/paced_picture.h"
#include "palette/web/palette.h"

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000;   // RGBA bytes 0, 0, 0, 255 read as a little-endian word

// The script's layout of a changed rectangle.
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
    ChangedRuns changed{};
    ChangedRect shownChanged[kMaxChangedRuns];  // the runs as the script reads them
};

PageArea gArea;

void FreeArea()
{
    SetPalettePicture(nullptr, 0, 0);
    std::free(gArea.pixels);
    gArea.pixels = nullptr;
}

void SetPagePixel(void*, int32_t x, int32_t y, uint32_t colour)
{
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(gArea.width) + static_cast<size_t>(x);
    if (gArea.paletteMode) {
        gArea.pixels[at] = static_cast<uint8_t>(PaletteColourEntry(colour));  // PaletteColour keeps below kLogicalEntries
    } else {
        const uint32_t rgba = colour | kOpaqueBlack;
        std::memcpy(gArea.pixels + at * kRgbaBytes, &rgba, kRgbaBytes);
    }
    NoteChangedPixel(gArea.changed, x, y);
}

}  // namespace

bool FenwarthStartPictures(int32_t width, int32_t height, uint32_t seed, bool paletteMode,
                           double pacePixelsPerSecond)
{
    FreeArea();
    gArea.width = 0;
    gArea.height = 0;
    ClearChangedRuns(gArea.changed);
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
    // Within the bounds before the conversion, which is undefined outside them (NaN goes to the least).
    const double kLeast = static_cast<double>(kMinPacePixelsPerSecond);
    const double kMost = static_cast<double>(kMaxPacePixelsPerSecond);
    const double pace = pacePixelsPerSecond >= kLeast ? std::fmin(pacePixelsPerSecond, kMost) : kLeast;
    StartPacedPicture(gArea.run, PictureSettings{Rect{0, 0, width, height}, paletteMode, &PageTable()}, seed,
                      static_cast<uint64_t>(pace));
    return true;
}

uint32_t FenwarthAdvance(uint32_t elapsedMs)
{
    ClearChangedRuns(gArea.changed);
    if (gArea.pixels == nullptr) return 0;
    const uint32_t wait = AdvancePacedPicture(gArea.run, elapsedMs, PixelSink{nullptr, &SetPagePixel});
    for (int32_t i = 0; i < gArea.changed.count; ++i) {
        const Rect& r = gArea.changed.runs[i];
        gArea.shownChanged[i] = ChangedRect{r.left, r.top, RectWidth(r), RectHeight(r)};
    }
    return wait;
}

const uint8_t* FenwarthPixels() { return gArea.pixels; }

int32_t FenwarthChangedCount() { return gArea.changed.count; }

const int32_t* FenwarthChangedRects() { return &gArea.shownChanged[0].left; }
