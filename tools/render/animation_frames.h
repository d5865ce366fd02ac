#pragma once
// The frames of an animation, each made on its own from the pictures it shows,
// so that many can be made and encoded at once. A frame after the first holds
// only the box of pixels whose colour changes there, and in it the pixels that
// keep their colour are marked unchanged, so that the frame before shows through;
// or, for a flow in a format that encodes entries, the first frame recoloured.
#include <cstdint>
#include <vector>

#include "common/geometry.h"
#include "field/spiral_scan.h"
#include "tools/render/render_picture.h"

constexpr uint32_t kUnchanged = 0xFFFFFFFF;  // a pixel value no colour and no entry takes

struct AnimationFrames {
    Animation kind = Animation::Unroll;
    int32_t count = 0;
    const PaintedPictures* painted = nullptr;
    const PaletteTable* table = nullptr;  // palette mode
    uint64_t steps = 0;                   // the cycling steps of the first frame
    // Unroll: where frame k's pixels start in the spiral, and how many it adds.
    std::vector<SpiralCursor> starts;
    std::vector<uint64_t> added;
};

struct Frame {
    Rect box;  // all of the area for the first frame
    bool changes = true;  // false: the frame shows what the one before showed
    // A flow's frame that is the first recoloured: the whole area, every pixel
    // its entry, with the palette of its step. Made without pixels: they are the
    // first frame's, so the one encoding of them serves every frame.
    bool recoloured = false;
    uint32_t delayMs = 0;
    std::vector<PaletteEntry> palette;  // palette mode: the colours shown
    // The box row by row: an entry number, or red | green << 8 | blue << 16, or kUnchanged.
    std::vector<uint32_t> pixels;
};

// Frame k of F for --unroll shows the first ceil((k + 1) P / F) of the P pixels
// of picture N's spiral over the area before it; frame k for --flow shows the
// finished picture with the palette after steps + k cycling steps. Walks the
// spiral once, for an unrolling.
void StartFrames(const RenderOptions& options, const PaintedPictures& painted, const PaletteTable& table,
                 AnimationFrames& frames);

// Frame k, from 0; any thread, any order. With recolouredFlow a flow's frames
// after the first are the first recoloured.
void MakeFrame(const AnimationFrames& frames, int32_t k, bool recolouredFlow, Frame& frame);
