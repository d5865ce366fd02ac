#include "field/charge.h"

#include <cassert>
#include <cmath>

#include "common/maths.h"
#include "common/thread_random.h"

ChargeSet DrawChargeSet(const Rect& area)
{
    ChargeSet set{};
    // No pixel to place a charge on: the caller's fault, refused rather than
    // divided by.
    assert(RectWidth(area) > 0 && RectHeight(area) > 0 && "DrawChargeSet needs a non-empty area");
    if (RectWidth(area) <= 0 || RectHeight(area) <= 0) {
        return set;
    }
    const uint32_t w = static_cast<uint32_t>(RectWidth(area));
    const uint32_t h = static_cast<uint32_t>(RectHeight(area));
    set.count = static_cast<int32_t>(RandomBelow(kMaxCharges)) + 1;
    for (int32_t i = 0; i < set.count; ++i) {
        Charge& c = set.charges[i];
        c.x = static_cast<int32_t>(RandomBelow(w)) + area.left;
        c.y = static_cast<int32_t>(RandomBelow(h)) + area.top;
        c.strength = (static_cast<int32_t>(RandomBelow(kStrengthSteps)) - 50) / 50.0;
        if (c.strength == 0.0) {
            c.strength = 1.0;
        }
        c.kind = static_cast<ChargeKind>(RandomBelow(kChargeKinds));
    }
    return set;
}

int32_t WindingTurns(double strength) { return static_cast<int32_t>(strength * 10.0); }

namespace {

// One-argument arctangent on purpose: the angle folds to (-pi/2, pi/2), which is
// what gives the pictures their mirrored halves. The trigonometry is our own
// (common/maths.h), so that every build computes the same potentials.
inline double Angle(double dx, double dy) { return Arctangent(dy / dx); }

inline double WindingTerm(const Charge& c, double dx, double dy)
{
    return (WindingTurns(c.strength) * Angle(dx, dy)) / kWindingDivisor;
}

inline double WaveTerm(const Charge& c, double dx, double dy)
{
    return Sine(std::sqrt(dx * dx + dy * dy) / kWaveLength) * c.strength;
}

inline double RampTerm(const Charge& c, double dx, double dy)
{
    return (c.strength * std::sqrt(dx * dx + dy * dy)) / kRampLength;
}

}  // namespace

double EvaluatePotential(const ChargeSet& set, int32_t px, int32_t py)
{
    double p = 0.0;
    for (int32_t i = 0; i < set.count; ++i) {
        const Charge& c = set.charges[i];
        const double dx = static_cast<double>(px - c.x);
        const double dy = static_cast<double>(py - c.y);
        switch (c.kind) {
        case ChargeKind::InverseSquare: {
            const double r2 = dx * dx + dy * dy;
            if (r2 != 0.0) {
                p += (c.strength * kInverseSquareScale) / r2;
            }
            break;
        }
        case ChargeKind::RadialWave:
            p += WaveTerm(c, dx, dy);
            break;
        case ChargeKind::Winding:
            p += WindingTerm(c, dx, dy);
            break;
        case ChargeKind::RadialRamp:
            p += RampTerm(c, dx, dy);
            break;
        case ChargeKind::WaveWinding:
            p += WaveTerm(c, dx, dy);
            p += WindingTerm(c, dx, dy);
            break;
        case ChargeKind::RampWinding:
            p += RampTerm(c, dx, dy);
            p += WindingTerm(c, dx, dy);
            break;
        case ChargeKind::Petals:
            p += Cosine(Angle(dx, dy) * kPetalCount) * c.strength;
            break;
        }
    }
    return p;
}
