#ifndef WAKEUP_SIGNAL_SIMD_CPX_H
#define WAKEUP_SIGNAL_SIMD_CPX_H

// Packed complex int16 over the vector layer: four values per register, each int32 lane holding
// the real part in its low and the imaginary part in its high int16 (the Cpx16 layout). A factor
// w is held in two forms so that products are pairwise multiply-adds: "a" = (re, -im) and
// "b" = (im, re).

#include <cstdint>

#include "signal/fixed/codec_op.h"
#include "signal/fixed/simd.h"

struct CpxFactorForms {
    int32_t a;
    int32_t b;
};

// Factors never hold -32768 (the tables clamp to +-32767), so the negation is exact.
inline CpxFactorForms CpxFactorFormsOf(int32_t packed)
{
    const Cpx16 w = CpxUnpack(packed);
    return {CpxPack({w.re, static_cast<int16_t>(-w.im)}), CpxPack({w.im, w.re})};
}

#ifdef WAKEUP_SIGNAL_SIMD
namespace SignalSimd {
inline V RealLanes()
{
    return Splat32(0x0000FFFF);
}

// Four int32 real and four int32 imaginary parts, saturated to int16, to packed complex.
inline V CpxNarrow(V re, V im)
{
    const V parts = NarrowSat32(re, im);
    return ZipLow16(parts, HighHalf(parts));
}

// Rounded products shifted by SHIFT bits. For a unit-magnitude factor the products and the
// rounding constant stay far inside int32 (|re| + |im| of the factor is at most 46341), so the
// 32-bit sums equal the exact ones of the scalar operators.
template <int SHIFT>
inline V CpxMulShift(V x, V a, V b)
{
    const V half = Splat32(int32_t{1} << (SHIFT - 1));
    const V re = ShiftRight32<SHIFT>(Add32(MulPairs16(x, a), half));
    const V im = ShiftRight32<SHIFT>(Add32(MulPairs16(x, b), half));
    return CpxNarrow(re, im);
}

// CpxMulQ15 per lane.
inline V CpxMulQ15(V x, V a, V b)
{
    return CpxMulShift<15>(x, a, b);
}

// CpxMulQ17 per lane: the quarter product always fits int16, so narrowing keeps its low bits.
inline V CpxMulQ17(V x, V a, V b)
{
    return CpxMulShift<17>(x, a, b);
}

// (x.re, -x.im) per lane with the saturating negation of Negate.
inline V CpxConj(V x)
{
    return Select(RealLanes(), x, SubSat16(Zero(), x));
}

// re lanes from a, im lanes from b.
inline V CpxJoin(V re, V im)
{
    return Select(RealLanes(), re, im);
}
}  // namespace SignalSimd
#endif

#endif
