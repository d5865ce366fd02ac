// What showing the palette flow by recolouring costs: every pixel of a palette
// picture looked up in the shown palette at each of 64 cycling steps a second.
// Measurement only: it asserts nothing about speed, and CI never runs it. Run:
//   build/native/tests/benchmarks/recolour_benchmarks
// pixel_time is the time per pixel; core_percent is the share of one core that
// 64 such steps a second take (shown with an 's' that means nothing). Step is
// what a front-end runs at each step (the palette's words, then every pixel);
// StepAndCopy adds one more copy of the recoloured picture, as a front-end that
// cannot recolour straight into the buffer it shows would pay.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/thread_random.h"
#include "field/picture_loop.h"
#include "palette/recolour.h"

namespace {

constexpr uint32_t kPictureSeed = 20260101;
constexpr uint32_t kEntryMask = 0xFF;  // a palette colour's entry, below its PALETTEINDEX flag

struct PalettePicture {
    PaletteTable table;
    std::vector<uint8_t> entries;
};

// A real picture's entries, so the lookups meet the entries a picture has.
const PalettePicture& Picture(int32_t width, int32_t height)
{
    static std::vector<std::pair<int64_t, PalettePicture>> made;
    const int64_t key = int64_t{width} << 32 | height;
    for (const auto& [k, p] : made) {
        if (k == key) return p;
    }
    PalettePicture p;
    ThreadRandom::seed(kFreshRandomState);
    PrepareTable(p.table, kStandardStaticColours);
    ThreadRandom::seed(kPictureSeed);
    PictureLoopState loop;
    PreparePicture(loop, PictureSettings{Rect{0, 0, width, height}, true, &p.table});
    p.entries.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            p.entries[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>(PictureColour(loop, true, x, y) & kEntryMask);
        }
    }
    made.emplace_back(key, std::move(p));
    return made.back().second;
}

void CountPixelsAndSteps(benchmark::State& state, size_t pixels)
{
    state.counters["pixel_time"] = benchmark::Counter(
        static_cast<double>(pixels), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // seconds a step x steps a second x 100
    constexpr double kPercent = 100.0;
    state.counters["core_percent"] = benchmark::Counter(1.0 / (kCyclingStepsPerSecond * kPercent),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void Recolour(benchmark::State& state)
{
    const PalettePicture& p = Picture(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    uint32_t words[kShownWords];
    ShownWords(p.table, 5, kXrgb8888Layout, words);
    std::vector<uint32_t> out(p.entries.size());
    for (auto _ : state) {
        RecolourRows(p.entries.data(), p.entries.size(), words, out.data());
        benchmark::ClobberMemory();
    }
    CountPixelsAndSteps(state, p.entries.size());
}

template <bool kCopy>
void Step(benchmark::State& state)
{
    const PalettePicture& p = Picture(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    std::vector<uint32_t> out(p.entries.size()), shown(kCopy ? p.entries.size() : 0);
    uint64_t steps = 0;
    for (auto _ : state) {
        uint32_t words[kShownWords];
        ShownWords(p.table, ++steps, kXrgb8888Layout, words);
        RecolourRows(p.entries.data(), p.entries.size(), words, out.data());
        if (kCopy) std::memcpy(shown.data(), out.data(), out.size() * sizeof out[0]);
        benchmark::ClobberMemory();
    }
    CountPixelsAndSteps(state, p.entries.size());
}

void Words(benchmark::State& state)
{
    const PalettePicture& p = Picture(64, 64);
    uint64_t steps = 0;
    uint32_t words[kShownWords];
    for (auto _ : state) {
        ShownWords(p.table, ++steps, kXrgb8888Layout, words);
        benchmark::DoNotOptimize(words);
    }
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Args({1920, 1080})->Args({3840, 2160})->ArgNames({"width", "height"});
}

}  // namespace

BENCHMARK(Recolour)->Apply(Sizes);
BENCHMARK(Step<false>)->Name("Step")->Apply(Sizes);
BENCHMARK(Step<true>)->Name("StepAndCopy")->Apply(Sizes);
BENCHMARK(Words);

BENCHMARK_MAIN();
