// The field's own sine, cosine and arctangent against the host's libm, on the
// arguments the field gives them. Measurement only; run by hand:
//   build/native/tests/benchmarks/maths_benchmarks
//   (steadier: --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true)
// Compare Ours/<function> with Libm/<function>: call_time is the time per call.
// Both are called through a pointer, so neither is inlined into the loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/maths.h"
#include "field/charge.h"

namespace {

constexpr int32_t kArguments = 4096;
constexpr int32_t kSide = 1024;  // pixels: charges and pixels of a picture this wide and high

enum Function : int64_t { kSine, kCosine, kArctangent };

// Pixel against charge, drawn the same in every run: r / 20 for the sine,
// 6 atan(dy / dx) for the cosine, dy / dx for the arctangent.
std::vector<double> FieldArguments(Function function)
{
    std::vector<double> arguments;
    uint32_t state = 2026;
    auto offset = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(static_cast<int32_t>((state >> 8) % (2 * kSide + 1)) - kSide);
    };
    for (int32_t i = 0; i < kArguments; ++i) {
        const double dx = offset();
        const double dy = offset();
        switch (function) {
        case kSine: arguments.push_back(std::sqrt(dx * dx + dy * dy) / kWaveLength); break;
        case kCosine: arguments.push_back(std::atan(dy / dx) * kPetalCount); break;
        case kArctangent: arguments.push_back(dy / dx); break;
        }
    }
    return arguments;
}

void Calls(benchmark::State& state, double (*function)(double), Function range)
{
    const std::vector<double> arguments = FieldArguments(range);
    double (*volatile call)(double) = function;
    for (auto _ : state) {
        double sum = 0.0;
        for (double x : arguments) sum += call(x);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["call_time"] = benchmark::Counter(static_cast<double>(arguments.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

double LibmSine(double x) { return std::sin(x); }
double LibmCosine(double x) { return std::cos(x); }
double LibmArctangent(double x) { return std::atan(x); }

}  // namespace

BENCHMARK_CAPTURE(Calls, Ours/Sine, &Sine, kSine);
BENCHMARK_CAPTURE(Calls, Libm/Sine, &LibmSine, kSine);
BENCHMARK_CAPTURE(Calls, Ours/Cosine, &Cosine, kCosine);
BENCHMARK_CAPTURE(Calls, Libm/Cosine, &LibmCosine, kCosine);
BENCHMARK_CAPTURE(Calls, Ours/Arctangent, &Arctangent, kArctangent);
BENCHMARK_CAPTURE(Calls, Libm/Arctangent, &LibmArctangent, kArctangent);

BENCHMARK_MAIN();
