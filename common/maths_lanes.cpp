// The field's maths on two lanes at once: every lane takes the steps of
// common/maths_kernels.h that the scalar function would take for it. Each step
// is computed for both lanes and each lane keeps the result of its own choice,
// so a lane's bits are the scalar's; a step that neither lane needs is left
// out. The scalar's compares of high words become compares of magnitudes
// with the least double of that high word, which agree for every double
// (NaN fails both).
#include "common/maths.h"

#if FENWARTH_HAS_LANES

#include "common/maths_kernels.h"

namespace {

// The least double whose high word is the given one.
constexpr double FromHigh(uint32_t high) { return __builtin_bit_cast(double, uint64_t{high} << 32); }
constexpr double kTiny = FromHigh(kTinyHigh);
constexpr double kNoQxBelow = FromHigh(kNoQxBelowHigh);
constexpr double kLargestQxFrom = FromHigh(kLargestQxAboveHigh + 1);
constexpr double kBeyondQuarterPi = FromHigh(kQuarterPiHigh + 1);
constexpr double kInfinity = FromHigh(kInfinityHigh);
constexpr double kAtanHalfPiFrom = FromHigh(kAtanHalfPiHigh);
constexpr double kAtanPartFrom[] = {FromHigh(kAtanPartHigh[0]), FromHigh(kAtanPartHigh[1]),
                                    FromHigh(kAtanPartHigh[2]), FromHigh(kAtanPartHigh[3])};
constexpr int64_t kHighWordBits = static_cast<int64_t>(0xFFFFFFFF00000000u);
constexpr int64_t kExponentBits = 0x7FF0000000000000;
// The reduction takes another part of pi/2 where |y0| falls below x's power
// of two over these.
constexpr double kSecondPartScale = 1.0 / static_cast<double>(int64_t{1} << kSecondPartCancel);
constexpr double kThirdPartScale = 1.0 / static_cast<double>(int64_t{1} << kThirdPartCancel);

// The kernels, the scalar's tiny case taken by mask. The steps of the common
// path are forced inline: GCC keeps them out of line, and spills both lanes
// around each call.
F64x2 SineKernel(F64x2 x) { return Select(Abs(x) < kTiny, x, SinePolynomial(x)); }

F64x2 SineKernel(F64x2 x, F64x2 y) { return Select(Abs(x) < kTiny, x, SinePolynomial(x, y)); }

// The cosine of x + y for x not tiny, each lane's qx by mask.
[[gnu::always_inline]] inline F64x2 CosineOfReduced(F64x2 x, F64x2 y)
{
    const F64x2 a = Abs(x);
    // x/4 cut to its high word: the high word less 2 in the exponent field.
    const F64x2 cut = FromBits((BitsOf(a) & kHighWordBits) - (int64_t{kQuarterExponentHigh} << 32));
    const F64x2 qx =
        Select(a < kNoQxBelow, F64x2{0.0, 0.0}, Select(a >= kLargestQxFrom, F64x2{kLargestQx, kLargestQx}, cut));
    return CosinePolynomial(x, y, qx);
}

F64x2 CosineKernel(F64x2 x, F64x2 y) { return Select(Abs(x) < kTiny, F64x2{1.0, 1.0}, CosineOfReduced(x, y)); }

struct Reduced {
    Mask64x2 odd;   // n mod 4 is 1 or 3
    Mask64x2 high;  // n mod 4 is 2 or 3
    F64x2 y0;
    F64x2 y1;
    bool further;   // some lane took a second part of pi/2
};

// A lane's bit of n mod 4 as a mask.
Mask64x2 QuadrantBit(const Reduction<F64x2>& d, int32_t bit) { return -((BitsOf(d.rounded) >> bit) & 1); }

// Where a part of pi/2 is taken in one lane only, the other keeps what it had.
void ReduceFurtherWhere(Mask64x2 where, Reduction<F64x2>& d, double part, double tail)
{
    Reduction<F64x2> further = d;
    ReduceFurther(further, part, tail);
    d.r = Select(where, further.r, d.r);
    d.w = Select(where, further.w, d.w);
    d.y0 = Select(where, further.y0, d.y0);
}

// The scalar's e - Exponent(y0) > bits: |y0| below x's power of two over 2^bits.
Mask64x2 Cancelled(F64x2 power, const Reduction<F64x2>& d, double scale) { return Abs(d.y0) < power * scale; }

[[gnu::always_inline]] inline Reduced ReduceByHalfPi(F64x2 x)
{
    Reduction<F64x2> d = StartReduction(x);
    const F64x2 power = FromBits(BitsOf(x) & kExponentBits);
    const Mask64x2 second = Cancelled(power, d, kSecondPartScale);
    const bool further = AnyLane(second);
    if (further) {
        ReduceFurtherWhere(second, d, kPio2_2, kPio2_2t);
        const Mask64x2 third = second & Cancelled(power, d, kThirdPartScale);
        if (AnyLane(third)) ReduceFurtherWhere(third, d, kPio2_3, kPio2_3t);
    }
    return Reduced{QuadrantBit(d, 0), QuadrantBit(d, 1), d.y0, ReductionTail(d), further};
}

// The kernel a quadrant takes in the lanes where odd is set, the other in the
// rest; each only where some lane takes it.
template <typename Odd, typename Even>
F64x2 KernelByQuadrant(Mask64x2 odd, Odd&& oddKernel, Even&& evenKernel)
{
    if (!AnyLane(odd)) return evenKernel();
    if (AllLanes(odd)) return oddKernel();
    return Select(odd, oddKernel(), evenKernel());
}

// sin or cos of the reduced argument in quadrants 1 and 3, the other in 0 and
// 2: Sine's odd kernel is the cosine. Where both lanes lie beyond pi/4, are
// finite and took one part of pi/2 only, y0 keeps at least |x| / 2^17 and is
// not tiny, so the kernels go without that case: the field's common one.
template <bool kSine>
[[gnu::always_inline]] inline F64x2 KernelOfReduced(Mask64x2 odd, F64x2 y0, F64x2 y1, bool tinyPossible)
{
    if (!tinyPossible) {
        return KernelByQuadrant(
            odd, [&] { return kSine ? CosineOfReduced(y0, y1) : SinePolynomial(y0, y1); },
            [&] { return kSine ? SinePolynomial(y0, y1) : CosineOfReduced(y0, y1); });
    }
    return KernelByQuadrant(
        odd, [&] { return kSine ? CosineKernel(y0, y1) : SineKernel(y0, y1); },
        [&] { return kSine ? SineKernel(y0, y1) : CosineKernel(y0, y1); });
}

}  // namespace

