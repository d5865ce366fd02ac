// The field's own sine, cosine and arctangent: the same bits on every build
// (a hash of their results over the arguments the field uses, the same constant
// for the host and the i686 build under Wine), at most 1 ulp from the true value
// (against long double, on the host), and the special values.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "common/float_precision.h"
#include "common/maths.h"
#include "field/charge.h"

namespace {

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

std::vector<ArgumentSet> FieldArguments()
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

// FNV-1a over the results' bits.
uint64_t HashOfResults(const ArgumentSet& set)
{
    uint64_t hash = 0xcbf29ce484222325u;
    for (double x : set.arguments) {
        uint64_t bits = std::bit_cast<uint64_t>(set.function(x));
        for (int byte = 0; byte < 8; ++byte, bits >>= 8) {
            hash = (hash ^ (bits & 0xFF)) * 0x100000001b3u;
        }
    }
    return hash;
}

std::string Hex(uint64_t v)
{
    char text[19];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
    return text;
}

TEST(FieldMaths, GivesTheSameBitsOnEveryBuild)
{
    // The host's results, hashed; the i686 build's core_tests, run under Wine,
    // must come to the same. A deliberate change to the maths changes these.
    const uint64_t expected[] = {
        0x6172437047200272u,
        0x18dc60f1c3c635a4u,
        0xec6b392c0182e2f9u,
        0x3186483f674881b8u,
        0x4512c0e0257a55c8u,
        0x35fcbe9de714655eu,
    };
    ASSERT_TRUE(UsesDoublePrecision());
    const std::vector<ArgumentSet> sets = FieldArguments();
    ASSERT_EQ(sets.size(), std::size(expected));
    for (size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(Hex(HashOfResults(sets[i])), Hex(expected[i]))
            << sets[i].name << ", " << sets[i].arguments.size() << " arguments";
    }
}

TEST(FieldMaths, SpecialValues)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* call;
        double got;
        double want;  // NaN: any NaN
    } cases[] = {
        {"Sine(+0)", Sine(0.0), 0.0},
        {"Sine(-0)", Sine(-0.0), -0.0},
        {"Sine(+inf)", Sine(kInf), kNaN},
        {"Sine(-inf)", Sine(-kInf), kNaN},
        {"Sine(NaN)", Sine(kNaN), kNaN},
        {"Sine(2^-30)", Sine(0x1p-30), 0x1p-30},
        {"Cosine(+0)", Cosine(0.0), 1.0},
        {"Cosine(-0)", Cosine(-0.0), 1.0},
        {"Cosine(+inf)", Cosine(kInf), kNaN},
        {"Cosine(NaN)", Cosine(kNaN), kNaN},
        {"Arctangent(+0)", Arctangent(0.0), 0.0},
        {"Arctangent(-0)", Arctangent(-0.0), -0.0},
        {"Arctangent(+inf)", Arctangent(kInf), kHalfPi},
        {"Arctangent(-inf)", Arctangent(-kInf), -kHalfPi},
        {"Arctangent(NaN)", Arctangent(kNaN), kNaN},
        {"Arctangent(2^-30)", Arctangent(0x1p-30), 0x1p-30},
        {"Arctangent(2^70)", Arctangent(0x1p70), kHalfPi},
        {"Arctangent(1)", Arctangent(1.0), 0x1.921fb54442d18p-1},
        {"Arctangent(-1)", Arctangent(-1.0), -0x1.921fb54442d18p-1},
    };
    for (const auto& c : cases) {
        if (std::isnan(c.want)) {
            EXPECT_TRUE(std::isnan(c.got)) << c.call << ": got " << c.got << ", expected NaN";
        } else {
            EXPECT_EQ(std::bit_cast<uint64_t>(c.got), std::bit_cast<uint64_t>(c.want))
                << c.call << ": got " << std::hexfloat << c.got << ", expected " << c.want;
        }
    }
}

#if LDBL_MANT_DIG >= 64 && !defined(_WIN32)
// The host's long double functions, 11 bits more precise than double, stand for
// the true value; the i686 build gives the same bits (above), so what holds here
// holds there. MinGW's long double sine reduces with the x87 unit's 66-bit pi,
// too coarse to be a reference.
long double Reference(double (*function)(double), double x)
{
    if (function == &Sine) return sinl(x);
    if (function == &Cosine) return cosl(x);
    return atanl(x);
}

// |got - true| in units of the last place of the true value rounded to double.
double UlpError(double got, long double reference)
{
    const double rounded = static_cast<double>(reference);
    if (rounded == 0.0) return got == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
    const long double ulp = std::ldexp(1.0L, std::ilogb(rounded) - (DBL_MANT_DIG - 1));
    return static_cast<double>(fabsl(static_cast<long double>(got) - reference) / ulp);
}

TEST(FieldMaths, IsWithinOneUlpOfTheTrueValue)
{
    constexpr double kBoundUlp = 1.0;
    for (const ArgumentSet& set : FieldArguments()) {
        double worst = 0.0;
        double worstAt = 0.0;
        int64_t incorrectlyRounded = 0;
        for (double x : set.arguments) {
            const long double reference = Reference(set.function, x);
            const double got = set.function(x);
            const double error = UlpError(got, reference);
            if (error > worst) {
                worst = error;
                worstAt = x;
            }
            incorrectlyRounded += got != static_cast<double>(reference);
        }
        EXPECT_LE(worst, kBoundUlp) << set.name << ": worst at " << std::hexfloat << worstAt;
        std::printf("%-32s worst %.3f ulp, %lld of %zu not correctly rounded\n", set.name, worst,
                    static_cast<long long>(incorrectlyRounded), set.arguments.size());
    }
}
#endif

}  // namespace
