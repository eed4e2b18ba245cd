#ifndef WAKEUP_SIGNAL_CODEC_OP_VEC_H
#define WAKEUP_SIGNAL_CODEC_OP_VEC_H

// Element-wise operators over int16 (and a few int32) arrays. n is a signed count and n <= 0 does
// nothing; an output may be its input array.

#include <cstdint>

#include "signal/fixed/basic_op.h"
#include "signal/fixed/simd.h"
#include "utils/wakeup_log.h"

// The operators with a vector path keep their scalar form as ...Scalar: the reference the vector
// path equals bit for bit, and what runs for the elements the vector path leaves.

constexpr const char *CODEC_OP_VEC_TAG = "codec_op_vec";

#ifdef WAKEUP_SIGNAL_SIMD
namespace CodecOpVecSimd {
constexpr int32_t LANES = 8;

// y = op(a, b) for the leading whole registers; returns the count done.
template <typename Op>
inline int32_t Zip(const int16_t *a, const int16_t *b, int32_t n, int16_t *y, Op op)
{
    int32_t i = 0;
    for (; i + LANES <= n; i += LANES) {
        SignalSimd::Store(y + i, op(SignalSimd::Load(a + i), SignalSimd::Load(b + i)));
    }
    return i;
}

template <typename Op>
inline int32_t Map(const int16_t *x, int32_t n, int16_t *y, Op op)
{
    int32_t i = 0;
    for (; i + LANES <= n; i += LANES) {
        SignalSimd::Store(y + i, op(SignalSimd::Load(x + i)));
    }
    return i;
}
// A shift by s over the leading registers when s is 0..15, the scalar form over the rest.
template <typename VectorShift, typename ScalarShift>
inline void ShiftBy(const int16_t *x, int32_t n, int16_t s, int16_t *y, VectorShift vectorShift, ScalarShift scalar)
{
    int32_t done = 0;
    if (s >= 0 && s <= 15) {
        done = Map(x, n, y, [s, vectorShift](SignalSimd::V v) { return vectorShift(v, s); });
    }
    scalar(x + done, n - done, s, y + done);
}
}  // namespace CodecOpVecSimd
#endif

// Copies from the first element upwards, so a copy towards lower addresses within one array is safe.
inline void CodecOpVecCpy(int16_t *dst, const int16_t *src, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        dst[i] = src[i];
    }
}

inline void CodecOpVecSet(int16_t *dst, int32_t n, int16_t value)
{
    for (int32_t i = 0; i < n; ++i) {
        dst[i] = value;
    }
}

// y[i] = op(x[i]) for i < n.
template <typename In, typename Out, typename Op>
inline void CodecOpVecMap(const In *x, int32_t n, Out *y, Op op)
{
    for (int32_t i = 0; i < n; ++i) {
        y[i] = op(x[i]);
    }
}

// y[i] = op(a[i], b[i]) for i < n.
template <typename Op>
inline void CodecOpVecZip(const int16_t *a, const int16_t *b, int32_t n, int16_t *y, Op op)
{
    for (int32_t i = 0; i < n; ++i) {
        y[i] = op(a[i], b[i]);
    }
}

inline void CodecOpVcMult(const int16_t *x, int32_t n, int16_t c, int16_t *y)
{
    CodecOpVecMap(x, n, y, [c](int16_t v) { return Mult(v, c); });
}

inline void CodecOpVcSubScalar(const int16_t *x, int32_t n, int16_t c, int16_t *y)
{
    CodecOpVecMap(x, n, y, [c](int16_t v) { return Sub(v, c); });
}

inline void CodecOpVcSub(const int16_t *x, int32_t n, int16_t c, int16_t *y)
{
    int32_t done = 0;
#ifdef WAKEUP_SIGNAL_SIMD
    const SignalSimd::V constant = SignalSimd::Splat16(c);
    done = CodecOpVecSimd::Map(x, n, y, [constant](SignalSimd::V v) { return SignalSimd::SubSat16(v, constant); });
#endif
    CodecOpVcSubScalar(x + done, n - done, c, y + done);
}

inline void CodecOpVecAbs(const int16_t *x, int32_t n, int16_t *y)
{
    CodecOpVecMap(x, n, y, AbsS);
}

inline void CodecOpVecShlScalar(const int16_t *x, int32_t n, int16_t s, int16_t *y)
{
    CodecOpVecMap(x, n, y, [s](int16_t v) { return Shl(v, s); });
}

inline void CodecOpVecShl(const int16_t *x, int32_t n, int16_t s, int16_t *y)
{
#ifdef WAKEUP_SIGNAL_SIMD
    CodecOpVecSimd::ShiftBy(x, n, s, y, SignalSimd::ShiftLeftSat16, CodecOpVecShlScalar);
#else
    CodecOpVecShlScalar(x, n, s, y);
#endif
}

inline void CodecOpVecShrRScalar(const int16_t *x, int32_t n, int16_t s, int16_t *y)
{
    if (s < 0) {
        SIGNAL_LOGE(CODEC_OP_VEC_TAG, "bits less than 0 in CodecOpVecShrR");
        return;
    }
    CodecOpVecMap(x, n, y, [s](int16_t v) { return ShrR(v, s); });
}

