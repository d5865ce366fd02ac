#pragma once
// Two doubles side by side in one register, for the field's evaluation of two
// pixels at a time: WebAssembly SIMD's f64x2 where the page's engine has it,
// SSE2's on the host. Each lane rounds as the scalar operation does (IEEE
// add, subtract, multiply, divide and square root; the build forbids
// contraction, and neither instruction set here has a fused multiply-add), so
// a two-lane computation written with the scalar's operations in the scalar's
// order gives each lane the scalar's bits. FENWARTH_HAS_LANES is 0 where the
// build has no such register (FENWARTH.SCR's Pentium, the page's module for
// engines without SIMD); nothing here is declared there.
#include <cstdint>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define FENWARTH_HAS_LANES 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#define FENWARTH_HAS_LANES 1
#else
#define FENWARTH_HAS_LANES 0
#endif

#if FENWARTH_HAS_LANES

// The compilers' vector types: arithmetic and comparisons lane by lane, a
// double operand taken in both lanes. A comparison gives a mask, each lane
// all ones or all zeros.
typedef double F64x2 __attribute__((vector_size(16)));
typedef int64_t Mask64x2 __attribute__((vector_size(16)));

constexpr uint64_t kSignBit = 0x8000000000000000u;

inline Mask64x2 BitsOf(F64x2 x) { return __builtin_bit_cast(Mask64x2, x); }
inline F64x2 FromBits(Mask64x2 bits) { return __builtin_bit_cast(F64x2, bits); }

// ifTrue's lane where the mask is set, ifFalse's elsewhere.
inline F64x2 Select(Mask64x2 mask, F64x2 ifTrue, F64x2 ifFalse)
{
    return FromBits((BitsOf(ifTrue) & mask) | (BitsOf(ifFalse) & ~mask));
}

inline bool AnyLane(Mask64x2 mask)
{
#if defined(__wasm_simd128__)
    return wasm_v128_any_true(__builtin_bit_cast(v128_t, mask));
#else
    return _mm_movemask_pd(__builtin_bit_cast(__m128d, mask)) != 0;
#endif
}

inline bool AllLanes(Mask64x2 mask)
{
#if defined(__wasm_simd128__)
    return wasm_i64x2_all_true(__builtin_bit_cast(v128_t, mask));
#else
    return _mm_movemask_pd(__builtin_bit_cast(__m128d, mask)) == 3;
#endif
}

inline F64x2 Abs(F64x2 x) { return FromBits(BitsOf(x) & static_cast<int64_t>(~kSignBit)); }

// The sign of x turned over where the mask is set: -x there, bit for bit.
inline F64x2 NegatedWhere(Mask64x2 mask, F64x2 x)
{
    return FromBits(BitsOf(x) ^ (mask & static_cast<int64_t>(kSignBit)));
}

inline F64x2 SquareRoot(F64x2 x)
{
#if defined(__wasm_simd128__)
    return __builtin_bit_cast(F64x2, wasm_f64x2_sqrt(__builtin_bit_cast(v128_t, x)));
#else
    return __builtin_bit_cast(F64x2, _mm_sqrt_pd(__builtin_bit_cast(__m128d, x)));
#endif
}

#endif
