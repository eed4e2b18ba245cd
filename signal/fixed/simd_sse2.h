#ifndef WAKEUP_SIGNAL_SIMD_SSE2_H
#define WAKEUP_SIGNAL_SIMD_SSE2_H

// The vector layer on SSE2: eight int16 or four int32 lanes in one register. Every operation
// names its lane width; "Sat" ones saturate like the scalar operators, the others wrap.

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace SignalSimd {
using V = __m128i;

inline V Load(const void *p)
{
    return _mm_loadu_si128(static_cast<const __m128i *>(p));
}

inline void Store(void *p, V v)
{
    _mm_storeu_si128(static_cast<__m128i *>(p), v);
}

// Lanes 0..1 (32-bit) from p, 2..3 from q.
inline V Load64Pair(const void *p, const void *q)
{
    return _mm_unpacklo_epi64(_mm_loadl_epi64(static_cast<const __m128i *>(p)),
        _mm_loadl_epi64(static_cast<const __m128i *>(q)));
}

inline void Store64Pair(void *p, void *q, V v)
{
    _mm_storel_epi64(static_cast<__m128i *>(p), v);
    _mm_storel_epi64(static_cast<__m128i *>(q), _mm_unpackhi_epi64(v, v));
}

inline V Lanes32(int32_t a, int32_t b, int32_t c, int32_t d)
{
    return _mm_setr_epi32(a, b, c, d);
}

inline V Splat32(int32_t a)
{
    return _mm_set1_epi32(a);
}

inline V Splat16(int16_t a)
{
    return _mm_set1_epi16(a);
}

inline V Zero()
{
    return _mm_setzero_si128();
}

inline V AddSat16(V a, V b)
{
    return _mm_adds_epi16(a, b);
}

inline V SubSat16(V a, V b)
{
    return _mm_subs_epi16(a, b);
}

inline V Add16(V a, V b)
{
    return _mm_add_epi16(a, b);
}

template <int N>
inline V ShiftRight16(V a)
{
    return _mm_srai_epi16(a, N);
}

inline V And(V a, V b)
{
    return _mm_and_si128(a, b);
}

// Bits of a where mask is set, of b elsewhere.
inline V Select(V mask, V a, V b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// a[2i] * b[2i] + a[2i+1] * b[2i+1] as int32 (wraps only for four -32768 factors).
inline V MulPairs16(V a, V b)
{
    return _mm_madd_epi16(a, b);
}

inline V Add32(V a, V b)
{
    return _mm_add_epi32(a, b);
}

inline V Sub32(V a, V b)
{
    return _mm_sub_epi32(a, b);
}

template <int N>
inline V ShiftRight32(V a)
{
    return _mm_srai_epi32(a, N);
}

template <int N>
inline V ShiftLeft32(V a)
{
    return _mm_slli_epi32(a, N);
}

// Saturating narrowing: a's four int32 to lanes 0..3, b's to lanes 4..7.
inline V NarrowSat32(V a, V b)
{
    return _mm_packs_epi32(a, b);
}

// Lanes 0..3 of a and b alternately.
inline V ZipLow16(V a, V b)
{
    return _mm_unpacklo_epi16(a, b);
}

inline V HighHalf(V a)
{
    return _mm_unpackhi_epi64(a, a);
}

// Swaps the two int16 of every int32 lane.
inline V SwapPairs16(V a)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xB1), 0xB1);
}

inline V Reverse32(V a)
{
    return _mm_shuffle_epi32(a, 0x1B);
}

// Saturate((a * c + 0x4000) >> 15) per int16 lane.
inline V MulRound16(V a, V c)
{
    const V lo = _mm_mullo_epi16(a, c);
    const V hi = _mm_mulhi_epi16(a, c);
    const V half = _mm_set1_epi32(0x4000);
    const V first = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), half), 15);
    const V second = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), half), 15);
    return _mm_packs_epi32(first, second);
}
inline V ZipLow32(V a, V b)
{
    return _mm_unpacklo_epi32(a, b);
}

