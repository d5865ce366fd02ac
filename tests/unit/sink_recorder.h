#pragma once
// A pixel sink that keeps every pixel it is handed, in order.
#include <cstdint>
#include <tuple>
#include <vector>

#include "field/picture_loop.h"

using Pixel = std::tuple<int32_t, int32_t, uint32_t>;

struct SinkRecorder {
    std::vector<Pixel> pixels;
    static void SetPixel(void* c, int32_t x, int32_t y, uint32_t colour)
    {
        static_cast<SinkRecorder*>(c)->pixels.emplace_back(x, y, colour);
    }
    PixelSink Sink() { return PixelSink{this, &SetPixel}; }
};