F64x2 Sine(F64x2 x)
{
    const F64x2 a = Abs(x);
    const Mask64x2 small = a < kBeyondQuarterPi;
    if (AllLanes(small)) return SineKernel(x);
    const Mask64x2 ordinary = (a < kInfinity) & ~small;
    const Reduced r = ReduceByHalfPi(x);
    // Quadrants 2 and 3 take the negative.
    if (AllLanes(ordinary)) return NegatedWhere(r.high, KernelOfReduced<true>(r.odd, r.y0, r.y1, r.further));
    const F64x2 reduced = NegatedWhere(r.high, KernelOfReduced<true>(r.odd, r.y0, r.y1, true));
    const F64x2 finite = AnyLane(small) ? Select(small, SineKernel(x), reduced) : reduced;
    return Select(a < kInfinity, finite, x - x);
}

F64x2 Cosine(F64x2 x)
{
    const F64x2 a = Abs(x);
    const Mask64x2 small = a < kBeyondQuarterPi;
    const F64x2 zero = {0.0, 0.0};
    if (AllLanes(small)) return CosineKernel(x, zero);
    const Mask64x2 ordinary = (a < kInfinity) & ~small;
    Reduced r = ReduceByHalfPi(x);
    // Quadrants 1 and 2 take the negative.
    if (AllLanes(ordinary)) return NegatedWhere(r.odd ^ r.high, KernelOfReduced<false>(r.odd, r.y0, r.y1, r.further));
    // A small argument is its own reduction, in quadrant 0.
    r.y0 = Select(small, x, r.y0);
    r.y1 = Select(small, zero, r.y1);
    r.odd &= ~small;
    r.high &= ~small;
    return Select(a < kInfinity, NegatedWhere(r.odd ^ r.high, KernelOfReduced<false>(r.odd, r.y0, r.y1, true)), x - x);
}

F64x2 Arctangent(F64x2 x)
{
    const F64x2 a = Abs(x);
    const Mask64x2 negative = x < 0.0;  // the sign bit wherever it is read: x is not 0 there
    // Each lane's reduction: 0 none, 1 to 4 part 0 to 3 (the thresholds rise).
    const Mask64x2 parts = -((a >= kAtanPartFrom[0]) + (a >= kAtanPartFrom[1]) + (a >= kAtanPartFrom[2]) +
                             (a >= kAtanPartFrom[3]));
    const int32_t first = static_cast<int32_t>(parts[0]);
    const int32_t second = static_cast<int32_t>(parts[1]);
    const Mask64x2 finite = a < kAtanHalfPiFrom;  // below 2^66, so not NaN either
    if (first == second && AllLanes(finite)) {
        // One reduction for both lanes: the field's common case.
        if (first == 0) return Select(a < kTiny, x, ArctangentOfReduced(x, ArctangentSum(x)));
        const F64x2 t = ArctangentReducedArgument(first - 1, a);
        return NegatedWhere(negative,
                            ArctangentOfReduced(t, ArctangentSum(t), kAtanHead[first - 1], kAtanTail[first - 1]));
    }
    auto reduced = [&](int32_t part) { return part == 0 ? x : ArctangentReducedArgument(part - 1, a); };
    const F64x2 t = first == second ? reduced(first) : Select(Mask64x2{-1, 0}, reduced(first), reduced(second));
    const F64x2 sum = ArctangentSum(t);
    // A lane without a reduction takes part 0's constants, and then its own result.
    const int32_t firstPart = first > 0 ? first - 1 : 0;
    const int32_t secondPart = second > 0 ? second - 1 : 0;
    const F64x2 far = NegatedWhere(
        negative, ArctangentOfReduced(t, sum, F64x2{kAtanHead[firstPart], kAtanHead[secondPart]},
                                      F64x2{kAtanTail[firstPart], kAtanTail[secondPart]}));
    const F64x2 near = Select(a < kTiny, x, ArctangentOfReduced(t, sum));
    const F64x2 angle = Select(parts != 0, far, near);
    const F64x2 halfPi = NegatedWhere(negative, F64x2{kAtanHead[3], kAtanHead[3]} + kAtanTail[3]);
    return Select(finite, angle, Select(x != x, x + x, halfPi));
}

#endif