inline V ZipHigh32(V a, V b)
{
    return _mm_unpackhi_epi32(a, b);
}

inline V ZipLow64(V a, V b)
{
    return _mm_unpacklo_epi64(a, b);
}

inline V ZipHigh64(V a, V b)
{
    return _mm_unpackhi_epi64(a, b);
}

// Swaps the two int32 of every 64-bit half.
inline V SwapPairs32(V a)
{
    return _mm_shuffle_epi32(a, 0xB1);
}

// int16 lanes 0..3 of the eight bytes at p, sign-extended to int32.
inline V LoadWiden16(const void *p)
{
    const V v = _mm_loadl_epi64(static_cast<const __m128i *>(p));
    return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
}

// Saturated to the int32 range, as LAdd and LSub: an overflow flips the sign of the wrapped
// result against both (sum) or the first (difference) operand, and then the first operand's sign
// picks the limit.
inline V SaturateOverflow32(V first, V wrapped, V overflow)
{
    const V limit = _mm_xor_si128(_mm_srai_epi32(first, 31), _mm_set1_epi32(0x7FFFFFFF));
    return Select(_mm_srai_epi32(overflow, 31), limit, wrapped);
}

inline V AddSat32(V a, V b)
{
    const V sum = _mm_add_epi32(a, b);
    return SaturateOverflow32(a, sum, _mm_and_si128(_mm_xor_si128(a, sum), _mm_xor_si128(b, sum)));
}

inline V SubSat32(V a, V b)
{
    const V difference = _mm_sub_epi32(a, b);
    return SaturateOverflow32(a, difference, _mm_and_si128(_mm_xor_si128(a, b), _mm_xor_si128(a, difference)));
}

// LMpyLs per int32 lane: v (Q31) times a (int16 values in int32 lanes), truncated. The low product
// a x (bits 1..15 of v) and a x the high half fit int32; the doubled high product saturates only
// for -32768 x -32768, as LMult does.
inline V MulQ31Q15(V v, V a)
{
    const V low16 = _mm_set1_epi32(0xFFFF);
    const V aLane = _mm_and_si128(a, low16);
    const V lo = _mm_and_si128(_mm_srli_epi32(v, 1), _mm_set1_epi32(0x7FFF));
    const V hi = _mm_and_si128(_mm_srai_epi32(v, 16), low16);
    const V t = _mm_srai_epi32(_mm_madd_epi16(aLane, lo), 14);
    const V product = _mm_madd_epi16(aLane, hi);
    const V doubled = Select(_mm_cmpeq_epi32(product, _mm_set1_epi32(0x40000000)), _mm_set1_epi32(0x7FFFFFFF),
        _mm_slli_epi32(product, 1));
    return AddSat32(t, doubled);
}
inline V Max16(V a, V b)
{
    return _mm_max_epi16(a, b);
}

// Sum of the four int32 lanes (wrapping).
inline int32_t SumLanes32(V a)
{
    const V pairs = _mm_add_epi32(a, _mm_shuffle_epi32(a, 0x4E));
    return _mm_cvtsi128_si32(_mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0xB1)));
}

// Largest of the eight int16 lanes.
inline int16_t MaxLanes16(V a)
{
    V m = _mm_max_epi16(a, _mm_shuffle_epi32(a, 0x4E));
    m = _mm_max_epi16(m, _mm_shuffle_epi32(m, 0xB1));
    m = _mm_max_epi16(m, _mm_shufflelo_epi16(m, 0xB1));
    return static_cast<int16_t>(_mm_cvtsi128_si32(m));
}

// Widens the four int32 lanes, all of them non-negative, to two int64 sums of lanes (0, 2) and (1, 3).
inline V AccumulateUnsigned32(V acc, V a)
{
    return _mm_add_epi64(acc, _mm_add_epi64(_mm_unpacklo_epi32(a, _mm_setzero_si128()),
        _mm_unpackhi_epi32(a, _mm_setzero_si128())));
}

