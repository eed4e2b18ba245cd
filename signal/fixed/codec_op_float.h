#ifndef WAKEUP_SIGNAL_CODEC_OP_FLOAT_H
#define WAKEUP_SIGNAL_CODEC_OP_FLOAT_H

// Pseudo-float operators: a word holds a signed exponent e in its high half and a signed
// mantissa m in its low half, the value m x 2^e; any word whose mantissa is 0 is zero.

#include <cstdint>

#include "signal/fixed/basic_op.h"
#include "signal/fixed/codec_op.h"

// 1.0 as exponent -14, mantissa 16384.
constexpr int32_t CODEC_OP_FLOAT_ONE = static_cast<int32_t>(0xFFF24000U);

inline int16_t FloatExponent(int32_t value)
{
    return ExtractH(value);
}

inline int16_t FloatMantissa(int32_t value)
{
    return ExtractL(value);
}

inline int32_t FloatPack(int16_t exponent, int16_t mantissa)
{
    return CpxPack({mantissa, exponent});
}

inline int32_t CodecOpToFloat(int32_t value)
{
    if (value == 0) {
        return 0;
    }
    const int16_t exponent = static_cast<int16_t>(16 - NormL(value));
    return FloatPack(exponent, Saturate(LShrR(value, exponent)));
}

inline int32_t CodecOpFloatTo32(int32_t value)
{
    const int16_t exponent = FloatExponent(value);
    const int16_t mantissa = FloatMantissa(value);
    if (exponent >= 0) {
        return LShl(mantissa, exponent);
    }
    return LShrR(mantissa, ShiftCount(-static_cast<int32_t>(exponent)));
}

inline int16_t CodecOpFloatTo16(int32_t value)
{
    return Saturate(CodecOpFloatTo32(value));
}

inline int32_t CodecOpFloatMul(int32_t a, int32_t b)
{
    const int16_t ma = FloatMantissa(a);
    const int16_t mb = FloatMantissa(b);
    if (ma == 0 || mb == 0) {
        return 0;
    }
    int16_t mantissa = Mult(ma, mb);
    int16_t exponent = Add(Add(FloatExponent(a), FloatExponent(b)), 15);
    if (AbsS(mantissa) < 16384) {
        mantissa = Shl(mantissa, 1);
        exponent = Sub(exponent, 1);
    }
    return FloatPack(exponent, mantissa);
}

// Like CodecOpFloatMul without renormalisation; the exponent wraps modulo 2^16.
inline int32_t CodecOpFloatAmult(int32_t a, int32_t b)
{
    const int16_t ma = FloatMantissa(a);
    const int16_t mb = FloatMantissa(b);
    if (ma == 0 || mb == 0) {
        return 0;
    }
    const uint16_t exponent = static_cast<uint16_t>(static_cast<uint16_t>(FloatExponent(a)) +
        static_cast<uint16_t>(FloatExponent(b)) + 15U);
    return FloatPack(static_cast<int16_t>(exponent), Mult(ma, mb));
}

// Product of two 32-bit integers as a pseudo-float.
inline int32_t CodecOpFloatAMul32U(int32_t a, int32_t b)
{
    if (a == 0 || b == 0) {
        return 0;
    }
    const int16_t ca = CodecOpLog2(LAbs(a));
    const int16_t cb = CodecOpLog2(LAbs(b));
    const int16_t mantissa = Mult(ExtractL(LShR(a, static_cast<int16_t>(ca - 14))),
        ExtractL(LShR(b, static_cast<int16_t>(cb - 14))));
    return FloatPack(static_cast<int16_t>(ca + cb - 13), mantissa);
}

// Quotient of positive operands; a zero numerator gives 0, a negative numerator or a
// non-positive denominator gives 1.0.
inline int32_t CodecOpFloatDivU(int32_t a, int32_t b)
{
    const int16_t ma = FloatMantissa(a);
    const int16_t mb = FloatMantissa(b);
    if (ma == 0) {
        return 0;
    }
    if (ma < 0 || mb <= 0) {
        return CODEC_OP_FLOAT_ONE;
    }
    // Rounded halving never takes 1 below 1, so a denominator of 1 would loop forever; fifteen
    // halvings bring every other mantissa below the denominator, and 15 is the right count for 1.
    int16_t halvings = 0;
    for (int16_t t = ma; t >= mb && halvings < 15; t = ShrR(t, 1)) {
        ++halvings;
    }
    const int16_t shift = static_cast<int16_t>(15 - halvings);
    const int16_t mantissa = Saturate(LShl(ma, shift) / mb);
    const int32_t exponent = static_cast<int32_t>(FloatExponent(a)) - FloatExponent(b) - shift;
    return FloatPack(Saturate(exponent), mantissa);
}

inline int16_t FloatExponentGap(int16_t larger, int16_t smaller)
{
    const int32_t gap = static_cast<int32_t>(larger) - smaller + 1;
    return static_cast<int16_t>(gap > 15 ? 15 : gap);
}

inline int32_t CodecOpFloatAdd(int32_t a, int32_t b)
{
    if (FloatMantissa(a) == 0) {
        return b;
    }
    if (FloatMantissa(b) == 0) {
        return a;
    }
    const bool aLarger = FloatExponent(a) > FloatExponent(b);
    const int32_t u = aLarger ? a : b;
    const int32_t v = aLarger ? b : a;
    const int16_t exponent = FloatExponent(u);
    const int16_t gap = FloatExponentGap(exponent, FloatExponent(v));
    const int16_t sum = Add(ShrR(FloatMantissa(u), 1), ShrR(FloatMantissa(v), gap));
    if (AbsS(sum) >= 16384) {
        return FloatPack(Add(exponent, 1), sum);
    }
    return FloatPack(exponent, Shl(sum, 1));
}

inline int16_t CodecOpFloatLt(int32_t a, int32_t b)
{
    const int16_t ma = FloatMantissa(a);
    const int16_t mb = FloatMantissa(b);
    if (ma == 0) {
        return mb > 0 ? 1 : 0;
    }
    if (mb == 0) {
        return ma < 0 ? 1 : 0;
    }
    const int16_t ea = FloatExponent(a);
    const int16_t eb = FloatExponent(b);
    int16_t sideA;
    int16_t sideB;
    if (eb > ea) {
        sideB = ShrR(mb, 1);
        sideA = ShrR(ma, FloatExponentGap(eb, ea));
    } else {
        sideA = ShrR(ma, 1);
        sideB = ShrR(mb, FloatExponentGap(ea, eb));
    }
    return sideA < sideB ? 1 : 0;
}

#endif
