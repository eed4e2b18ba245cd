#ifndef WAKEUP_SIGNAL_CODEC_OP_H
#define WAKEUP_SIGNAL_CODEC_OP_H

// Extended scalar operators built on the standard ones: packed complex products, 32-bit products
// and quotients, square roots, logarithms, powers of two and powers.

#include <cmath>
#include <cstdint>

#include "signal/fixed/basic_op.h"
#include "signal/fixed/codec_op_tables.h"
#include "utils/wakeup_log.h"

constexpr const char *CODEC_OP_LIB_TAG = "codec_op_lib";

// Packed complex: real part in the low 16 bits, imaginary part in the high 16 bits.
struct Cpx16 {
    int16_t re;
    int16_t im;
};

inline Cpx16 CpxUnpack(int32_t packed)
{
    return {ExtractL(packed), ExtractH(packed)};
}

inline int32_t CpxPack(Cpx16 value)
{
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(value.im)) << 16) |
        static_cast<uint16_t>(value.re));
}

// A difference of two int16 products always fits 32 bits, and a sum only leaves them for
// (-32768)^2 + (-32768)^2, whose saturated value rounds and shifts to the same result as the
// exact one: so the saturating 32-bit steps equal exact 64-bit sums, rounded and shifted.
inline int64_t CpxRoundShift(int64_t value, int shift)
{
    return (value + (int64_t{1} << (shift - 1))) >> shift;
}

inline Cpx16 CpxMulQ15(Cpx16 x, Cpx16 y)
{
    const int64_t re = static_cast<int64_t>(LMult0(x.re, y.re)) - LMult0(x.im, y.im);
    const int64_t im = static_cast<int64_t>(LMult0(x.re, y.im)) + LMult0(x.im, y.re);
    return {Saturate(static_cast<int32_t>(CpxRoundShift(re, 15))), Saturate(static_cast<int32_t>(CpxRoundShift(im, 15)))};
}

// A quarter of the product; each part keeps the low 16 bits of its shifted sum.
inline Cpx16 CpxMulQ17(Cpx16 x, Cpx16 y)
{
    const int64_t re = static_cast<int64_t>(LMult0(x.re, y.re)) - LMult0(x.im, y.im);
    const int64_t im = static_cast<int64_t>(LMult0(x.re, y.im)) + LMult0(x.im, y.re);
    return {static_cast<int16_t>(CpxRoundShift(re, 17)), static_cast<int16_t>(CpxRoundShift(im, 17))};
}

inline int32_t CodecOpCpxMulQ15(int32_t x, int32_t y)
{
    return CpxPack(CpxMulQ15(CpxUnpack(x), CpxUnpack(y)));
}

inline int32_t CodecOpCpxMulQ17(int32_t x, int32_t y)
{
    return CpxPack(CpxMulQ17(CpxUnpack(x), CpxUnpack(y)));
}

inline int32_t CodecOpLMpy32With16R(int32_t value, int16_t a)
{
    return LMac(LShR(LAdd(LMult(a, Lo15(value)), 0x8000), 15), a, ExtractH(value));
}

// Q31 x Q31 from the 16-bit halves.
inline int32_t CodecOpLMpy32(int32_t a, int32_t b)
{
    const int16_t ah = ExtractH(a);
    const int16_t al = Lo15(a);
    const int16_t bh = ExtractH(b);
    const int16_t bl = Lo15(b);
    int32_t t = LShR(LMult(al, bl), 16);
    t = LAdd(LShR(LMult(ah, bl), 1), t);
    t = LAdd(t, LShR(LMult(bh, al), 1));
    return LMac(LShR(t, 14), ah, bh);
}

// One Newton step on a 15-bit reciprocal of a normalised, positive den: the half of the
// quotient that depends on den alone.
inline int32_t CodecOpLReciprocal(int32_t den)
{
    const int16_t denHi = ExtractH(den);
    const int16_t r = DivS(0x3FFF, denHi);
    int32_t t = LMac(LShR(LMult(r, Lo15(den)), 15), r, denHi);
    t = LSub(MAX_32, t);
    return LMac(LShR(LMult(r, Lo15(t)), 15), r, ExtractH(t));
}

