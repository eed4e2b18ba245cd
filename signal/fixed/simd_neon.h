#ifndef WAKEUP_SIGNAL_SIMD_NEON_H
#define WAKEUP_SIGNAL_SIMD_NEON_H

// The vector layer on NEON: eight int16 or four int32 lanes in one register. Every operation
// names its lane width; "Sat" ones saturate like the scalar operators, the others wrap.

#include <arm_neon.h>

#include <cstdint>

namespace SignalSimd {
using V = int16x8_t;

inline int32x4_t W(V a)
{
    return vreinterpretq_s32_s16(a);
}

inline V N(int32x4_t a)
{
    return vreinterpretq_s16_s32(a);
}

inline V Load(const void *p)
{
    return vreinterpretq_s16_u8(vld1q_u8(static_cast<const uint8_t *>(p)));
}

inline void Store(void *p, V v)
{
    vst1q_u8(static_cast<uint8_t *>(p), vreinterpretq_u8_s16(v));
}

// Lanes 0..1 (32-bit) from p, 2..3 from q.
inline V Load64Pair(const void *p, const void *q)
{
    return vreinterpretq_s16_u8(vcombine_u8(vld1_u8(static_cast<const uint8_t *>(p)),
        vld1_u8(static_cast<const uint8_t *>(q))));
}

inline void Store64Pair(void *p, void *q, V v)
{
    vst1_u8(static_cast<uint8_t *>(p), vget_low_u8(vreinterpretq_u8_s16(v)));
    vst1_u8(static_cast<uint8_t *>(q), vget_high_u8(vreinterpretq_u8_s16(v)));
}

inline V Lanes32(int32_t a, int32_t b, int32_t c, int32_t d)
{
    const int32_t lanes[4] = {a, b, c, d};
    return N(vld1q_s32(lanes));
}

inline V Splat32(int32_t a)
{
    return N(vdupq_n_s32(a));
}

inline V Splat16(int16_t a)
{
    return vdupq_n_s16(a);
}

inline V Zero()
{
    return vdupq_n_s16(0);
}

inline V AddSat16(V a, V b)
{
    return vqaddq_s16(a, b);
}

inline V SubSat16(V a, V b)
{
    return vqsubq_s16(a, b);
}

inline V Add16(V a, V b)
{
    return vaddq_s16(a, b);
}

template <int S>
inline V ShiftRight16(V a)
{
    return vshrq_n_s16(a, S);
}

inline V And(V a, V b)
{
    return vandq_s16(a, b);
}

// Bits of a where mask is set, of b elsewhere.
inline V Select(V mask, V a, V b)
{
    return vbslq_s16(vreinterpretq_u16_s16(mask), a, b);
}

// a[2i] * b[2i] + a[2i+1] * b[2i+1] as int32 (wraps only for four -32768 factors).
inline V MulPairs16(V a, V b)
{
    return N(vpaddq_s32(vmull_s16(vget_low_s16(a), vget_low_s16(b)), vmull_high_s16(a, b)));
}

inline V Add32(V a, V b)
{
    return N(vaddq_s32(W(a), W(b)));
}

inline V Sub32(V a, V b)
{
    return N(vsubq_s32(W(a), W(b)));
}

template <int S>
inline V ShiftRight32(V a)
{
    return N(vshrq_n_s32(W(a), S));
}

template <int S>
inline V ShiftLeft32(V a)
{
    return N(vshlq_n_s32(W(a), S));
}

// Saturating narrowing: a's four int32 to lanes 0..3, b's to lanes 4..7.
inline V NarrowSat32(V a, V b)
{
    return vcombine_s16(vqmovn_s32(W(a)), vqmovn_s32(W(b)));
}

// Lanes 0..3 of a and b alternately.
inline V ZipLow16(V a, V b)
{
    return vzip1q_s16(a, b);
}

inline V HighHalf(V a)
{
    return vcombine_s16(vget_high_s16(a), vget_high_s16(a));
}

// Swaps the two int16 of every int32 lane.
inline V SwapPairs16(V a)
{
    return vrev32q_s16(a);
}

inline V Reverse32(V a)
{
    const int32x4_t swapped = vrev64q_s32(W(a));
    return N(vextq_s32(swapped, swapped, 2));
}

// Saturate((a * c + 0x4000) >> 15) per int16 lane: the rounding doubling high half is exactly that.
inline V MulRound16(V a, V c)
{
    return vqrdmulhq_s16(a, c);
}
inline V ZipLow32(V a, V b)
{
    return N(vzip1q_s32(W(a), W(b)));
}

inline V ZipHigh32(V a, V b)
{
    return N(vzip2q_s32(W(a), W(b)));
}

inline V ZipLow64(V a, V b)
{
    return vreinterpretq_s16_s64(vzip1q_s64(vreinterpretq_s64_s16(a), vreinterpretq_s64_s16(b)));
}

inline V ZipHigh64(V a, V b)
{
    return vreinterpretq_s16_s64(vzip2q_s64(vreinterpretq_s64_s16(a), vreinterpretq_s64_s16(b)));
}

// Swaps the two int32 of every 64-bit half.
inline V SwapPairs32(V a)
{
    return N(vrev64q_s32(W(a)));
}

// int16 lanes 0..3 of the eight bytes at p, sign-extended to int32.
inline V LoadWiden16(const void *p)
{
    return N(vmovl_s16(vreinterpret_s16_u8(vld1_u8(static_cast<const uint8_t *>(p)))));
}

inline V AddSat32(V a, V b)
{
    return N(vqaddq_s32(W(a), W(b)));
}

inline V SubSat32(V a, V b)
{
    return N(vqsubq_s32(W(a), W(b)));
}

// LMpyLs per int32 lane: v (Q31) times a (int16 values in int32 lanes), truncated; the saturating
// doubling product is LMult.
inline V MulQ31Q15(V v, V a)
{
    const int32x4_t lo = vreinterpretq_s32_u32(vandq_u32(vshrq_n_u32(vreinterpretq_u32_s32(W(v)), 1), vdupq_n_u32(0x7FFF)));
    const int32x4_t t = vshrq_n_s32(vmulq_s32(W(a), lo), 14);
    const int16x4_t a16 = vmovn_s32(W(a));
    const int16x4_t hi = vshrn_n_s32(W(v), 16);
    return N(vqaddq_s32(t, vqdmull_s16(a16, hi)));
}
inline V Max16(V a, V b)
{
    return vmaxq_s16(a, b);
}

// Sum of the four int32 lanes (wrapping).
inline int32_t SumLanes32(V a)
{
    return static_cast<int32_t>(static_cast<uint32_t>(vaddvq_u32(vreinterpretq_u32_s16(a))));
}

// Largest of the eight int16 lanes.
inline int16_t MaxLanes16(V a)
{
    return vmaxvq_s16(a);
}

// Widens the four int32 lanes, all of them non-negative, to two int64 sums of lanes (0, 2) and (1, 3).
inline V AccumulateUnsigned32(V acc, V a)
{
    const uint32x4_t u = vreinterpretq_u32_s16(a);
    const uint64x2_t sum = vaddq_u64(vmovl_u32(vget_low_u32(u)), vmovl_high_u32(u));
    return vreinterpretq_s16_u64(vaddq_u64(vreinterpretq_u64_s16(acc), sum));
}

inline int64_t SumLanes64(V a)
{
    return static_cast<int64_t>(vaddvq_u64(vreinterpretq_u64_s16(a)));
}

// Non-zero when any int32 lane is negative.
inline int NegativeLanes32(V a)
{
    return vmaxvq_u32(vshrq_n_u32(vreinterpretq_u32_s16(a), 31)) != 0 ? 1 : 0;
}
// Shl per lane for a count of 0..15 (the saturating shift).
inline V ShiftLeftSat16(V a, int count)
{
    return vqshlq_s16(a, vdupq_n_s16(static_cast<int16_t>(count)));
}

// AbsS per lane.
inline V AbsSat16(V a)
{
    return vqabsq_s16(a);
}

inline V Reverse16(V a)
{
    const int16x8_t r = vrev64q_s16(a);
    return vextq_s16(r, r, 4);
}
// The exact int32 products of int16 lanes 0..3 (low) and 4..7 (high).
inline void WideProducts16(V a, V b, V &low, V &high)
{
    low = N(vmull_s16(vget_low_s16(a), vget_low_s16(b)));
    high = N(vmull_high_s16(a, b));
}

inline V Max32(V a, V b)
{
    return N(vmaxq_s32(W(a), W(b)));
}

// LAbs per int32 lane.
inline V AbsSat32(V a)
{
    return N(vqabsq_s32(W(a)));
}

inline int32_t MaxLanes32(V a)
{
    return vmaxvq_s32(W(a));
}

// LShrR per int32 lane for a count of 0..31 (the rounding shift).
inline V ShiftRightRound32(V a, int count)
{
    return N(vrshlq_s32(W(a), vdupq_n_s32(-count)));
}

// LShl per int32 lane for a count of 0..30 (the saturating shift).
inline V ShiftLeftSat32(V a, int count)
{
    return N(vqshlq_s32(W(a), vdupq_n_s32(count)));
}
// ShrR per int16 lane for a count of 0..15 (the rounding shift).
inline V ShiftRightRound16(V a, int count)
{
    return vrshlq_s16(a, vdupq_n_s16(static_cast<int16_t>(-count)));
}
}  // namespace SignalSimd

#endif
