#pragma once
// The rendering thread's endless picture loop: new colouring, new charges, the
// spiral over the whole area, a 10-20 s pause, again. It draws only through a
// PicturePlatform and knows nothing of device contexts, threads or events.
#include <atomic>
#include <cstdint>

#include "common/geometry.h"
#include "field/charge.h"
#include "palette/palette_table.h"

constexpr uint32_t kStartDelayMs = 5;
constexpr uint32_t kPauseMinMs = 10000;
constexpr uint32_t kPauseSpreadMs = 10000;  // pause is kPauseMinMs + 0..9999
constexpr uint32_t kDivisorSpread = 8;      // true-colour divisors 1 to 8
constexpr double kPaletteScale = 64.0;      // potential units per palette cycle
constexpr double kTrueColourScale = 512.0;  // potential units per triangle-wave cycle
constexpr int32_t kTrueColourLevels = 256;  // the triangle wave's levels, 0 to 255
constexpr uint32_t kPaletteIndexFlag = 0x01000000;  // PALETTEINDEX
constexpr uint32_t kPaletteEntryMask = 0xFFFF;      // a palette-index colour's entry number

// A palette-index colour and back: the logical palette entry it shows.
constexpr uint32_t PaletteIndexColour(uint32_t entry) { return kPaletteIndexFlag | (entry & kPaletteEntryMask); }
constexpr uint32_t PaletteColourEntry(uint32_t colour) { return colour & kPaletteEntryMask; }

// Where a picture's pixels go: setPixel sets one pixel of the area to a colour
// reference (an RGB colour, or a palette-index colour in palette mode).
struct PixelSink {
    void* context;
    void (*setPixel)(void* context, int32_t x, int32_t y, uint32_t colour);
};

// The seam between the loop and the platform.
struct PicturePlatform {
    void* context;  // handed to waitUnlessStopped and seed
    PixelSink pixels;
    // Waits the given time; false when a stop was requested (at once, if so).
    bool (*waitUnlessStopped)(void* context, uint32_t milliseconds);
    // What the generator is seeded with once the start delay is over: on the
    // saver, the tick count (plus the monitor's step).
    uint32_t (*seed)(void* context);
    // Checked between pixels; may be null when nobody stops the loop.
    const std::atomic<bool>* stopRequested;
};

// What the loop draws on. The area and the mode stay as they are while it runs;
// in palette mode the loop itself rebuilds one ramp of the table each picture.
struct PictureSettings {
    Rect area;
    bool paletteMode;
    PaletteTable* table;  // palette mode only
};

struct PictureLoopState {
    int32_t rampIndex = 0;  // advanced before each picture: the first uses ramp 1
    int32_t divisors[3] = {1, 1, 1};  // red, green, blue
    // Each level's colour under the divisors, made with them by PreparePicture,
    // so that a pixel costs a look-up rather than three divisions.
    uint32_t trueColours[kTrueColourLevels] = {};
    ChargeSet set{};
};

// The scaled potential truncated toward zero; 0 for NaN or a value outside int64.
int64_t TruncatedPotential(double potential, double scale);
uint32_t PaletteColour(double potential, int32_t rampIndex);
// The triangle wave of the potential: 0 to 255 and back as it grows.
int32_t TrueColourLevel(double potential);
// Each level's RGB colour: the level divided by divisors[0], [1] and [2] as
// red, green and blue.
void MakeTrueColours(const int32_t divisors[3], uint32_t (&colours)[kTrueColourLevels]);
inline uint32_t TrueColour(double potential, const uint32_t (&colours)[kTrueColourLevels])
{
    return colours[TrueColourLevel(potential)];
}

// Steps 1 to 5 of a picture: the next ramp index, its ramp or the divisors, then
// the charges; every draw the picture takes.
void PreparePicture(PictureLoopState& loop, const PictureSettings& settings);

// What the prepared picture paints at (x, y). Pure, so any thread may call it.
uint32_t PictureColour(const PictureLoopState& loop, bool paletteMode, int32_t x, int32_t y);

// Whether a picture's pixels are evaluated two at a time, side by side: where
// the build has two lanes (common/lanes.h).
constexpr bool kPicturesPairPixels = FENWARTH_HAS_LANES;

// PictureColour of two pixels, evaluated side by side where pictures pair
// pixels.
void PictureColours(const PictureLoopState& loop, bool paletteMode, Point first, Point second,
                    uint32_t (&colours)[2]);

// Steps 1 to 6 of a picture: colouring, charges, spiral. False if stopped.
bool PaintPicture(PictureLoopState& loop, const PictureSettings& settings, const PicturePlatform& platform);

// The pause after a picture, one draw: 10,000 to 19,999 ms.
uint32_t PickPauseMs();

// The whole thread body. Returns only when a stop is requested.
void RunPictureLoop(const PictureSettings& settings, const PicturePlatform& platform);

// The same loop with the painting left to the caller: the start delay, the
// seed, then for each picture its preparation, paint(context, loop) in place of
// the spiral, and the pause; until a wait is stopped or paint returns false. The
// platform's pixels are never set, so its sink may be empty (PixelSink{}).
using PaintPictureFunction = bool (*)(void* context, const PictureLoopState& loop);
void RunPictureLoopPaintedBy(const PictureSettings& settings, const PicturePlatform& platform,
                             PaintPictureFunction paint, void* paintContext);
