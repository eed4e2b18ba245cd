#ifndef WAKEUP_SIGNAL_BASIC_OP_H
#define WAKEUP_SIGNAL_BASIC_OP_H

// The standard saturating fixed-point operators (Q15 int16, Q31 int32) every signal stage is
// written in. Results saturate instead of wrapping, so a chain of them never flips a sign through
// overflow. No overflow flag is kept: nothing reads it, and shared between threads it would race.

#include <cstdint>

constexpr int16_t MAX_16 = 0x7FFF;
constexpr int16_t MIN_16 = -0x8000;
constexpr int32_t MAX_32 = 0x7FFFFFFF;
constexpr int32_t MIN_32 = -0x7FFFFFFF - 1;

inline int16_t Saturate(int32_t value)
{
    if (value > MAX_16) {
        return MAX_16;
    }
    if (value < MIN_16) {
        return MIN_16;
    }
    return static_cast<int16_t>(value);
}

inline int32_t Saturate32(int64_t value)
{
    if (value > MAX_32) {
        return MAX_32;
    }
    if (value < MIN_32) {
        return MIN_32;
    }
    return static_cast<int32_t>(value);
}

// Shift counts computed in wider arithmetic are clamped into the int16 count the operators take;
// every operator treats counts beyond +-32 alike, so the clamp never changes a result.
inline int16_t ShiftCount(int32_t count)
{
    return Saturate(count);
}

inline int16_t Add(int16_t a, int16_t b)
{
    return Saturate(static_cast<int32_t>(a) + b);
}

inline int16_t Sub(int16_t a, int16_t b)
{
    return Saturate(static_cast<int32_t>(a) - b);
}

inline int16_t AbsS(int16_t a)
{
    if (a == MIN_16) {
        return MAX_16;
    }
    return static_cast<int16_t>(a < 0 ? -a : a);
}

inline int16_t Negate(int16_t a)
{
    return a == MIN_16 ? MAX_16 : static_cast<int16_t>(-a);
}

inline int16_t Shr(int16_t a, int16_t n);

inline int16_t Shl(int16_t a, int16_t n)
{
    if (n < 0) {
        return Shr(a, static_cast<int16_t>(n < -16 ? 16 : -n));
    }
    if (a == 0) {
        return 0;
    }
    if (n > 15) {
        return a > 0 ? MAX_16 : MIN_16;
    }
    const int32_t result = static_cast<int32_t>(a) * (1 << n);
    if (result != static_cast<int16_t>(result)) {
        return a > 0 ? MAX_16 : MIN_16;
    }
    return static_cast<int16_t>(result);
}

inline int16_t Shr(int16_t a, int16_t n)
{
    if (n < 0) {
        return Shl(a, static_cast<int16_t>(n < -16 ? 16 : -n));
    }
    if (n >= 15) {
        return static_cast<int16_t>(a < 0 ? -1 : 0);
    }
    return static_cast<int16_t>(a >> n);
}

inline int16_t ShrR(int16_t a, int16_t n)
{
    if (n > 15) {
        return 0;
    }
    int16_t result = Shr(a, n);
    if (n > 0 && (a & (1 << (n - 1))) != 0) {
        ++result;
    }
    return result;
}

inline int16_t Mult(int16_t a, int16_t b)
{
    return Saturate((static_cast<int32_t>(a) * b) >> 15);
}

inline int16_t MultR(int16_t a, int16_t b)
{
    return Saturate((static_cast<int32_t>(a) * b + 0x4000) >> 15);
}

inline int32_t LMult(int16_t a, int16_t b)
{
    const int32_t product = static_cast<int32_t>(a) * b;
    return product == 0x40000000 ? MAX_32 : product * 2;
}

inline int32_t LMult0(int16_t a, int16_t b)
{
    return static_cast<int32_t>(a) * b;
}

inline int16_t ExtractH(int32_t value)
{
    return static_cast<int16_t>(value >> 16);
}

inline int16_t ExtractL(int32_t value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
}

inline int32_t LDepositH(int16_t a)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(a)) << 16);
}

inline int32_t LDepositL(int16_t a)
{
    return a;
}

inline int32_t LAdd(int32_t a, int32_t b)
{
    return Saturate32(static_cast<int64_t>(a) + b);
}

