#pragma once
// The picture loop for front-ends that own their clock and must not block in it
// (a browser page, an X client's event loop): the rendering thread's draws in its
// order, so the same pictures for the same seed, advanced a slice of time at a
// time at the saver's own pace.
#include <cstdint>

#include "field/picture_loop.h"
#include "field/spiral_scan.h"

// FENWARTH.SCR's drawing rate, measured under Wine at 1920 x 1080 (2.3 s a
// picture), so that a picture unrolls over seconds whatever the machine's speed.
constexpr uint32_t kPacePixelsPerSecond = 900000;
// Drawing time one advance may take at the most: a longer gap (a hidden page, a
// stopped process, a slow frame) goes on where it stopped instead of catching up
// in one long step. 45,000 pixels.
constexpr uint32_t kMaxPaceSliceMs = 50;

struct PacedPicture {
    PictureSettings settings;
    PictureLoopState loop;
    uint32_t randomState;  // this run's generator, swapped in around its draws
    SpiralCursor spiral;
    bool painting;         // otherwise pausing after a finished picture
    uint32_t pauseLeftMs;
    uint32_t pixelCredit;  // thousandths of a pixel due but not yet drawn
    uint32_t finished;     // pictures finished so far
};

// Seeds the run's generator with what the rendering thread would read as its
// tick count, and prepares picture 1. In palette mode it first prepares the
// settings' table as palette setup does with the standard static colours. Every
// draw is taken with the run's generator in place of the calling thread's, so
// several runs can share one thread.
void StartPacedPicture(PacedPicture& run, const PictureSettings& settings, uint32_t seed);

// Moves the run on by elapsedMs: sets the pixels due at the pace (for at most
// kMaxPaceSliceMs), and when the spiral is done draws the pause; when the pause
// is over prepares the next picture. Returns the milliseconds until it has more
// to do: 0 while it paints.
uint32_t AdvancePacedPicture(PacedPicture& run, uint32_t elapsedMs, const PixelSink& sink);
