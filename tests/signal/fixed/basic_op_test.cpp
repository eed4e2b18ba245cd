/*
 * Pins down the saturating 16-bit and 32-bit fixed-point operators that the signal code is built
 * on. Tables of single cases fix the behaviour at the limits, for odd shift counts and for invalid
 * divisions. Sweeps then compare shifts, norms and division with slower, more obvious forms, and
 * the split 32 by 16 multiplication is held against a double-precision product. The reference
 * shifts call each other for negative counts, which is why one is declared ahead of the other.
 */
#include "signal/fixed/basic_op.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The standard operators written the long way (loops of doublings and shifts), to check the
// closed forms against over sweeps.
int32_t ReferenceLShl(int32_t value, int16_t n);

int32_t ReferenceLShr(int32_t value, int16_t n)
{
    if (n < 0) {
        // A negative count shifts the other way. It is limited to 32 before negation because
        // -(-32768) doesn't fit 16 bits and would stay negative, sending the two functions back
        // and forth without end. A count of 32 already shifts everything out or saturates.
        return ReferenceLShl(value, static_cast<int16_t>(n < -32 ? 32 : -n));
    }
    // From 31 on only the sign is left, and shifting a 32-bit value by 32 or more is undefined in
    // C++, so these counts never reach the shift below.
    if (n >= 31) {
        return value < 0 ? -1 : 0;
    }
    // Inverting around the shift keeps the shifted number non-negative and still rounds towards
    // minus infinity: -5 by 1 becomes 4, then 2, then -3.
    return value < 0 ? ~((~value) >> n) : value >> n;
}

int32_t ReferenceLShl(int32_t value, int16_t n)
{
    if (n <= 0) {
        return ReferenceLShr(value, static_cast<int16_t>(n < -32 ? 32 : -n));
    }
    for (; n > 0; --n) {
        // Tests before doubling, so the multiplication can't overflow. 0x3FFFFFFF may still double
        // to 0x7FFFFFFE, and -0x40000000 doubles exactly to MIN_32, so neither counts as
        // saturation.
        if (value > 0x3FFFFFFF) {
            return MAX_32;
        }
        if (value < static_cast<int32_t>(0xC0000000U)) {
            return MIN_32;
        }
        value *= 2;
    }
    return value;
}

// Counts the left shifts that bring a value to the top of the 16-bit range without changing its
// sign: 5 needs 12, giving 20480.
int16_t ReferenceNormS(int16_t a)
{
    if (a == 0) {
        return 0;
    }
    // The inverse of -1 is 0, which no amount of doubling brings to 0x4000, so the loop below
    // would never end. Zero is handled first for the same reason.
    if (a == -1) {
        return 15;
    }
    // Inverting instead of negating keeps -32768 in range and places the negative limit correctly:
    // -16384 becomes 16383 and needs one shift, -16385 becomes 16384 and needs none.
    int32_t x = a < 0 ? ~a : a;
    int16_t n = 0;
    for (; x < 0x4000; ++n) {
        x <<= 1;
    }
    return n;
}

int16_t ReferenceNormL(int32_t value)
{
    if (value == 0) {
        return 0;
    }
    if (value == -1) {
        return 31;
    }
    int64_t x = value < 0 ? ~value : value;
    int16_t n = 0;
    for (; x < 0x40000000; ++n) {
        x <<= 1;
    }
    return n;
}

int16_t ReferenceShl(int16_t a, int16_t n)
{
    if (n < 0) {
        // Relies on Shr itself, so for negative counts the sweep shows that the two operators
        // agree, while the values of Shr are fixed by the case table.
        return Shr(a, static_cast<int16_t>(n < -16 ? 16 : -n));
    }
    // Capping the count at 40 keeps the product below 2^56 and thus inside 64 bits. 3 shifted by
    // 14 gives 49152, which doesn't fit 16 bits and becomes MAX_16; 0 remains 0 for any count.
    const int64_t result = static_cast<int64_t>(a) * (int64_t{1} << (n > 40 ? 40 : n));
    if ((n > 15 && a != 0) || result != static_cast<int16_t>(result)) {
        return a > 0 ? MAX_16 : MIN_16;
    }
    return static_cast<int16_t>(result);
}

struct Case16 {
    const char *name;
    int16_t actual;
    int16_t expected;
};

struct Case32 {
    const char *name;
    int32_t actual;
    int32_t expected;
};