inline void CodecOpVecShrR(const int16_t *x, int32_t n, int16_t s, int16_t *y)
{
#ifdef WAKEUP_SIGNAL_SIMD
    CodecOpVecSimd::ShiftBy(x, n, s, y, SignalSimd::ShiftRightRound16, CodecOpVecShrRScalar);
#else
    CodecOpVecShrRScalar(x, n, s, y);
#endif
}

inline void CodecOpVecShrR32(const int32_t *x, int32_t n, int16_t s, int32_t *y)
{
    CodecOpVecMap(x, n, y, [s](int32_t v) { return LShrR(v, s); });
}

inline void CodecOpVvAddScalar(const int16_t *a, const int16_t *b, int32_t n, int16_t *y)
{
    CodecOpVecZip(a, b, n, y, Add);
}

inline void CodecOpVvAdd(const int16_t *a, const int16_t *b, int32_t n, int16_t *y)
{
    int32_t done = 0;
#ifdef WAKEUP_SIGNAL_SIMD
    done = CodecOpVecSimd::Zip(a, b, n, y, SignalSimd::AddSat16);
#endif
    CodecOpVvAddScalar(a + done, b + done, n - done, y + done);
}

inline void CodecOpVvSubScalar(const int16_t *a, const int16_t *b, int32_t n, int16_t *y)
{
    CodecOpVecZip(a, b, n, y, Sub);
}

inline void CodecOpVvSub(const int16_t *a, const int16_t *b, int32_t n, int16_t *y)
{
    int32_t done = 0;
#ifdef WAKEUP_SIGNAL_SIMD
    done = CodecOpVecSimd::Zip(a, b, n, y, SignalSimd::SubSat16);
#endif
    CodecOpVvSubScalar(a + done, b + done, n - done, y + done);
}

inline void CodecOpVvMult(const int16_t *a, const int16_t *b, int32_t n, int16_t *y)
{
    CodecOpVecZip(a, b, n, y, Mult);
}

inline void CodecOpVvMultRScalar(const int16_t *a, const int16_t *b, int32_t n, int16_t *y)
{
    CodecOpVecZip(a, b, n, y, MultR);
}

inline void CodecOpVvMultR(const int16_t *a, const int16_t *b, int32_t n, int16_t *y)
{
    int32_t done = 0;
#ifdef WAKEUP_SIGNAL_SIMD
    done = CodecOpVecSimd::Zip(a, b, n, y, SignalSimd::MulRound16);
#endif
    CodecOpVvMultRScalar(a + done, b + done, n - done, y + done);
}

// b points at the last element of its array and is read backwards.
inline void CodecOpVvMultRdScalar(const int16_t *a, const int16_t *b, int32_t n, int16_t *y)
{
    for (int32_t i = 0; i < n; ++i) {
        y[i] = MultR(a[i], b[-i]);
    }
}

inline void CodecOpVvMultRd(const int16_t *a, const int16_t *b, int32_t n, int16_t *y)
{
    int32_t done = 0;
#ifdef WAKEUP_SIGNAL_SIMD
    using namespace SignalSimd;
    for (; done + CodecOpVecSimd::LANES <= n; done += CodecOpVecSimd::LANES) {
        Store(y + done, MulRound16(Load(a + done), Reverse16(Load(b - done - (CodecOpVecSimd::LANES - 1)))));
    }
#endif
    CodecOpVvMultRdScalar(a + done, b - done, n - done, y + done);
}

// Largest op(x[i]) and, when index is given, its position (the last one among equals).
// n < 2 gives op(x[0]) at index 0, and n <= 0 reads nothing and gives 0.
template <typename Op>
inline int16_t CodecOpVecLargest(const int16_t *x, int32_t n, int32_t *index, Op op)
{
    int16_t best = n > 0 ? op(x[0]) : 0;
    int32_t position = 0;
    for (int32_t i = 1; i < n; ++i) {
        const int16_t value = op(x[i]);
        if (value >= best) {
            best = value;
            position = i;
        }
    }
    if (index != nullptr) {
        *index = position;
    }
    return best;
}

inline int16_t CodecOpVecMax(const int16_t *x, int32_t n, int32_t *index)
{
    return CodecOpVecLargest(x, n, index, [](int16_t v) { return v; });
}

inline int16_t CodecOpVecMaxAbsScalar(const int16_t *x, int32_t n, int32_t *index)
{
    return CodecOpVecLargest(x, n, index, AbsS);
}

// The last position holding the largest magnitude is the one the scalar scan keeps.
inline int16_t CodecOpVecMaxAbs(const int16_t *x, int32_t n, int32_t *index)
{
#ifdef WAKEUP_SIGNAL_SIMD
    using namespace SignalSimd;
    if (n >= CodecOpVecSimd::LANES) {
        V peak = Zero();
        int32_t i = 0;
        for (; i + CodecOpVecSimd::LANES <= n; i += CodecOpVecSimd::LANES) {
            peak = Max16(peak, AbsSat16(Load(x + i)));
        }
        int16_t best = MaxLanes16(peak);
        for (; i < n; ++i) {
            best = AbsS(x[i]) > best ? AbsS(x[i]) : best;
        }
        if (index != nullptr) {
            int32_t position = n - 1;
            while (position > 0 && AbsS(x[position]) != best) {
                --position;
            }
            *index = position;
        }
        return best;
    }
#endif
    return CodecOpVecMaxAbsScalar(x, n, index);
}

