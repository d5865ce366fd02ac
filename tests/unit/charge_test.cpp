#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/float_precision.h"
#include "common/thread_random.h"
#include "field/charge.h"
#include "field/picture_loop.h"
#include "random_support.h"

namespace {

ChargeSet OneCharge(ChargeKind kind, double strength, int32_t x = 0, int32_t y = 0)
{
    ChargeSet set{};
    set.count = 1;
    set.charges[0] = Charge{x, y, strength, kind};
    return set;
}

// Keeps the compiler from folding the product at compile time, where it is
// always exact: the point is what this thread's arithmetic does.
double Opaque(double v)
{
    volatile double copy = v;
    return copy;
}

}  // namespace

TEST(Winding, TurnsAreTenTimesTheStrengthRoundedToDoubleThenTruncated)
{
    const struct {
        double strength;
        int32_t turns;
    } cases[] = {
        {0.7, 7}, {-0.7, -7}, {0.6, 6}, {-0.6, -6}, {0.3, 3}, {-0.3, -3},
        {0.98, 9}, {-0.98, -9}, {0.08, 0}, {-0.08, 0}, {1.0, 10}, {-1.0, -10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindingTurns(Opaque(c.strength)), c.turns) << "strength " << c.strength;
    }
    // The term vanishes when n is 0.
    EXPECT_EQ(EvaluatePotential(OneCharge(ChargeKind::Winding, 0.08), 10, 3), 0.0);
}

TEST(EvaluatePotential, WorkedValuesAndTheirPaletteLevels)
{
    const struct {
        ChargeKind kind;
        double strength;
        int32_t px, py;
        double potential;
        uint32_t level;
    } cases[] = {
        {ChargeKind::RadialWave, 1.0, 3, 4, std::sin(0.25), 15},
        {ChargeKind::RadialRamp, -0.5, 30, 40, -0.05, 61},
        {ChargeKind::InverseSquare, 0.5, 3, 4, 20.0, 0},
        {ChargeKind::Winding, 0.5, 10, 10, 5 * (std::numbers::pi / 4) / 3.14159265, 16},
    };
    for (const auto& c : cases) {
        const double p = EvaluatePotential(OneCharge(c.kind, Opaque(c.strength)), c.px, c.py);
        EXPECT_NEAR(p, c.potential, 1e-12) << "kind " << static_cast<int>(c.kind);
        // Ramp 0: entry 20 + 3L.
        EXPECT_EQ((PaletteColour(p, 0) & 0xFFFF) - 20, 3 * c.level) << "kind " << static_cast<int>(c.kind);
    }
    EXPECT_NEAR(EvaluatePotential(OneCharge(ChargeKind::Winding, 0.5), 10, 10), 1.2500000014, 1e-10);
}

TEST(EvaluatePotential, SingularPoints)
{
    // InverseSquare adds nothing at its own pixel and 1000 x strength one pixel away.
    EXPECT_EQ(EvaluatePotential(OneCharge(ChargeKind::InverseSquare, 0.5, 7, 9), 7, 9), 0.0);
    EXPECT_EQ(EvaluatePotential(OneCharge(ChargeKind::InverseSquare, -0.5, 7, 9), 8, 9), -500.0);
    EXPECT_EQ(EvaluatePotential(OneCharge(ChargeKind::InverseSquare, 0.5, 7, 9), 7, 8), 500.0);

    // The kinds that use the angle are NaN at their own pixel.
    for (ChargeKind kind : {ChargeKind::Winding, ChargeKind::WaveWinding, ChargeKind::RampWinding, ChargeKind::Petals}) {
        EXPECT_TRUE(std::isnan(EvaluatePotential(OneCharge(kind, 0.5, 4, 4), 4, 4))) << static_cast<int>(kind);
    }
    // The others are finite there.
    for (ChargeKind kind : {ChargeKind::RadialWave, ChargeKind::RadialRamp}) {
        EXPECT_EQ(EvaluatePotential(OneCharge(kind, 0.5, 4, 4), 4, 4), 0.0) << static_cast<int>(kind);
    }

    // On the vertical line the one-argument arctangent gives +-pi/2: Petals is
    // cos(+-3 pi) = -1, Winding is +-n/2 (scaled by the divisor).
    EXPECT_NEAR(EvaluatePotential(OneCharge(ChargeKind::Petals, 0.5), 0, 5), -0.5, 1e-12);
    EXPECT_NEAR(EvaluatePotential(OneCharge(ChargeKind::Petals, 0.5), 0, -5), -0.5, 1e-12);
    EXPECT_NEAR(EvaluatePotential(OneCharge(ChargeKind::Winding, 0.5), 0, 5), 5 * (std::numbers::pi / 2) / 3.14159265, 1e-12);
    EXPECT_NEAR(EvaluatePotential(OneCharge(ChargeKind::Winding, 0.5), 0, -5), -5 * (std::numbers::pi / 2) / 3.14159265, 1e-12);
    // On the horizontal line Petals is +strength on both sides.
    EXPECT_EQ(EvaluatePotential(OneCharge(ChargeKind::Petals, 0.5), 6, 0), 0.5);
    EXPECT_EQ(EvaluatePotential(OneCharge(ChargeKind::Petals, 0.5), -6, 0), 0.5);
}

