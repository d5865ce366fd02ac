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
#include "maths_arguments.h"

namespace {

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
    using Scalar = double (*)(double);
    if (function == Scalar{&Sine}) return sinl(x);
    if (function == Scalar{&Cosine}) return cosl(x);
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
