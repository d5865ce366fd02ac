#include "field/output_layout.h"

#include <algorithm>

namespace {

bool Before(const Point& a, int32_t aIndex, const Point& b, int32_t bIndex)
{
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return aIndex < bIndex;
}

int32_t ScaledRounded(int32_t logical, uint32_t scale120)
{
    const int64_t scaled = static_cast<int64_t>(logical) * scale120;
    return static_cast<int32_t>((scaled + kScaleDenominator / 2) / kScaleDenominator);
}

}  // namespace

int32_t LayoutPlace(const Point* positions, int32_t count, int32_t which)
{
    int32_t place = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (i != which && Before(positions[i], i, positions[which], which)) ++place;
    }
    return place;
}

bool CoversLayout(const Rect* outputs, int32_t count, int32_t width, int32_t height)
{
    if (count < 2) return false;
    Rect bounds = outputs[0];
    for (int32_t i = 1; i < count; ++i) {
        bounds.left = std::min(bounds.left, outputs[i].left);
        bounds.top = std::min(bounds.top, outputs[i].top);
        bounds.right = std::max(bounds.right, outputs[i].right);
        bounds.bottom = std::max(bounds.bottom, outputs[i].bottom);
    }
    return width >= RectWidth(bounds) && height >= RectHeight(bounds);
}

SurfaceScaling ChooseSurfaceScaling(const OutputPixels& o)
{
    const bool fractional = o.preferredScale != kNoPreferredScale && o.preferredScale % kScaleDenominator != 0;
    if (fractional && o.hasViewporter) {
        return SurfaceScaling{ScaledRounded(o.logicalWidth, o.preferredScale),
                              ScaledRounded(o.logicalHeight, o.preferredScale), 1, true};
    }
    const int32_t scale = o.preferredScale != kNoPreferredScale && !fractional
                              ? static_cast<int32_t>(o.preferredScale / kScaleDenominator)
                              : (o.outputScale > 0 ? o.outputScale : 1);
    const int32_t width = o.logicalWidth * scale;
    const int32_t height = o.logicalHeight * scale;
    if (o.coversOutput && o.hasViewporter && o.modeWidth > 0 && o.modeHeight > 0 &&
        (width != o.modeWidth || height != o.modeHeight)) {
        return SurfaceScaling{o.modeWidth, o.modeHeight, 1, true};
    }
    return SurfaceScaling{width, height, scale, false};
}
