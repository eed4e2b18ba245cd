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
}  // namespace SignalSimd

#endif
