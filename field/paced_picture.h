#pragma once
// The picture loop for front-ends that own their clock and must not block in it
// (a browser page, an X client's event loop): the rendering thread's draws in its
// order, so the same pictures for the same seed, advanced a slice of time at a
// time at the saver's own pace.
#include <cstdint>

#include "field/pace.h"
#include "field/picture_loop.h"
#include "field/spiral_scan.h"

struct PacedPicture {
    PictureSettings settings;
    PictureLoopState loop;
    uint32_t randomState;  // this run's generator, swapped in around its draws
    SpiralCursor spiral;
    bool painting;         // otherwise pausing after a finished picture
    uint32_t pauseLeftMs;
    uint64_t pacePixelsPerSecond;
    uint64_t pixelCredit;  // thousandths of a pixel due but not yet drawn
    uint32_t finished;     // pictures finished so far
};

// Seeds the run's generator with what the rendering thread would read as its
// tick count, and prepares picture 1. In palette mode it first prepares the
// settings' table as palette setup does with the standard static colours. Every
// draw is taken with the run's generator in place of the calling thread's, so
// several runs can share one thread. The pace is taken within
// kMinPacePixelsPerSecond to kMaxPacePixelsPerSecond.
void StartPacedPicture(PacedPicture& run, const PictureSettings& settings, uint32_t seed,
                       uint64_t pacePixelsPerSecond = kPacePixelsPerSecond);

// The whole pixels due after elapsedMs (at most kMaxPaceSliceMs of it) at the
// pace; what is left of a pixel stays in the credit for the next slice.
uint64_t PacedPixelsDue(uint64_t& creditThousandths, uint32_t elapsedMs, uint64_t pacePixelsPerSecond);

// Moves the run on by elapsedMs: sets the pixels due at the pace (for at most
// kMaxPaceSliceMs), and when the spiral is done draws the pause; when the pause
// is over prepares the next picture. Returns the milliseconds until it has more
// to do: 0 while it paints.
uint32_t AdvancePacedPicture(PacedPicture& run, uint32_t elapsedMs, const PixelSink& sink);