// Q31 quotient for 0 <= num <= den with den normalised, given den's reciprocal.
inline int32_t CodecOpLDivideBy(int32_t num, int32_t den, int32_t reciprocal)
{
    if (num > den || num < 0 || den < 0) {
        return 0;
    }
    return LShl(CodecOpLMpy32(num, reciprocal), 2);
}

inline int32_t CodecOpLDivide(int32_t num, int32_t den)
{
    return CodecOpLDivideBy(num, den, CodecOpLReciprocal(den));
}

// A divisor of CodecOpNormDiv32 prepared once for several quotients.
struct CodecOpDivisor {
    int32_t value;
    int16_t norm;
    int32_t normalised;
    int32_t reciprocal;
};

inline CodecOpDivisor CodecOpDivisorOf(int32_t b)
{
    if (b <= 0) {
        return {b, 0, 0, 0};
    }
    const int16_t nb = NormL(b);
    const int32_t normalised = LShl(b, nb);
    return {b, nb, normalised, CodecOpLReciprocal(normalised)};
}

// a / b as a Qq number, for the prepared divisor b.
inline int32_t CodecOpNormDivBy(int32_t a, const CodecOpDivisor &b, int16_t q)
{
    if (a <= 0 || b.value <= 0) {
        return 0;
    }
    const int16_t na = NormL(a);
    const int32_t quotient = CodecOpLDivideBy(LShl(a, static_cast<int16_t>(na - 1)), b.normalised, b.reciprocal);
    return LShR(quotient, ShiftCount(static_cast<int32_t>(na) - b.norm - q + 30));
}

// a / b as a Qq number.
inline int32_t CodecOpNormDiv32(int32_t a, int32_t b, int16_t q)
{
    if (a <= 0 || b <= 0) {
        return 0;
    }
    return CodecOpNormDivBy(a, CodecOpDivisorOf(b), q);
}

// Square root of L / 2^31 in Q15 for a normalised L, by a fifth-order series of sqrt(1 + 2y).
inline int16_t CodecOpSqroot(int32_t value)
{
    int32_t t = LSub(LShR(value, 1), 0x40000000);
    const int16_t h = ExtractH(t);
    int32_t acc = LSub(t, MIN_32);
    t = LMsu(0, h, h);
    const int16_t h2 = ExtractH(t);
    acc = LAdd(acc, LShR(t, 1));
    t = LMsu(0, h, h2);
    const int16_t h3 = ExtractH(t);
    acc = LAdd(acc, LShR(t, 1));
    const int16_t p4 = RoundEtsi(LMult(h, h3));
    const int16_t p5 = RoundEtsi(LMsu(0, h2, h3));
    return MacR(LAdd(LMsu(0, 0x5000, p4), acc), 0x7000, p5);
}

// Rounded integer square root, saturated at 32767; 0 for L <= 0.
inline int16_t CodecOpSqrt(int32_t value)
{
    if (value <= 0) {
        return 0;
    }
    const uint32_t x = static_cast<uint32_t>(value);
    // The correctly rounded double root of an integer below 2^31 never reaches the next integer
    // (it stays at least 1/(2 root) below it), so truncating it gives the floor of the root.
    uint32_t root = static_cast<uint32_t>(std::sqrt(static_cast<double>(x)));
    if (x - root * root > root) {
        ++root;
    }
    return static_cast<int16_t>(root > static_cast<uint32_t>(MAX_16) ? MAX_16 : root);
}

// floor(log2 L) for L > 0, -32768 for 0, 0 for a negative L.
inline int16_t CodecOpLog2(int32_t value)
{
    if (value == 0) {
        return MIN_16;
    }
    if (value < 0) {
        return 0;
    }
    return static_cast<int16_t>(30 - NormL(value));
}

