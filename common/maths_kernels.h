#pragma once
// The polynomials and the reduction steps of the field's maths, written once
// for a double (common/maths.cpp) and for two lanes of doubles
// (common/maths_lanes.cpp), so that both compute the same operations in the
// same order. Where an argument lies, and so which of these it takes, is the
// callers' business: the scalar functions branch, the two-lane ones take
// each lane's choice by a mask. The method is that of the classic freely
// distributable libm (Sun's fdlibm), written afresh; its minimax coefficients
// are the published ones, here as the exact hexadecimal values they round to.
#include <cstdint>

// Sine on [-pi/4, pi/4] of x, or of x + y, y a tail below half an ulp of x.
//   sin(x) = x + S1 x^3 + ... + S6 x^13, an odd minimax polynomial of degree 13
//   whose error is below 2^-58 relative on that interval. With the tail,
//   sin(x + y) ~ sin(x) + (1 - x^2/2) y, and the terms are added smallest first.
//   Below 2^-27 (kTinyHigh), sin(x) rounds to x.
constexpr double kS1 = -0x1.5555555555549p-3;  // ~ -1/3!
constexpr double kS2 = 0x1.111111110f8a6p-7;   // ~ 1/5!
constexpr double kS3 = -0x1.a01a019c161d5p-13; // ~ -1/7!
constexpr double kS4 = 0x1.71de357b1fe7dp-19;  // ~ 1/9!
constexpr double kS5 = -0x1.ae5e68a2b9cebp-26; // ~ -1/11!
constexpr double kS6 = 0x1.5d93a5acfd57cp-33;  // ~ 1/13!

template <typename Real>
inline Real SinePolynomial(Real x)
{
    const Real z = x * x;
    const Real v = z * x;
    const Real r = kS2 + z * (kS3 + z * (kS4 + z * (kS5 + z * kS6)));
    return x + v * (kS1 + z * r);
}

template <typename Real>
inline Real SinePolynomial(Real x, Real y)
{
    const Real z = x * x;
    const Real v = z * x;
    const Real r = kS2 + z * (kS3 + z * (kS4 + z * (kS5 + z * kS6)));
    return x - ((z * (0.5 * y - v * r) - y) - v * kS1);
}

// Cosine on [-pi/4, pi/4] of x + y.
//   cos(x) = 1 - x^2/2 + C1 x^4 + ... + C6 x^14, an even minimax polynomial of
//   degree 14, error below 2^-58 on that interval; the tail enters as -x y.
//   Where x^2/2 exceeds 0.045 the sum 1 - x^2/2 would lose a bit, so a part qx
//   of x^2/2 with few significant bits is taken from 1 first (exactly) and the
//   rest after: qx is x/4 cut to its high word, or 0.28125 above
//   0.78125; below 0.3 it is 0, and taking it away changes nothing.
//   Below 2^-27, cos(x) rounds to 1.
constexpr double kC1 = 0x1.555555555554cp-5;   // ~ 1/4!
constexpr double kC2 = -0x1.6c16c16c15177p-10; // ~ -1/6!
constexpr double kC3 = 0x1.a01a019cb1590p-16;  // ~ 1/8!
constexpr double kC4 = -0x1.27e4f809c52adp-22; // ~ -1/10!
constexpr double kC5 = 0x1.1ee9ebdb4b1c4p-29;  // ~ 1/12!
constexpr double kC6 = -0x1.8fae9be8838d4p-37; // ~ -1/14!
constexpr double kLargestQx = 0x1.2p-2;        // 0.28125
constexpr uint32_t kNoQxBelowHigh = 0x3FD33333;   // |x| < 0.3: qx is 0
constexpr uint32_t kLargestQxAboveHigh = 0x3FE90000;  // |x| > 0.78125: qx is kLargestQx
constexpr uint32_t kQuarterExponentHigh = 0x00200000;  // 2 in the exponent field: qx = x/4 cut

template <typename Real>
inline Real CosinePolynomial(Real x, Real y, Real qx)
{
    const Real z = x * x;
    const Real r = z * (kC1 + z * (kC2 + z * (kC3 + z * (kC4 + z * (kC5 + z * kC6)))));
    const Real hz = 0.5 * z - qx;
    const Real a = 1.0 - qx;
    return a - (hz - (z * r - x * y));
}

constexpr uint32_t kTinyHigh = 0x3E400000;       // |x| < 2^-27: sin(x) is x, cos(x) 1, atan(x) x
constexpr uint32_t kQuarterPiHigh = 0x3FE921FB;  // |x| <= pi/4 needs no reduction
constexpr uint32_t kInfinityHigh = 0x7FF00000;

// x = n pi/2 + (y0 + y1), |y0 + y1| <= pi/4, for |x| < 2^20 pi/2 (Cody and Waite).
//   n is x 2/pi rounded to nearest by adding and taking away 1.5 * 2^52, so
//   that n mod 4 is the low bits of the sum. pi/2 is split into parts of 33
//   significant bits (kPio2_1, _2, _3) and tails, so that n times a part is
//   exact. One part and its tail give 85 bits of pi/2; where x lies so close
//   to n pi/2 that more than kSecondPartCancel bits cancel, the second part
//   is taken too (118 bits), and past kThirdPartCancel bits the third (151
//   bits), which covers the closest any double of this range comes to a
//   multiple of pi/2.
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kRoundToInteger = 0x1.8p52;
constexpr double kPio2_1 = 0x1.921fb54400000p+0;    // first 33 bits of pi/2
constexpr double kPio2_1t = 0x1.0b4611a626331p-34;  // pi/2 - kPio2_1
constexpr double kPio2_2 = 0x1.0b4611a600000p-34;   // next 33 bits
constexpr double kPio2_2t = 0x1.3198a2e037073p-69;  // pi/2 - kPio2_1 - kPio2_2
constexpr double kPio2_3 = 0x1.3198a2e000000p-69;   // next 33 bits
constexpr double kPio2_3t = 0x1.b839a252049c1p-104; // the rest
constexpr int32_t kSecondPartCancel = 16;
constexpr int32_t kThirdPartCancel = 49;

