#ifndef WAKEUP_SIGNAL_CODEC_OP_VEC_H
#define WAKEUP_SIGNAL_CODEC_OP_VEC_H

// Element-wise operators over int16 (and a few int32) arrays. n is a signed count and n <= 0 does
// nothing; an output may be its input array.

#include <cstdint>

#include "signal/fixed/basic_op.h"
#include "utils/wakeup_log.h"

constexpr const char *CODEC_OP_VEC_TAG = "codec_op_vec";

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

inline void CodecOpVcSub(const int16_t *x, int32_t n, int16_t c, int16_t *y)
{
    CodecOpVecMap(x, n, y, [c](int16_t v) { return Sub(v, c); });
}

inline void CodecOpVecAbs(const int16_t *x, int32_t n, int16_t *y)
{
    CodecOpVecMap(x, n, y, AbsS);
}

inline void CodecOpVecShl(const int16_t *x, int32_t n, int16_t s, int16_t *y)
{
    CodecOpVecMap(x, n, y, [s](int16_t v) { return Shl(v, s); });
}

inline void CodecOpVecShrR(const int16_t *x, int32_t n, int16_t s, int16_t *y)
{
    if (s < 0) {
        SIGNAL_LOGE(CODEC_OP_VEC_TAG, "bits less than 0 in CodecOpVecShrR");
        return;
    }
    CodecOpVecMap(x, n, y, [s](int16_t v) { return ShrR(v, s); });
}

inline void CodecOpVecShrR32(const int32_t *x, int32_t n, int16_t s, int32_t *y)
{
    CodecOpVecMap(x, n, y, [s](int32_t v) { return LShrR(v, s); });
}

inline void CodecOpVvAdd(const int16_t *a, const int16_t *b, int32_t n, int16_t *y)
{
    CodecOpVecZip(a, b, n, y, Add);
}

inline void CodecOpVvSub(const int16_t *a, const int16_t *b, int32_t n, int16_t *y)
{
    CodecOpVecZip(a, b, n, y, Sub);
}

inline void CodecOpVvMult(const int16_t *a, const int16_t *b, int32_t n, int16_t *y)
{
    CodecOpVecZip(a, b, n, y, Mult);
}

inline void CodecOpVvMultR(const int16_t *a, const int16_t *b, int32_t n, int16_t *y)
{
    CodecOpVecZip(a, b, n, y, MultR);
}

// b points at the last element of its array and is read backwards.
inline void CodecOpVvMultRd(const int16_t *a, const int16_t *b, int32_t n, int16_t *y)
{
    for (int32_t i = 0; i < n; ++i) {
        y[i] = MultR(a[i], b[-i]);
    }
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

inline int16_t CodecOpVecMaxAbs(const int16_t *x, int32_t n, int32_t *index)
{
    return CodecOpVecLargest(x, n, index, AbsS);
}

// Mean of the magnitudes, truncated toward zero; n is at most 640.
inline int16_t CodecOpVecMeanAbs(const int16_t *x, int32_t n)
{
    if (n <= 0) {
        return 0;
    }
    int32_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        sum = LAdd(sum, AbsS(x[i]));
    }
    return Saturate(sum / n);
}

inline int32_t CodecOpVecSum32(const int32_t *x, int32_t n)
{
    int32_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        sum = LAdd(sum, x[i]);
    }
    return sum;
}

#endif