inline int32_t LSub(int32_t a, int32_t b)
{
    return Saturate32(static_cast<int64_t>(a) - b);
}

inline int16_t RoundEtsi(int32_t value)
{
    return ExtractH(LAdd(value, 0x8000));
}

inline int32_t LMac(int32_t acc, int16_t a, int16_t b)
{
    return LAdd(acc, LMult(a, b));
}

inline int32_t LMsu(int32_t acc, int16_t a, int16_t b)
{
    return LSub(acc, LMult(a, b));
}

inline int16_t MacR(int32_t acc, int16_t a, int16_t b)
{
    return RoundEtsi(LMac(acc, a, b));
}

inline int32_t LNegate(int32_t value)
{
    return value == MIN_32 ? MAX_32 : -value;
}

inline int32_t LAbs(int32_t value)
{
    if (value == MIN_32) {
        return MAX_32;
    }
    return value < 0 ? -value : value;
}

inline int32_t LShR(int32_t value, int16_t n);

// Doubling n times with saturation at the first overflow equals one range check of the result.
inline int32_t LShl(int32_t value, int16_t n)
{
    if (n <= 0) {
        return LShR(value, static_cast<int16_t>(n < -32 ? 32 : -n));
    }
    if (value == 0) {
        return 0;
    }
    if (n >= 31) {
        return value > 0 ? MAX_32 : MIN_32;
    }
    if (value > (MAX_32 >> n)) {
        return MAX_32;
    }
    if (value < (MIN_32 >> n)) {
        return MIN_32;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(value) << n);
}

inline int32_t LShR(int32_t value, int16_t n)
{
    if (n < 0) {
        return LShl(value, static_cast<int16_t>(n < -32 ? 32 : -n));
    }
    if (n >= 31) {
        return value < 0 ? -1 : 0;
    }
    return value >> n;
}

inline int32_t LShrR(int32_t value, int16_t n)
{
    if (n > 31) {
        return 0;
    }
    int32_t result = LShR(value, n);
    if (n > 0 && (static_cast<uint32_t>(value) & (1U << (n - 1))) != 0) {
        ++result;
    }
    return result;
}

inline int16_t NormS(int16_t a)
{
    if (a == 0) {
        return 0;
    }
    if (a == -1) {
        return 15;
    }
    const uint32_t magnitude = static_cast<uint32_t>(a < 0 ? ~a : a);
    return static_cast<int16_t>(__builtin_clz(magnitude) - 17);
}

inline int16_t NormL(int32_t value)
{
    if (value == 0) {
        return 0;
    }
    if (value == -1) {
        return 31;
    }
    const uint32_t magnitude = static_cast<uint32_t>(value < 0 ? ~value : value);
    return static_cast<int16_t>(__builtin_clz(magnitude) - 1);
}

// Q15 quotient: the fifteen rounds of restoring division for 0 < a < b give exactly the truncated
// quotient of a x 2^15 by b, which one integer division yields. Where the standard operator would
// abort (b = 0, a > b or a negative operand) it gives 0.
inline int16_t DivS(int16_t a, int16_t b)
{
    if (b <= 0 || a < 0 || a > b || a == 0) {
        return 0;
    }
    if (a == b) {
        return MAX_16;
    }
    return static_cast<int16_t>((static_cast<int32_t>(a) << 15) / b);
}

// Splits a 32-bit value into its upper 16 bits and bits 1..15.
inline void LExtract(int32_t value, int16_t *hi, int16_t *lo)
{
    *hi = ExtractH(value);
    *lo = static_cast<int16_t>((value >> 1) & 0x7FFF);
}

inline int32_t Mpy32To16(int16_t hi, int16_t lo, int16_t n)
{
    return LMac(LMult(hi, n), Mult(lo, n), 1);
}

// Bits 1..15 of a 32-bit value, the low half of the split form.
inline int16_t Lo15(int32_t value)
{
    return static_cast<int16_t>((ExtractL(value) >> 1) & 0x7FFF);
}

// Q31 x Q15, truncated.
inline int32_t LMpyLs(int32_t value, int16_t a)
{
    return LMac(LShR(LMult(a, Lo15(value)), 15), a, ExtractH(value));
}

#endif
