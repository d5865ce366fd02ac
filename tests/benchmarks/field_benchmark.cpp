// What a pixel of the field costs, next to the floor set by the maths it cannot
// avoid, and what whole pictures cost when drawn into memory. Measurement only: it
// asserts nothing about speed, and CI never runs it. Run by hand:
//   build/native/tests/benchmarks/field_benchmarks
// pixel_time is the time per pixel; compare Potential/kind:K/charges:N with
// MathsFloor and FormulaFloor of that kind. The machine's load moves absolute times;
// interleaved repetitions give steadier ratios:
//   --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/maths.h"
#include "common/thread_random.h"
#include "field/charge.h"
#include "field/picture_loop.h"
#include "palette/palette_table.h"

namespace {

constexpr int32_t kAreaWidth = 640;   // pixels, for the per-pixel benchmarks
constexpr int32_t kAreaHeight = 480;  // pixels
constexpr uint32_t kPictureSeed = 20260101;
constexpr int64_t kPictureIterations = 24;  // the same pictures every run

// Spread over the area so that distances and angles vary as on a real picture;
// strengths with a nonzero winding number.
constexpr Charge kPlaces[kMaxCharges] = {
    {101, 77, 0.7, ChargeKind::InverseSquare}, {523, 391, -0.46, ChargeKind::InverseSquare},
    {320, 240, 0.98, ChargeKind::InverseSquare}, {37, 433, -1.0, ChargeKind::InverseSquare},
    {611, 19, 0.3, ChargeKind::InverseSquare},
};

ChargeSet ChargesOfKind(ChargeKind kind, int32_t count)
{
    ChargeSet set{};
    set.count = count;
    for (int32_t i = 0; i < count; ++i) {
        set.charges[i] = kPlaces[i];
        set.charges[i].kind = kind;
    }
    return set;
}

void CountPixels(benchmark::State& state, int64_t pixelsPerIteration)
{
    state.counters["pixel_time"] = benchmark::Counter(
        static_cast<double>(pixelsPerIteration), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One row of the area per iteration, rows in turn.
void Potential(benchmark::State& state)
{
    const ChargeSet set = ChargesOfKind(static_cast<ChargeKind>(state.range(0)), static_cast<int32_t>(state.range(1)));
    int32_t y = 0;
    for (auto _ : state) {
        double sum = 0.0;
        for (int32_t x = 0; x < kAreaWidth; ++x) {
            sum += EvaluatePotential(set, x, y);
        }
        benchmark::DoNotOptimize(sum);
        y = y + 1 == kAreaHeight ? 0 : y + 1;
    }
    CountPixels(state, kAreaWidth);
}

// The floors, per kind, fixed at compile time so nothing is dispatched at run time.
// MathsFloor: for every charge, the arguments the pixel's maths needs (dx, dy, r²,
// dy/dx) and the kind's calls to the field's maths (common/maths.h), nothing
// else. FormulaFloor: the kind's whole term as EvaluatePotential must compute it (strength, winding number, the
// divisions that cannot become multiplications without changing the result), so
// Potential / FormulaFloor is what the per-charge dispatch costs. The arguments
// come from the pixel, so nothing can be folded.
template <ChargeKind kKind, bool kWholeFormula>
double FloorOfPixel(const ChargeSet& set, int32_t px, int32_t py)
{
    double sum = 0.0;
    for (int32_t i = 0; i < set.count; ++i) {
        const Charge& c = set.charges[i];
        const double dx = static_cast<double>(px - c.x);
        const double dy = static_cast<double>(py - c.y);
        const double r2 = dx * dx + dy * dy;
        constexpr bool kWave = kKind == ChargeKind::RadialWave || kKind == ChargeKind::WaveWinding;
        constexpr bool kRamp = kKind == ChargeKind::RadialRamp || kKind == ChargeKind::RampWinding;
        constexpr bool kWinding = kKind == ChargeKind::Winding || kKind == ChargeKind::WaveWinding ||
                                  kKind == ChargeKind::RampWinding;
        if constexpr (kKind == ChargeKind::InverseSquare) {
            if constexpr (kWholeFormula) {
                if (r2 != 0.0) sum += (c.strength * kInverseSquareScale) / r2;
            } else {
                sum += 1.0 / r2;  // no call: the division is the floor
            }
        }
        if constexpr (kWave) {
            const double wave = Sine(std::sqrt(r2) / kWaveLength);
            sum += kWholeFormula ? wave * c.strength : wave;
        }
        if constexpr (kRamp) {
            sum += kWholeFormula ? (c.strength * std::sqrt(r2)) / kRampLength : std::sqrt(r2);
        }
        if constexpr (kWinding) {
            const double angle = Arctangent(dy / dx);
            sum += kWholeFormula ? (static_cast<int32_t>(c.strength * 10.0) * angle) / kWindingDivisor : angle;
        }
        if constexpr (kKind == ChargeKind::Petals) {
            const double petals = Cosine(Arctangent(dy / dx) * kPetalCount);
            sum += kWholeFormula ? petals * c.strength : petals;
        }
    }
    return sum;
}

template <ChargeKind kKind, bool kWholeFormula>
void Floor(benchmark::State& state)
{
    const ChargeSet set = ChargesOfKind(kKind, static_cast<int32_t>(state.range(0)));
    if constexpr (kWholeFormula) {
        // Only a floor if it computes the same values.
        for (int32_t x = 0; x < kAreaWidth; ++x) {
            const double want = EvaluatePotential(set, x, x % kAreaHeight);
            const double got = FloorOfPixel<kKind, true>(set, x, x % kAreaHeight);
            if (std::memcmp(&want, &got, sizeof want) != 0) {
                state.SkipWithError("FormulaFloor differs from EvaluatePotential");
                return;
            }
        }
    }
    int32_t y = 0;
    for (auto _ : state) {
        double sum = 0.0;
        for (int32_t x = 0; x < kAreaWidth; ++x) {
            sum += FloorOfPixel<kKind, kWholeFormula>(set, x, y);
        }
        benchmark::DoNotOptimize(sum);
        y = y + 1 == kAreaHeight ? 0 : y + 1;
    }
    CountPixels(state, kAreaWidth);
}

template <ChargeKind kKind>
void MathsFloor(benchmark::State& state)
{
    Floor<kKind, false>(state);
}

template <ChargeKind kKind>
void FormulaFloor(benchmark::State& state)
{
    Floor<kKind, true>(state);
}

// A memory area the picture loop draws into through its seam.
struct MemoryArea {
    int32_t width;
    std::vector<uint32_t> pixels;
};

void SetPixel(void* context, int32_t x, int32_t y, uint32_t colour)
{
    auto* area = static_cast<MemoryArea*>(context);
    area->pixels[static_cast<size_t>(y) * static_cast<size_t>(area->width) + static_cast<size_t>(x)] = colour;
}
bool NeverStop(void*, uint32_t) { return true; }
uint32_t NoTicks(void*) { return 0; }

// Whole pictures, each with fresh charges, as the rendering thread draws them.
void Picture(benchmark::State& state)
{
    const int32_t width = static_cast<int32_t>(state.range(0));
    const int32_t height = static_cast<int32_t>(state.range(1));
    const bool paletteMode = state.range(2) != 0;
    MemoryArea area{width, std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height))};
    PaletteTable table{};
    const PictureSettings settings{Rect{0, 0, width, height}, paletteMode, &table};
    const PicturePlatform target{&area, PixelSink{&area, &SetPixel}, &NeverStop, &NoTicks, nullptr};
    PictureLoopState loop;
    ThreadRandom::seed(kPictureSeed);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PaintPicture(loop, settings, target));
        benchmark::ClobberMemory();
    }
    CountPixels(state, static_cast<int64_t>(width) * height);
}