TEST(EvaluatePotential, MixedKindsAndCoincidentChargesAdd)
{
    const double wave = EvaluatePotential(OneCharge(ChargeKind::RadialWave, 0.4, 1, 2), 13, 7);
    const double ramp = EvaluatePotential(OneCharge(ChargeKind::RadialRamp, 0.4, 1, 2), 13, 7);
    const double winding = EvaluatePotential(OneCharge(ChargeKind::Winding, 0.4, 1, 2), 13, 7);
    EXPECT_EQ(EvaluatePotential(OneCharge(ChargeKind::WaveWinding, 0.4, 1, 2), 13, 7), wave + winding);
    EXPECT_EQ(EvaluatePotential(OneCharge(ChargeKind::RampWinding, 0.4, 1, 2), 13, 7), ramp + winding);

    ChargeSet twice = OneCharge(ChargeKind::RadialWave, 0.4, 1, 2);
    twice.charges[1] = twice.charges[0];
    twice.count = 2;
    EXPECT_EQ(EvaluatePotential(twice, 13, 7), wave + wave);
}

TEST(DrawChargeSet, DrawsOnePlusFourPerChargeInTheDocumentedOrder)
{
    const Rect area{-3, 10, 97, 60};  // 100 x 50, not at the origin
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu, 777u, 31337u}) {
        ThreadRandom::seed(seed);
        const ChargeSet set = DrawChargeSet(area);
        EXPECT_EQ(DrawsBetween(seed, ThreadRandom::state()), 1 + 4 * set.count) << "seed " << seed;

        uint32_t model = seed;
        auto draw = [&](uint32_t n) { model = ModelStep(model); return ModelValue(model) % n; };
        ASSERT_EQ(set.count, static_cast<int32_t>(draw(5)) + 1);
        for (int32_t i = 0; i < set.count; ++i) {
            const Charge& c = set.charges[i];
            EXPECT_EQ(c.x, static_cast<int32_t>(draw(100)) - 3);
            EXPECT_EQ(c.y, static_cast<int32_t>(draw(50)) + 10);
            const int32_t s = static_cast<int32_t>(draw(101));
            EXPECT_EQ(c.strength, s == 50 ? 1.0 : (s - 50) / 50.0);
            EXPECT_EQ(static_cast<int32_t>(c.kind), static_cast<int32_t>(draw(7)));
        }
    }
}

// An empty area has no pixel for a charge: refused, never divided by.
TEST(DrawChargeSet, RefusesAnEmptyArea)
{
    for (const Rect& area : {Rect{0, 0, 0, 0}, Rect{5, 5, 5, 40}, Rect{5, 5, 40, 5}, Rect{10, 10, 4, 20}}) {
#ifdef NDEBUG
        ThreadRandom::seed(99);
        EXPECT_EQ(DrawChargeSet(area).count, 0) << RectWidth(area) << " x " << RectHeight(area);
        EXPECT_EQ(ThreadRandom::state(), 99u) << "values drawn for an empty area";
#elif GTEST_HAS_DEATH_TEST
        EXPECT_DEATH(DrawChargeSet(area), "non-empty area") << RectWidth(area) << " x " << RectHeight(area);
#endif
    }
}

TEST(DrawChargeSet, StrengthDrawsAtTheEndsAndTheMiddle)
{
    // Find seeds whose first charge's strength draw is 0, 50 and 100.
    const struct {
        uint32_t draw;
        double strength;
    } cases[] = {{0, -1.0}, {50, 1.0}, {100, 1.0}, {51, 0.02}, {49, -0.02}};
    for (const auto& c : cases) {
        uint32_t seed = 0;
        for (;; ++seed) {
            uint32_t s = seed;
            for (int i = 0; i < 3; ++i) s = ModelStep(s);  // count, x, y
            if (ModelValue(ModelStep(s)) % 101 == c.draw) break;
        }
        ThreadRandom::seed(seed);
        EXPECT_EQ(DrawChargeSet(Rect{0, 0, 10, 10}).charges[0].strength, c.strength) << "draw " << c.draw;
    }
}

#if defined(__i386__) && !defined(__SSE2_MATH__)
namespace {
void UseExtendedPrecision()
{
    unsigned short control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control)::"memory");
    control = static_cast<unsigned short>(control | 0x0300);
    __asm__ volatile("fldcw %0" ::"m"(control) : "memory");
}
}  // namespace

// The x87 trap is real on this build, and the precision setting is what removes it.
TEST(FloatPrecision, ExtendedPrecisionWouldTruncateBeforeRounding)
{
    UseExtendedPrecision();
    const int32_t extended = WindingTurns(Opaque(0.7));
    const bool wasDouble = UsesDoublePrecision();
    UseDoublePrecision();
    EXPECT_FALSE(wasDouble);
    EXPECT_EQ(extended, 6);
    EXPECT_EQ(WindingTurns(Opaque(0.7)), 7);
    EXPECT_TRUE(UsesDoublePrecision());
}
#endif