// Sum of term(i) for i < n accumulated by LAdd in order.
template <typename Term>
inline int32_t CodecOpVecSaturatingSum(int32_t n, Term term)
{
    int32_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        sum = LAdd(sum, term(i));
    }
    return sum;
}

// Mean of the magnitudes, truncated toward zero; n is at most 640.
inline int16_t CodecOpVecMeanAbs(const int16_t *x, int32_t n)
{
    if (n <= 0) {
        return 0;
    }
    return Saturate(CodecOpVecSaturatingSum(n, [x](int32_t i) { return static_cast<int32_t>(AbsS(x[i])); }) / n);
}

inline int32_t CodecOpVecSum32(const int32_t *x, int32_t n)
{
    return CodecOpVecSaturatingSum(n, [x](int32_t i) { return x[i]; });
}

// Sum of LMult(a[i], b[i]) accumulated by LAdd in order.
inline int32_t CodecOpVecDotMultScalar(const int16_t *a, const int16_t *b, int32_t n)
{
    return CodecOpVecSaturatingSum(n, [a, b](int32_t i) { return LMult(a[i], b[i]); });
}

// When n x 2 (|a| + 1)(|b| + 1) at their peaks stays within int32, no product and no partial sum
// can saturate, so the exact sum in any order is the scalar one; otherwise the scalar runs.
inline int32_t CodecOpVecDotMult(const int16_t *a, const int16_t *b, int32_t n)
{
#ifdef WAKEUP_SIGNAL_SIMD
    using namespace SignalSimd;
    constexpr int32_t LANES = CodecOpVecSimd::LANES;
    const int64_t bound = 2 * static_cast<int64_t>(n) * (CodecOpVecMaxAbs(a, n, nullptr) + 1) *
        (CodecOpVecMaxAbs(b, n, nullptr) + 1);
    if (n >= LANES && bound <= MAX_32) {
        V sum = Zero();
        int32_t i = 0;
        for (; i + LANES <= n; i += LANES) {
            sum = Add32(sum, MulPairs16(Load(a + i), Load(b + i)));
        }
        int32_t total = SumLanes32(sum);
        for (; i < n; ++i) {
            total += LMult0(a[i], b[i]);
        }
        return 2 * total;
    }
#endif
    return CodecOpVecDotMultScalar(a, b, n);
}

// Sum of LMpyLs(x[i], y[i]) accumulated by LAdd in order.
inline int32_t CodecOpVecDotMpyLsScalar(const int32_t *x, const int16_t *y, int32_t n)
{
    return CodecOpVecSaturatingSum(n, [x, y](int32_t i) { return LMpyLs(x[i], y[i]); });
}

// With no negative product the saturating running sum only grows, so it is the exact sum held at
// MAX_32; with a negative one the scalar runs.
inline int32_t CodecOpVecDotMpyLs(const int32_t *x, const int16_t *y, int32_t n)
{
#ifdef WAKEUP_SIGNAL_SIMD
    using namespace SignalSimd;
    constexpr int32_t LANES = 4;
    V sum = Zero();
    int negative = 0;
    int32_t i = 0;
    for (; i + LANES <= n; i += LANES) {
        const V products = MulQ31Q15(Load(x + i), LoadWiden16(y + i));
        negative |= NegativeLanes32(products);
        sum = AccumulateUnsigned32(sum, products);
    }
    int64_t total = SumLanes64(sum);
    for (; i < n; ++i) {
        const int32_t product = LMpyLs(x[i], y[i]);
        negative |= product < 0 ? 1 : 0;
        total += product;
    }
    if (negative == 0) {
        return total > MAX_32 ? MAX_32 : static_cast<int32_t>(total);
    }
#endif
    return CodecOpVecDotMpyLsScalar(x, y, n);
}

// Sum of x[i] accumulated by LAdd; below 65536 values no partial sum can saturate.
inline int32_t CodecOpVecSum16Scalar(const int16_t *x, int32_t n)
{
    return CodecOpVecSaturatingSum(n, [x](int32_t i) { return static_cast<int32_t>(x[i]); });
}

inline int32_t CodecOpVecSum16(const int16_t *x, int32_t n)
{
#ifdef WAKEUP_SIGNAL_SIMD
    using namespace SignalSimd;
    constexpr int32_t LANES = CodecOpVecSimd::LANES;
    if (n < 65536) {
        const V ones = Splat16(1);
        V sum = Zero();
        int32_t i = 0;
        for (; i + LANES <= n; i += LANES) {
            sum = Add32(sum, MulPairs16(Load(x + i), ones));
        }
        int32_t total = SumLanes32(sum);
        for (; i < n; ++i) {
            total += x[i];
        }
        return total;
    }
#endif
    return CodecOpVecSum16Scalar(x, n);
}

#endif
