#pragma once
// The field's sine, cosine and one-argument arctangent, of our own so that every
// build gives the same bits: the host's, FENWARTH.SCR on any Windows's x87 unit,
// and fenwarth-render. Only IEEE double additions, multiplications and
// divisions, in a fixed order (the build forbids contraction and fast-math), so
// the results depend on no library and no processor. On the x87 unit they hold
// only at 53-bit precision (UseDoublePrecision): each operation then rounds as
// an IEEE double one does, except that a result in the denormal range is rounded
// twice (the unit's exponent range is wider), and no operation here comes near
// that range: below 2^-27 each function returns before computing anything. The
// square root needs nothing of ours: it is correctly rounded everywhere.
//
// Error below 1 ulp (tests/unit/maths_test.cpp checks at most 1 ulp against
// long double) over the whole range the field uses: Sine and Cosine for
// |x| < 2^20 * pi/2, Arctangent for every double. Beyond 2^20 * pi/2 the
// reduction is no longer exact and the error grows with |x|; the field's largest
// argument is the diagonal of a 16384 x 16384 picture over kWaveLength, about 1160.

#include "common/lanes.h"

// NaN for NaN and the infinities.
double Sine(double x);
double Cosine(double x);
// In [-pi/2, pi/2]: +-pi/2 (rounded) for the infinities, NaN for NaN, -0 for -0.
double Arctangent(double x);

#if FENWARTH_HAS_LANES
// The same on two lanes: each lane's bits are the scalar function's.
F64x2 Sine(F64x2 x);
F64x2 Cosine(F64x2 x);
F64x2 Arctangent(F64x2 x);
#endif
