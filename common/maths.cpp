// The field's maths on one double: each argument's range chosen by a branch,
// then the steps of common/maths_kernels.h.
#include "common/maths.h"

#include <cstdint>

#include "common/maths_kernels.h"

namespace {

// The upper 32 bits of a double: sign, exponent and the top 20 bits of the
// significand, enough to classify an argument with integer compares. The bits
// come through the builtin that std::bit_cast wraps, since the web build's
// libc++ has no std::bit_cast.
inline uint32_t HighWord(double x) { return static_cast<uint32_t>(__builtin_bit_cast(uint64_t, x) >> 32); }
inline uint32_t LowWord(double x) { return static_cast<uint32_t>(__builtin_bit_cast(uint64_t, x)); }
inline int32_t Exponent(double x) { return static_cast<int32_t>((HighWord(x) >> 20) & 0x7FF); }
constexpr uint32_t kMagnitude = 0x7FFFFFFF;

double SineKernel(double x)
{
    if ((HighWord(x) & kMagnitude) < kTinyHigh) return x;
    return SinePolynomial(x);
}

double SineKernel(double x, double y)
{
    if ((HighWord(x) & kMagnitude) < kTinyHigh) return x;
    return SinePolynomial(x, y);
}

double CosineKernel(double x, double y)
{
    const uint32_t ix = HighWord(x) & kMagnitude;
    if (ix < kTinyHigh) return 1.0;
    const double qx = ix < kNoQxBelowHigh        ? 0.0
                      : ix > kLargestQxAboveHigh ? kLargestQx
                                                 : __builtin_bit_cast(double, uint64_t{ix - kQuarterExponentHigh} << 32);
    return CosinePolynomial(x, y, qx);
}

struct Reduced {
    uint32_t quadrant;  // n mod 4
    double y0;
    double y1;
};

Reduced ReduceByHalfPi(double x)
{
    Reduction<double> d = StartReduction(x);
    const int32_t e = Exponent(x);
    if (e - Exponent(d.y0) > kSecondPartCancel) {
        ReduceFurther(d, kPio2_2, kPio2_2t);
        if (e - Exponent(d.y0) > kThirdPartCancel) ReduceFurther(d, kPio2_3, kPio2_3t);
    }
    // n's low bits, two's complement.
    return Reduced{LowWord(d.rounded) & 3, d.y0, ReductionTail(d)};
}

}  // namespace

double Sine(double x)
{
    const uint32_t ix = HighWord(x) & kMagnitude;
    if (ix <= kQuarterPiHigh) return SineKernel(x);
    if (ix >= kInfinityHigh) return x - x;
    const Reduced r = ReduceByHalfPi(x);
    switch (r.quadrant) {
    case 0: return SineKernel(r.y0, r.y1);
    case 1: return CosineKernel(r.y0, r.y1);
    case 2: return -SineKernel(r.y0, r.y1);
    default: return -CosineKernel(r.y0, r.y1);
    }
}

double Cosine(double x)
{
    const uint32_t ix = HighWord(x) & kMagnitude;
    if (ix <= kQuarterPiHigh) return CosineKernel(x, 0.0);
    if (ix >= kInfinityHigh) return x - x;
    const Reduced r = ReduceByHalfPi(x);
    switch (r.quadrant) {
    case 0: return CosineKernel(r.y0, r.y1);
    case 1: return -SineKernel(r.y0, r.y1);
    case 2: return -CosineKernel(r.y0, r.y1);
    default: return SineKernel(r.y0, r.y1);
    }
}

double Arctangent(double x)
{
    const uint32_t hx = HighWord(x);
    const uint32_t ix = hx & kMagnitude;
    const bool negative = (hx >> 31) != 0;
    if (ix >= kAtanHalfPiHigh) {  // |x| >= 2^66, or not finite
        if (ix > kInfinityHigh || (ix == kInfinityHigh && LowWord(x) != 0)) return x + x;  // NaN
        const double halfPi = kAtanHead[3] + kAtanTail[3];
        return negative ? -halfPi : halfPi;
    }
    int part = -1;
    double t = x;
    if (ix >= kAtanPartHigh[0]) {
        const double a = negative ? -x : x;
        // Each branch its own part, so that each takes its formula alone.
        if (ix < kAtanPartHigh[1]) {
            part = 0;
            t = ArctangentReducedArgument(0, a);
        } else if (ix < kAtanPartHigh[2]) {
            part = 1;
            t = ArctangentReducedArgument(1, a);
        } else if (ix < kAtanPartHigh[3]) {
            part = 2;
            t = ArctangentReducedArgument(2, a);
        } else {
            part = 3;
            t = ArctangentReducedArgument(3, a);
        }
    } else if (ix < kTinyHigh) {
        return x;
    }
    const double sum = ArctangentSum(t);
    if (part < 0) return ArctangentOfReduced(t, sum);
    const double angle = ArctangentOfReduced(t, sum, kAtanHead[part], kAtanTail[part]);
    return negative ? -angle : angle;
}