TEST(BasicOpTest, SixteenBitOperatorsSaturateAtBothBounds)
{
    // Mult drops the low bits towards minus infinity, so -1 * 1 stays -1, while MultR adds half a
    // unit first: (16384 + 16384) >> 15 = 1. DivS gives a Q15 quotient: 1/3 is 32768 / 3,
    // truncated to 10922. It answers 0 for a zero denominator, a negative operand or a numerator
    // above the denominator, and MAX_16 for equal operands, since 1.0 has no Q15 form.
    const std::vector<Case16> cases = {
        {"Saturate high", Saturate(40000), MAX_16},
        {"Saturate low", Saturate(-40000), MIN_16},
        {"Add high", Add(30000, 30000), MAX_16},
        {"Add low", Add(-30000, -30000), MIN_16},
        {"Sub high", Sub(30000, -30000), MAX_16},
        {"Sub low", Sub(-30000, 30000), MIN_16},
        {"AbsS min", AbsS(MIN_16), MAX_16},
        {"AbsS negative", AbsS(-5), 5},
        {"Negate min", Negate(MIN_16), MAX_16},
        {"Negate", Negate(7), -7},
        {"Mult min min", Mult(MIN_16, MIN_16), MAX_16},
        {"Mult truncates", Mult(-1, 1), -1},
        {"MultR min min", MultR(MIN_16, MIN_16), MAX_16},
        {"MultR rounds", MultR(16384, 1), 1},
        {"Shl 1 by 16", Shl(1, 16), MAX_16},
        {"Shl 0 by 40", Shl(0, 40), 0},
        {"Shl overflow low", Shl(-16385, 1), MIN_16},
        {"Shl negative count", Shl(-64, -3), -8},
        {"Shl count below -16", Shl(-5, -100), -1},
        {"Shr -1 by 20", Shr(-1, 20), -1},
        {"Shr 5 by 15", Shr(5, 15), 0},
        {"Shr negative count", Shr(3, -2), 12},
        {"Shr negative count saturates", Shr(3, -20), MAX_16},
        {"ShrR 3 by 1", ShrR(3, 1), 2},
        {"ShrR by 16", ShrR(MAX_16, 16), 0},
        {"ShrR -3 by 1", ShrR(-3, 1), -1},
        {"ShrR negative count", ShrR(3, -1), 6},
        {"ExtractH", ExtractH(static_cast<int32_t>(0x8001FFFFU)), static_cast<int16_t>(0x8001)},
        {"ExtractL", ExtractL(0x0001FFFF), -1},
        {"RoundEtsi saturates", RoundEtsi(MAX_32), MAX_16},
        {"RoundEtsi", RoundEtsi(0x00018000), 2},
        {"MacR", MacR(0, 16384, 16384), 8192},
        {"NormS 0", NormS(0), 0},
        {"NormS -1", NormS(-1), 15},
        {"NormS 1", NormS(1), 14},
        {"NormS min", NormS(MIN_16), 0},
        {"NormS -16385", NormS(-16385), 0},
        {"NormS -16384", NormS(-16384), 1},
        {"NormL 0", NormL(0), 0},
        {"NormL -1", NormL(-1), 31},
        {"NormL 1", NormL(1), 30},
        {"NormL min", NormL(MIN_32), 0},
        {"DivS 5/3", DivS(5, 3), 0},
        {"DivS 1/0", DivS(1, 0), 0},
        {"DivS -1/5", DivS(-1, 5), 0},
        {"DivS 1/-5", DivS(1, -5), 0},
        {"DivS 0/5", DivS(0, 5), 0},
        {"DivS 7/7", DivS(7, 7), MAX_16},
        {"DivS 16384/32767", DivS(16384, 32767), 16384},
        {"DivS 1/3", DivS(1, 3), 10922},
    };
    for (const Case16 &c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}

TEST(BasicOpTest, ThirtyTwoBitOperatorsSaturateAtBothBounds)
{
    // LMult doubles the product, so only MIN_16 squared, 2^31, overflows; LMult0 doesn't double
    // and holds the same square as 2^30. The rounding shift takes halves upwards: 3 by 1 gives 2,
    // and -3 by 1 gives -1. At 31 it can still round 0x40000000 up to 1, but at 32 even MAX_32
    // gives 0.
    const std::vector<Case32> cases = {
        {"LMult min min", LMult(MIN_16, MIN_16), MAX_32},
        {"LMult doubles", LMult(-3, 5), -30},
        {"LMult0 min min", LMult0(MIN_16, MIN_16), 0x40000000},
        {"LDepositH", LDepositH(-2), static_cast<int32_t>(0xFFFE0000U)},
        {"LDepositL", LDepositL(-2), -2},
        {"LAdd high", LAdd(MAX_32, 1), MAX_32},
        {"LAdd low", LAdd(MIN_32, -1), MIN_32},
        {"LSub high", LSub(MAX_32, -1), MAX_32},
        {"LSub low", LSub(MIN_32, 1), MIN_32},
        {"LMac saturates", LMac(MAX_32, 1, 1), MAX_32},
        {"LMsu saturates", LMsu(MIN_32, 1, 1), MIN_32},
        {"LNegate min", LNegate(MIN_32), MAX_32},
        {"LAbs min", LAbs(MIN_32), MAX_32},
        {"LAbs", LAbs(-9), 9},
        {"LShl 0x40000000 by 1", LShl(0x40000000, 1), MAX_32},
        {"LShl low", LShl(-0x40000001, 1), MIN_32},
        {"LShl exact low", LShl(-0x40000000, 1), MIN_32},
        {"LShl negative count", LShl(-64, -3), -8},
        {"LShr by -40 is LShl by 32", LShR(1, -40), MAX_32},
        {"LShr by -40 of 0", LShR(0, -40), 0},
        {"LShr -1 by 40", LShR(-1, 40), -1},
        {"LShr by 31", LShR(MAX_32, 31), 0},
        {"LShrR by 32", LShrR(MAX_32, 32), 0},
        {"LShrR rounds", LShrR(3, 1), 2},
        {"LShrR by 31", LShrR(0x40000000, 31), 1},
        {"LShrR negative", LShrR(-3, 1), -1},
        {"Mpy32To16", Mpy32To16(16384, 0, 16384), 0x20000000},
        {"LMpyLs", LMpyLs(0x40000000, 16384), 0x20000000},
    };
    for (const Case32 &c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}

TEST(BasicOpTest, ShiftsAndNormsEqualTheirLoopForms)
{
    // Mostly values on either side of a power of two, where the norm changes by one and a shift
    // starts to saturate.
    const std::vector<int32_t> values = {0, 1, -1, 2, -2, 3, 0x3FFF, 0x4000, -0x4000, 0x7FFF, -0x8000, 0x12345,
        0x3FFFFFFF, 0x40000000, -0x40000000, -0x40000001, MAX_32, MIN_32, 0x00FFFFFF, -0x01000000};
    for (int32_t value : values) {
        EXPECT_EQ(NormL(value), ReferenceNormL(value)) << value;
        // Goes beyond the word width in both directions, where a closed form must not pass the raw
        // count on to the C++ shift.
        for (int n = -40; n <= 40; ++n) {
            const auto count = static_cast<int16_t>(n);
            EXPECT_EQ(LShl(value, count), ReferenceLShl(value, count)) << value << " << " << n;
            EXPECT_EQ(LShR(value, count), ReferenceLShr(value, count)) << value << " >> " << n;
        }
    }
    // The 32-bit counter can step past 32767 and end the loop; a 16-bit one never could. Steps of
    // 7 start at MIN_16 and also land on -1, the special case of the norm.
    for (int32_t a = MIN_16; a <= MAX_16; a += 7) {
        const auto a16 = static_cast<int16_t>(a);
        EXPECT_EQ(NormS(a16), ReferenceNormS(a16)) << a;
        for (int n = -18; n <= 18; ++n) {
            EXPECT_EQ(Shl(a16, static_cast<int16_t>(n)), ReferenceShl(a16, static_cast<int16_t>(n))) << a << " " << n;
        }
    }
}

TEST(BasicOpTest, DivSIsTheTruncatedQ15Quotient)
{
    for (int32_t b = 1; b <= MAX_16; b += 97) {
        // The step grows with the divisor, so each divisor gets about 50 numerators at most.
        // Numerators stay below the divisor because equality saturates and anything larger is
        // refused.
        for (int32_t a = 1; a < b; a += 1 + b / 50) {
            // The numerator is below 32767, so the shifted value stays under 2^30 and fits 32
            // bits.
            const int32_t expected = (a << 15) / b;
            ASSERT_EQ(DivS(static_cast<int16_t>(a), static_cast<int16_t>(b)), expected) << a << "/" << b;
        }
    }
}

TEST(BasicOpTest, ExtractAndMultiplyInSplitForm)
{
    int16_t hi = 0;
    int16_t lo = 0;
    LExtract(static_cast<int32_t>(0x89ABCDEFU), &hi, &lo);
    EXPECT_EQ(hi, static_cast<int16_t>(0x89AB));
    // The low half is stored as 15 bits and is never negative: 0xCDEF becomes 0x66F7.
    EXPECT_EQ(lo, (0xCDEF >> 1) & 0x7FFF);
    // The split form drops only the lowest bit: hi x 2^16 + lo x 2 is the value without it.
    EXPECT_EQ(static_cast<int32_t>(hi) * 65536 + lo * 2, static_cast<int32_t>(0x89ABCDEEU));

    // Q31 x Q15 within two units of the exact product: the dropped lowest bit of the Q31 operand
    // and the truncated low product.
    for (int32_t value : {MAX_32, 0x12345678, -0x12345678, MIN_32, 1000}) {
        for (int a : {32767, -32768, 12345, -3}) {
            // The product needs at most 47 bits, so a double holds it exactly. The clamp matters
            // for MIN_32 times -32768, whose true result of 2^31 is one more than MAX_32.
            const double exact = std::clamp(static_cast<double>(value) * a / 32768.0,
                static_cast<double>(MIN_32), static_cast<double>(MAX_32));
            const double got = LMpyLs(value, static_cast<int16_t>(a));
            EXPECT_NEAR(got, exact, 2.0) << value << " " << a;
        }
    }
}

}  // namespace
