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

inline void CodecOpVcMult(const int16_t *x, int32_t n, int16_t c, int16_t *y)
{
    for (int32_t i = 0; i < n; ++i) {
        y[i] = Mult(x[i], c);
    }
}

inline void CodecOpVcSub(const int16_t *x, int32_t n, int16_t c, int16_t *y)
{
    for (int32_t i = 0; i < n; ++i) {
        y[i] = Sub(x[i], c);
    }
}

inline void CodecOpVecAbs(const int16_t *x, int32_t n, int16_t *y)
{
    for (int32_t i = 0; i < n; ++i) {
        y[i] = AbsS(x[i]);
    }
}

inline void CodecOpVecShl(const int16_t *x, int32_t n, int16_t s, int16_t *y)
{
    for (int32_t i = 0; i < n; ++i) {
        y[i] = Shl(x[i], s);
    }
}

inline void CodecOpVecShrR(const int16_t *x, int32_t n, int16_t s, int16_t *y)
{
    if (s < 0) {
        SIGNAL_LOGE(CODEC_OP_VEC_TAG, "bits less than 0 in CodecOpVecShrR");
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        y[i] = ShrR(x[i], s);
    }
}

inline void CodecOpVecShrR32(const int32_t *x, int32_t n, int16_t s, int32_t *y)
{
    for (int32_t i = 0; i < n; ++i) {
        y[i] = LShrR(x[i], s);
    }
}

inline void CodecOpVvAdd(const int16_t *a, const int16_t *b, int32_t n, int16_t *y)
{
    for (int32_t i = 0; i < n; ++i) {
        y[i] = Add(a[i], b[i]);
    }
}

inline void CodecOpVvSub(const int16_t *a, const int16_t *b, int32_t n, int16_t *y)
{
    for (int32_t i = 0; i < n; ++i) {
        y[i] = Sub(a[i], b[i]);
    }
}

inline void CodecOpVvMult(const int16_t *a, const int16_t *b, int32_t n, int16_t *y)
{
    for (int32_t i = 0; i < n; ++i) {
        y[i] = Mult(a[i], b[i]);
    }
}

inline void CodecOpVvMultR(const int16_t *a, const int16_t *b, int32_t n, int16_t *y)
{
    for (int32_t i = 0; i < n; ++i) {
        y[i] = MultR(a[i], b[i]);
    }
}

// b points at the last element of its array and is read backwards.
inline void CodecOpVvMultRd(const int16_t *a, const int16_t *b, int32_t n, int16_t *y)
{
    for (int32_t i = 0; i < n; ++i) {
        y[i] = MultR(a[i], b[-i]);
    }
}

// Largest element and, when index is given, its position (the last one among equals).
// n < 2 gives the first element at index 0, and n <= 0 reads nothing and gives 0.
inline int16_t CodecOpVecMax(const int16_t *x, int32_t n, int32_t *index)
{
    int16_t best = n > 0 ? x[0] : 0;
    int32_t position = 0;
    for (int32_t i = 1; i < n; ++i) {
        if (x[i] >= best) {
            best = x[i];
            position = i;
        }
    }
    if (index != nullptr) {
        *index = position;
    }
    return best;
}

inline int16_t CodecOpVecMaxAbs(const int16_t *x, int32_t n, int32_t *index)
{
    int16_t best = n > 0 ? AbsS(x[0]) : 0;
    int32_t position = 0;
    for (int32_t i = 1; i < n; ++i) {
        const int16_t magnitude = AbsS(x[i]);
        if (magnitude >= best) {
            best = magnitude;
            position = i;
        }
    }
    if (index != nullptr) {
        *index = position;
    }
    return best;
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
