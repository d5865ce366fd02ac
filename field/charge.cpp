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

// The potential is written once, for one pixel in a double and for two in the
// lanes of an F64x2 (common/lanes.h), so that both take the same operations
// in the same order; these are where the two differ.
inline double Offset(int32_t pixel, int32_t charge) { return static_cast<double>(pixel - charge); }
inline double SquareRoot(double x) { return std::sqrt(x); }
inline void AddInverseSquare(double& p, double scaled, double r2)
{
    if (r2 != 0.0) {
        p += scaled / r2;
    }
}

#if FENWARTH_HAS_LANES
using ::SquareRoot;  // common/lanes.h's, which the double one here would hide
// Whole numbers far below 2^53 subtract exactly: the scalar's offset, 0 as +0.
inline F64x2 Offset(F64x2 pixels, int32_t charge) { return pixels - static_cast<double>(charge); }
inline void AddInverseSquare(F64x2& p, double scaled, F64x2 r2) { p = Select(r2 != 0.0, p + scaled / r2, p); }
#endif

// One-argument arctangent on purpose: the angle folds to (-pi/2, pi/2), which is
// what gives the pictures their mirrored halves. The trigonometry is our own
// (common/maths.h), so that every build computes the same potentials.
template <typename Real>
inline Real Angle(Real dx, Real dy)
{
    return Arctangent(dy / dx);
}

template <typename Real>
inline Real WindingTerm(const Charge& c, Real dx, Real dy)
{
    return (static_cast<double>(WindingTurns(c.strength)) * Angle(dx, dy)) / kWindingDivisor;
}

template <typename Real>
inline Real WaveTerm(const Charge& c, Real dx, Real dy)
{
    return Sine(SquareRoot(dx * dx + dy * dy) / kWaveLength) * c.strength;
}

template <typename Real>
inline Real RampTerm(const Charge& c, Real dx, Real dy)
{
    return (c.strength * SquareRoot(dx * dx + dy * dy)) / kRampLength;
}

template <typename Real, typename Pixel>
Real Potential(const ChargeSet& set, Pixel px, Pixel py)
{
    Real p{};
    for (int32_t i = 0; i < set.count; ++i) {
        const Charge& c = set.charges[i];
        const Real dx = Offset(px, c.x);
        const Real dy = Offset(py, c.y);
        switch (c.kind) {
        case ChargeKind::InverseSquare:
            AddInverseSquare(p, c.strength * kInverseSquareScale, dx * dx + dy * dy);
            break;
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

}  // namespace

double EvaluatePotential(const ChargeSet& set, int32_t px, int32_t py) { return Potential<double>(set, px, py); }

#if FENWARTH_HAS_LANES
F64x2 EvaluatePotentials(const ChargeSet& set, F64x2 px, F64x2 py)
{
    return Potential<F64x2>(set, px, py);
}
#endif
