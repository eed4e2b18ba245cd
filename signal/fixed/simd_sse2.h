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
}  // namespace SignalSimd

#endif