// A reduction under way: the remainder r, the amount w still to take from it,
// and their difference y0.
template <typename Real>
struct Reduction {
    Real n;        // x 2/pi rounded
    Real rounded;  // n + kRoundToInteger, whose low bits are n's
    Real r;
    Real w;
    Real y0;
};

template <typename Real>
inline Reduction<Real> StartReduction(Real x)
{
    Reduction<Real> d;
    d.rounded = x * kTwoOverPi + kRoundToInteger;
    d.n = d.rounded - kRoundToInteger;
    d.r = x - d.n * kPio2_1;
    d.w = d.n * kPio2_1t;
    d.y0 = d.r - d.w;
    return d;
}

// Takes the next part of pi/2 (and its tail) too.
template <typename Real>
inline void ReduceFurther(Reduction<Real>& d, double part, double tail)
{
    const Real t = d.r;
    d.w = d.n * part;
    d.r = t - d.w;
    d.w = d.n * tail - ((t - d.r) - d.w);
    d.y0 = d.r - d.w;
}

template <typename Real>
inline Real ReductionTail(const Reduction<Real>& d)
{
    return (d.r - d.y0) - d.w;
}

// Arctangent.
//   |x| is reduced to |t| < 7/16 by atan(x) = atan(c) + atan((x - c)/(1 + x c))
//   for c = 1/2, 1, 3/2 and, above 39/16, atan(x) = pi/2 - atan(1/x); atan(c) is
//   kept in two parts (head, tail). On |t| < 7/16,
//   atan(t) = t - t (A0 t^2 + A1 t^4 + ... + A10 t^22), an odd minimax polynomial
//   of degree 23, error below 2^-56.9, its even and odd powers of t^2 summed apart.
//   Below 2^-27 atan(x) rounds to x; from 2^66, to pi/2.
constexpr double kAtanHead[] = {
    0x1.dac670561bb4fp-2,  // atan(1/2)
    0x1.921fb54442d18p-1,  // atan(1) = pi/4
    0x1.f730bd281f69bp-1,  // atan(3/2)
    0x1.921fb54442d18p+0,  // pi/2
};
constexpr double kAtanTail[] = {
    0x1.a2b7f222f65e2p-56,
    0x1.1a62633145c07p-55,
    0x1.007887af0cbbdp-56,
    0x1.1a62633145c07p-54,
};
constexpr double kA[] = {
    0x1.555555555550dp-2,   // ~ 1/3
    -0x1.999999998ebc4p-3,  // ~ -1/5
    0x1.24924920083ffp-3,   // ~ 1/7
    -0x1.c71c6fe231671p-4,  // ~ -1/9
    0x1.745cdc54c206ep-4,   // ~ 1/11
    -0x1.3b0f2af749a6dp-4,  // ~ -1/13
    0x1.10d66a0d03d51p-4,   // ~ 1/15
    -0x1.dde2d52defd9ap-5,  // ~ -1/17
    0x1.97b4b24760debp-5,   // ~ 1/19
    -0x1.2b4442c6a6c2fp-5,  // ~ -1/21
    0x1.0ad3ae322da11p-6,   // ~ 1/23
};
// Where each reduction starts, as the high word of |x|: 7/16, 11/16, 19/16,
// 39/16; from 2^66 the result is pi/2.
constexpr uint32_t kAtanPartHigh[] = {0x3FDC0000, 0x3FE60000, 0x3FF30000, 0x40038000};
constexpr uint32_t kAtanHalfPiHigh = 0x44100000;

// t for reduction part (0 to 3) of a = |x| >= 7/16.
template <typename Real>
inline Real ArctangentReducedArgument(int32_t part, Real a)
{
    switch (part) {
    case 0: return (2.0 * a - 1.0) / (2.0 + a);
    case 1: return (a - 1.0) / (a + 1.0);
    case 2: return (a - 1.5) / (1.0 + 1.5 * a);
    default: return -1.0 / a;
    }
}

// t (A0 t^2 + ... + A10 t^22)'s sum without the factor t.
template <typename Real>
inline Real ArctangentSum(Real t)
{
    const Real z = t * t;
    const Real w = z * z;
    const Real s1 = z * (kA[0] + w * (kA[2] + w * (kA[4] + w * (kA[6] + w * (kA[8] + w * kA[10])))));
    const Real s2 = w * (kA[1] + w * (kA[3] + w * (kA[5] + w * (kA[7] + w * kA[9]))));
    return s1 + s2;
}

// atan(t) for |t| < 7/16, and atan(c) + atan(t) from c's parts.
template <typename Real>
inline Real ArctangentOfReduced(Real t, Real sum)
{
    return t - t * sum;
}

template <typename Real, typename Part>
inline Real ArctangentOfReduced(Real t, Real sum, Part head, Part tail)
{
    return head - ((t * sum - tail) - t);
}
