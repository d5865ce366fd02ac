#pragma once
// The arguments the field asks its maths for, the same doubles on every build,
// for the tests of the scalar functions and of their two-lane versions.
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/maths.h"
#include "field/charge.h"

constexpr int32_t kLargestSide = 16384;  // pixels: the largest picture fenwarth-render draws
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr uint32_t kArgumentSeed = 12345;

// A generator of our own for the arguments, so that both builds draw the same.
struct Draws {
    uint32_t state = kArgumentSeed;
    int32_t Below(int32_t n)
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<int32_t>((state >> 8) % static_cast<uint32_t>(n));
    }
    int32_t Offset() { return Below(2 * kLargestSide + 1) - kLargestSide; }
};

// What the field asks for, each set over 2^20 arguments or more. Every argument
// is made with correctly rounded operations only, so it is the same double on
// both builds.
struct ArgumentSet {
    const char* name;
    double (*function)(double);
    std::vector<double> arguments;
};

inline std::vector<ArgumentSet> FieldArguments()
{
    constexpr int32_t kCount = 1 << 20;
    std::vector<ArgumentSet> sets;
    Draws draws;

    // Sine: r / kWaveLength for the distance of a pixel from a charge, on
    // pictures up to the largest side (r up to its diagonal, about 1160 after
    // the division), and evenly over 0 to 1200.
    ArgumentSet wave{"Sine of r / 20", &Sine, {}};
    ArgumentSet sine{"Sine over [0, 1200]", &Sine, {}};
    for (int32_t i = 0; i < kCount; ++i) {
        const double dx = draws.Offset();
        const double dy = draws.Offset();
        wave.arguments.push_back(std::sqrt(dx * dx + dy * dy) / kWaveLength);
        sine.arguments.push_back((i + 0.5) * (1200.0 / kCount));
    }
    // Cosine: kPetalCount times the angle of a pixel, and 6 theta evenly over
    // theta in [-pi/2, pi/2], negative arguments included.
    ArgumentSet petals{"Cosine of 6 atan(dy / dx)", &Cosine, {}};
    ArgumentSet cosine{"Cosine over [-3 pi, 3 pi]", &Cosine, {}};
    for (int32_t i = 0; i < kCount; ++i) {
        const double dx = draws.Offset();
        const double dy = draws.Offset();
        petals.arguments.push_back(Arctangent(dy / dx) * kPetalCount);
        cosine.arguments.push_back(kPetalCount * (-kHalfPi + (2.0 * kHalfPi) * (i / (kCount - 1.0))));
    }
    // Arctangent: dy / dx of a pixel, and magnitudes from 2^-30 to 2^70 of both
    // signs, which cross every range of its reduction.
    ArgumentSet angle{"Arctangent of dy / dx", &Arctangent, {}};
    ArgumentSet spread{"Arctangent over 2^-30 to 2^70", &Arctangent, {}};
    for (int32_t i = 0; i < kCount; ++i) {
        const double dx = draws.Offset();
        const double dy = draws.Offset();
        angle.arguments.push_back(dy / dx);
        const double magnitude = std::ldexp(1.0 + draws.Below(1 << 20) / 1048576.0, draws.Below(101) - 30);
        spread.arguments.push_back(i % 2 ? -magnitude : magnitude);
    }
    sets.push_back(std::move(wave));
    sets.push_back(std::move(sine));
    sets.push_back(std::move(petals));
    sets.push_back(std::move(cosine));
    sets.push_back(std::move(angle));
    sets.push_back(std::move(spread));
    return sets;
}