void EveryKindOneAndFiveCharges(benchmark::internal::Benchmark* b)
{
    for (int64_t kind = 0; kind < kChargeKinds; ++kind) {
        b->Args({kind, 1})->Args({kind, kMaxCharges});
    }
}

}  // namespace

BENCHMARK(Potential)->Apply(EveryKindOneAndFiveCharges)->ArgNames({"kind", "charges"});
BENCHMARK(MathsFloor<ChargeKind::InverseSquare>)->Arg(1)->Arg(kMaxCharges)->ArgName("charges");
BENCHMARK(MathsFloor<ChargeKind::RadialWave>)->Arg(1)->Arg(kMaxCharges)->ArgName("charges");
BENCHMARK(MathsFloor<ChargeKind::Winding>)->Arg(1)->Arg(kMaxCharges)->ArgName("charges");
BENCHMARK(MathsFloor<ChargeKind::RadialRamp>)->Arg(1)->Arg(kMaxCharges)->ArgName("charges");
BENCHMARK(MathsFloor<ChargeKind::WaveWinding>)->Arg(1)->Arg(kMaxCharges)->ArgName("charges");
BENCHMARK(MathsFloor<ChargeKind::RampWinding>)->Arg(1)->Arg(kMaxCharges)->ArgName("charges");
BENCHMARK(MathsFloor<ChargeKind::Petals>)->Arg(1)->Arg(kMaxCharges)->ArgName("charges");
BENCHMARK(FormulaFloor<ChargeKind::InverseSquare>)->Arg(1)->Arg(kMaxCharges)->ArgName("charges");
BENCHMARK(FormulaFloor<ChargeKind::RadialWave>)->Arg(1)->Arg(kMaxCharges)->ArgName("charges");
BENCHMARK(FormulaFloor<ChargeKind::Winding>)->Arg(1)->Arg(kMaxCharges)->ArgName("charges");
BENCHMARK(FormulaFloor<ChargeKind::RadialRamp>)->Arg(1)->Arg(kMaxCharges)->ArgName("charges");
BENCHMARK(FormulaFloor<ChargeKind::WaveWinding>)->Arg(1)->Arg(kMaxCharges)->ArgName("charges");
BENCHMARK(FormulaFloor<ChargeKind::RampWinding>)->Arg(1)->Arg(kMaxCharges)->ArgName("charges");
BENCHMARK(FormulaFloor<ChargeKind::Petals>)->Arg(1)->Arg(kMaxCharges)->ArgName("charges");
BENCHMARK(Picture)
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->Args({1920, 1080, 0})
    ->ArgNames({"width", "height", "palette"})
    ->Iterations(kPictureIterations)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