inline int64_t SumLanes64(V a)
{
    int64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(lanes), a);
    return lanes[0] + lanes[1];
}

// Sign bits of the four int32 lanes, non-zero when any lane is negative.
inline int NegativeLanes32(V a)
{
    return _mm_movemask_ps(_mm_castsi128_ps(a));
}
// Shl per lane for a count of 0..15: the shifted value where it shifts back unchanged, else the
// limit of the operand's sign.
inline V ShiftLeftSat16(V a, int count)
{
    const V c = _mm_cvtsi32_si128(count);
    const V shifted = _mm_sll_epi16(a, c);
    const V limit = _mm_xor_si128(_mm_srai_epi16(a, 15), _mm_set1_epi16(0x7FFF));
    return Select(_mm_cmpeq_epi16(_mm_sra_epi16(shifted, c), a), shifted, limit);
}

// AbsS per lane.
inline V AbsSat16(V a)
{
    return _mm_max_epi16(a, _mm_subs_epi16(_mm_setzero_si128(), a));
}

inline V Reverse16(V a)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_shuffle_epi32(a, 0x1B), 0xB1), 0xB1);
}
// The exact int32 products of int16 lanes 0..3 (low) and 4..7 (high).
inline void WideProducts16(V a, V b, V &low, V &high)
{
    const V lo = _mm_mullo_epi16(a, b);
    const V hi = _mm_mulhi_epi16(a, b);
    low = _mm_unpacklo_epi16(lo, hi);
    high = _mm_unpackhi_epi16(lo, hi);
}

inline V Max32(V a, V b)
{
    return Select(_mm_cmpgt_epi32(a, b), a, b);
}

// LAbs per int32 lane.
inline V AbsSat32(V a)
{
    const V sign = _mm_srai_epi32(a, 31);
    const V magnitude = _mm_sub_epi32(_mm_xor_si128(a, sign), sign);
    const V most = _mm_set1_epi32(0x7FFFFFFF);
    return Select(_mm_cmpeq_epi32(magnitude, _mm_set1_epi32(static_cast<int32_t>(0x80000000))), most, magnitude);
}

inline int32_t MaxLanes32(V a)
{
    const V m = Max32(a, _mm_shuffle_epi32(a, 0x4E));
    return _mm_cvtsi128_si32(Max32(m, _mm_shuffle_epi32(m, 0xB1)));
}

// LShrR per int32 lane for a count of 0..31.
inline V ShiftRightRound32(V a, int count)
{
    if (count == 0) {
        return a;
    }
    const V lastOut = _mm_and_si128(_mm_sra_epi32(a, _mm_cvtsi32_si128(count - 1)), _mm_set1_epi32(1));
    return _mm_add_epi32(_mm_sra_epi32(a, _mm_cvtsi32_si128(count)), lastOut);
}

// LShl per int32 lane for a count of 0..30: the shifted value where it shifts back unchanged,
// else the limit of the operand's sign.
inline V ShiftLeftSat32(V a, int count)
{
    const V c = _mm_cvtsi32_si128(count);
    const V shifted = _mm_sll_epi32(a, c);
    const V limit = _mm_xor_si128(_mm_srai_epi32(a, 31), _mm_set1_epi32(0x7FFFFFFF));
    return Select(_mm_cmpeq_epi32(_mm_sra_epi32(shifted, c), a), shifted, limit);
}
// ShrR per int16 lane for a count of 0..15.
inline V ShiftRightRound16(V a, int count)
{
    if (count == 0) {
        return a;
    }
    const V lastOut = _mm_and_si128(_mm_sra_epi16(a, _mm_cvtsi32_si128(count - 1)), _mm_set1_epi16(1));
    return _mm_add_epi16(_mm_sra_epi16(a, _mm_cvtsi32_si128(count)), lastOut);
}
}  // namespace SignalSimd

#endif
