#include "tools/render/animation_frames.h"

#include <algorithm>

namespace {

uint32_t PixelValue(const RenderedImage& image, size_t pixel)
{
    if (image.paletteMode) return image.pixels[pixel];
    const uint8_t* rgb = &image.pixels[3 * pixel];
    return rgb[0] | static_cast<uint32_t>(rgb[1]) << 8 | static_cast<uint32_t>(rgb[2]) << 16;
}

bool SameColour(const PaletteEntry& a, const PaletteEntry& b)
{
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

// Whether a pixel shows the same colour in both images (each with its palette).
bool SameShown(const RenderedImage& a, const RenderedImage& b, size_t pixel)
{
    if (!a.paletteMode) return PixelValue(a, pixel) == PixelValue(b, pixel);
    return SameColour(a.palette[a.pixels[pixel]], b.palette[b.pixels[pixel]]);
}

void Include(Rect& box, int32_t x, int32_t y)
{
    box = Rect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
}

// Empty, to grow around the pixels that change.
void StartBox(Frame& frame, int32_t width, int32_t height) { frame.box = Rect{width, height, 0, 0}; }

// Every pixel of the box unchanged; one pixel when none changes, since every
// format's frame holds at least one.
void FillBox(Frame& frame)
{
    frame.changes = frame.box.left < frame.box.right;
    if (!frame.changes) frame.box = Rect{0, 0, 1, 1};
    frame.pixels.assign(static_cast<size_t>(RectWidth(frame.box)) * static_cast<size_t>(RectHeight(frame.box)),
                        kUnchanged);
}

uint32_t& BoxPixel(Frame& frame, int32_t x, int32_t y)
{
    return frame.pixels[static_cast<size_t>(y - frame.box.top) * static_cast<size_t>(RectWidth(frame.box)) +
                        static_cast<size_t>(x - frame.box.left)];
}

// Calls visit(x, y, pixel) for each pixel frame k adds to the spiral.
template <typename Visit>
void VisitAdded(const AnimationFrames& frames, int32_t k, Visit&& visit)
{
    SpiralCursor cursor = frames.starts[static_cast<size_t>(k)];
    const size_t width = static_cast<size_t>(RectWidth(cursor.area));
    Point at{};
    for (uint64_t n = frames.added[static_cast<size_t>(k)]; n > 0 && NextSpiralPixel(cursor, at); --n) {
        visit(at.x, at.y, static_cast<size_t>(at.y) * width + static_cast<size_t>(at.x));
    }
}

void MakeUnrollFrame(const AnimationFrames& frames, int32_t k, Frame& frame)
{
    const RenderedImage& last = frames.painted->last;
    const RenderedImage& before = frames.painted->before;
    frame.palette = last.palette;
    if (k == 0) {
        frame.box = Rect{0, 0, last.width, last.height};
        frame.changes = true;
        frame.pixels.resize(static_cast<size_t>(last.width) * static_cast<size_t>(last.height));
        for (size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = PixelValue(before, i);
        VisitAdded(frames, k, [&](int32_t, int32_t, size_t i) { frame.pixels[i] = PixelValue(last, i); });
        return;
    }
    StartBox(frame, last.width, last.height);
    VisitAdded(frames, k, [&](int32_t x, int32_t y, size_t i) {
        if (!SameShown(last, before, i)) Include(frame.box, x, y);
    });
    FillBox(frame);
    VisitAdded(frames, k, [&](int32_t x, int32_t y, size_t i) {
        if (!SameShown(last, before, i)) BoxPixel(frame, x, y) = PixelValue(last, i);
    });
}

void MakeFlowFrame(const AnimationFrames& frames, int32_t k, bool recolouredFlow, Frame& frame)
{
    const RenderedImage& picture = frames.painted->last;
    const uint64_t steps = frames.steps + static_cast<uint64_t>(k);
    frame.palette = ShownPaletteColours(*frames.table, steps);
    if (k == 0 || recolouredFlow) {
        frame.box = Rect{0, 0, picture.width, picture.height};
        frame.changes = true;
        frame.recoloured = k > 0;
        if (frame.recoloured) {
            frame.pixels.clear();
        } else {
            frame.pixels.assign(picture.pixels.begin(), picture.pixels.end());
        }
        return;
    }
    frame.recoloured = false;
    const std::vector<PaletteEntry> shownBefore = ShownPaletteColours(*frames.table, steps - 1);
    bool changes[kLogicalEntries];
    for (int32_t e = 0; e < kLogicalEntries; ++e) changes[e] = !SameColour(frame.palette[e], shownBefore[e]);
    StartBox(frame, picture.width, picture.height);
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint8_t* row = &picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width)];
        for (int32_t x = 0; x < picture.width; ++x) {
            if (changes[row[x]]) Include(frame.box, x, y);
        }
    }
    FillBox(frame);
    for (int32_t y = frame.box.top; y < frame.box.bottom; ++y) {
        const uint8_t* row = &picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width)];
        for (int32_t x = frame.box.left; x < frame.box.right; ++x) {
            if (changes[row[x]]) BoxPixel(frame, x, y) = row[x];
        }
    }
}

}  // namespace

void StartFrames(const RenderOptions& options, const PaintedPictures& painted, const PaletteTable& table,
                 AnimationFrames& frames)
{
    frames.kind = options.animation;
    frames.count = options.frames;
    frames.painted = &painted;
    frames.table = &table;
    frames.steps = options.steps;
    if (frames.kind != Animation::Unroll) return;

    const Rect area{0, 0, options.width, options.height};
    const uint64_t total = static_cast<uint64_t>(options.width) * static_cast<uint64_t>(options.height);
    const uint64_t count = static_cast<uint64_t>(frames.count);
    // ceil(k * P / F) pixels are drawn by the end of frame k - 1.
    auto drawnBy = [&](uint64_t k) { return (k * total + count - 1) / count; };
    frames.starts.clear();
    frames.added.clear();
    SpiralCursor cursor = StartSpiral(area, SpiralCentre(area));
    uint64_t walked = 0;
    Point at{};
    for (uint64_t k = 0; k < count; ++k) {
        for (; walked < drawnBy(k); ++walked) NextSpiralPixel(cursor, at);
        frames.starts.push_back(cursor);
        frames.added.push_back(drawnBy(k + 1) - drawnBy(k));
    }
}

void MakeFrame(const AnimationFrames& frames, int32_t k, bool recolouredFlow, Frame& frame)
{
    if (frames.kind == Animation::Unroll) {
        MakeUnrollFrame(frames, k, frame);
        frame.recoloured = false;
        frame.delayMs = k + 1 == frames.count ? kLastUnrollDelayMs : kFrameDelayMs;
    } else {
        MakeFlowFrame(frames, k, recolouredFlow, frame);
        frame.delayMs = kFrameDelayMs;
    }
}