// log2(L / 2^31) in Q26 for L > 0: a quadratic in the normalised mantissa gives the fraction.
inline int32_t CodecOpfnLog2(int32_t value)
{
    const int16_t n = NormL(value);
    const int32_t y = LShl(value, n);
    const int16_t exponent = Negate(Add(n, 1));
    const int16_t h = ExtractH(y);
    const int16_t square = MultR(h, h);
    int32_t acc = LMult(square, static_cast<int16_t>(-11050));
    acc = LMac(acc, h, 32709);
    acc = LAdd(acc, LDepositH(static_cast<int16_t>(-21712)));
    const int32_t fraction = LShR(acc, 3) & 0x3FFFFFF;
    return LAdd(fraction, LDepositH(Shl(exponent, 10)));
}

// log10(L / 2^q) in Q10 for L > 0; q is taken within 0..31, the range of the table.
inline int16_t CodecOpLog10(int16_t q, int32_t value)
{
    const int16_t index = q < 0 ? 0 : (q > 31 ? 31 : q);
    const int32_t log10Q26 = LMpyLs(CodecOpfnLog2(value), 9864);
    return ExtractH(LAdd(log10Q26, CODEC_OP_LOG10_2_Q26[31] - CODEC_OP_LOG10_2_Q26[index]));
}

// log2(a / 2^q) in Q10 for a > 0, by ten straight segments over [1/2, 1).
inline int16_t MedPreciseOpLog2(int16_t a, int16_t q)
{
    if (a <= 0) {
        SIGNAL_LOGE(CODEC_OP_LIB_TAG, "index overflow in MedPreciseOpLog2");
        return 0;
    }
    const int16_t c = NormS(a);
    const int16_t d = Shl(a, c);
    const int16_t e = Shl(static_cast<int16_t>(15 - q - c), 10);
    const int16_t i = Mult(static_cast<int16_t>(d - 16384), 20);
    if (i > 9) {
        SIGNAL_LOGE(CODEC_OP_LIB_TAG, "index overflow in MedPreciseOpLog2");
        return 0;
    }
    const int16_t f = Saturate(LShR(LMult0(static_cast<int16_t>(d - LOG2_SEGMENT_START[i]), LOG2_SEGMENT_SLOPE[i]), 13));
    return static_cast<int16_t>(e + Shr(static_cast<int16_t>(LOG2_SEGMENT_BASE[i] + f), 5));
}

// 2^(f / 2^15) x 2^(i + k) for a fraction 0 <= f < 2^15, interpolated in a 33-entry table.
inline int32_t CodecOpLExp2(int16_t i, int16_t f, int16_t k)
{
    const int32_t scaled = LShl(f, 6);
    const int16_t j = ExtractH(scaled);
    const int16_t x = static_cast<int16_t>(ExtractL(LShR(scaled, 1)) & 0x7FFF);
    if (f < 0 || j > 32) {
        SIGNAL_LOGE(CODEC_OP_LIB_TAG, "index overflow in CodecOpLExp2");
        return 0;
    }
    const int16_t p = EXP2_TABLE[j];
    const int32_t interpolated = LMsu(LDepositH(p), Sub(p, EXP2_TABLE[j + 1]), x);
    return LShl(interpolated, ShiftCount(static_cast<int32_t>(i) + k - 30));
}

// (x / 2^qx) ^ (y / 2^qy) as a Qqr number; 0 for x = 0.
inline int32_t CodecOpLPower(int16_t x, int16_t qx, int16_t y, int16_t qy, int16_t qr)
{
    if (x == 0) {
        return 0;
    }
    const int16_t shift = ShiftCount(static_cast<int32_t>(qy) + 10);
    const int32_t g = LMult0(y, MedPreciseOpLog2(x, qx));
    const int32_t whole = LShR(g, shift);
    const int16_t fraction = Saturate(LShR(LSub(g, LShl(whole, shift)), ShiftCount(static_cast<int32_t>(qy) - 5)));
    return CodecOpLExp2(Saturate(whole), fraction, qr);
}

#endif
