// One picture of the page's drawing area, evaluated without the pace: the page's
// own C++ side (field/web, palette/web) built natively, the yardstick that
// tests/benchmarks/page_benchmark.py holds the page's WebAssembly against.
//   page_evaluation WIDTH HEIGHT SEED truecolour|palette
// prints the milliseconds from the start of the picture to its last pixel.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "field/paced_picture.h"
#include "field/web/pictures.h"

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: page_evaluation WIDTH HEIGHT SEED truecolour|palette\n");
        return 2;
    }
    const int32_t width = std::atoi(argv[1]);
    const int32_t height = std::atoi(argv[2]);
    const uint32_t seed = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const bool palette = std::strcmp(argv[4], "palette") == 0;
    const auto start = std::chrono::steady_clock::now();
    if (!FenwarthStartPictures(width, height, seed, palette, kPacePixelsPerSecond)) return 1;
    // The longest slice an advance takes, as the page's own benchmark calls it.
    while (FenwarthAdvance(kMaxPaceSliceMs) == 0) {
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", took.count());
    return 0;
}
