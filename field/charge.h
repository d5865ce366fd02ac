#pragma once
// The charge field: the random choice of a picture's charges and the potential
// they make at one pixel. Pure computation; it never touches a device context.
#include <cstdint>

#include "common/geometry.h"
#include "common/lanes.h"

constexpr int32_t kMaxCharges = 5;
constexpr int32_t kChargeKinds = 7;
constexpr int32_t kStrengthSteps = 101;  // -1.00 to 1.00 in steps of 1/50
constexpr double kInverseSquareScale = 1000.0;
constexpr double kWaveLength = 20.0;     // pixels per radian of RadialWave
constexpr double kRampLength = 500.0;    // pixels per unit of RadialRamp
constexpr double kWindingDivisor = 3.14159265;  // deliberately not full-precision pi
constexpr double kPetalCount = 6.0;

enum class ChargeKind : int32_t {
    InverseSquare = 0,
    RadialWave = 1,
    Winding = 2,
    RadialRamp = 3,
    WaveWinding = 4,
    RampWinding = 5,
    Petals = 6,
};

struct Charge {
    int32_t x;
    int32_t y;
    double strength;  // a multiple of 1/50 in [-1, 1], never 0
    ChargeKind kind;
};

struct ChargeSet {
    Charge charges[kMaxCharges];
    int32_t count;  // 1 to kMaxCharges; 0 only for an empty area
};

// Draws 1 + 4 * count values from the calling thread's generator.
// The area must be at least one pixel wide and high: an empty one fails an
// assertion in a checked build, and otherwise gives an empty set, drawing nothing.
ChargeSet DrawChargeSet(const Rect& area);

// NaN at the own pixel of a charge whose kind uses the angle.
double EvaluatePotential(const ChargeSet& set, int32_t px, int32_t py);

#if FENWARTH_HAS_LANES
// The potential at two pixels at once, (px[i], py[i]) in lane i (whole
// numbers), each lane's bits EvaluatePotential's.
F64x2 EvaluatePotentials(const ChargeSet& set, F64x2 px, F64x2 py);
#endif

// Winding's n: strength * 10 rounded to double, then truncated toward zero.
int32_t WindingTurns(double strength);
