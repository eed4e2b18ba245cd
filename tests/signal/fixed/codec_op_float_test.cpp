/*
 * Exercises a small software floating-point format that packs a 16-bit exponent and a 16-bit
 * mantissa into one 32-bit word. Edge cases are compared bit for bit, including zero mantissas,
 * saturation, exponent wrap and refused divisions. Random integers are then converted, combined
 * and decoded to double, with each result held to a relative error bound.
 */
#include "signal/fixed/codec_op_float.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The value is mantissa * 2^exponent with the mantissa taken as an integer: 16384 with exponent
// -14 is 1.
double Decode(int32_t word)
{
    return std::ldexp(static_cast<double>(FloatMantissa(word)), FloatExponent(word));
}

// The 64-bit fields take 16-bit and 32-bit results alike, so one table can serve all operators.
struct Case {
    const char *name;
    int64_t actual;
    int64_t expected;
};

TEST(CodecOpFloatTest, EdgeCases)
{
    // FloatMul and FloatAmult give the same value in different forms: 16384 squared is 2^28,
    // stored as 16384 * 2^14 or, without renormalising, as 8192 * 2^15. Callers comparing words
    // must not mix them. The wrapped exponent is 32767 + 32767 + 15 = 65549, less 65536, which is
    // 13. A zero mantissa counts as zero whatever its exponent, so adding (9, 0) returns the other
    // operand untouched.
    const std::vector<Case> cases = {
        {"ToFloat 0", CodecOpToFloat(0), 0},
        {"ToFloat 1", CodecOpToFloat(1), FloatPack(-14, 16384)},
        {"ToFloat max saturates the mantissa", CodecOpToFloat(MAX_32), FloatPack(16, MAX_16)},
        {"ToFloat -1", CodecOpToFloat(-1), FloatPack(-15, MIN_16)},
        {"FloatTo32 of ToFloat 1", CodecOpFloatTo32(CodecOpToFloat(1)), 1},
        {"FloatTo32 saturates", CodecOpFloatTo32(FloatPack(20, 16384)), MAX_32},
        {"FloatTo32 of a tiny exponent", CodecOpFloatTo32(FloatPack(MIN_16, 16384)), 0},
        {"FloatTo16 saturates", CodecOpFloatTo16(FloatPack(1, MIN_16)), MIN_16},
        {"FloatMul zero mantissa", CodecOpFloatMul(FloatPack(3, 0), FloatPack(2, 16384)), 0},
        {"FloatMul renormalises once", CodecOpFloatMul(FloatPack(0, 16384), FloatPack(0, 16384)),
            FloatPack(14, 16384)},
        {"FloatAmult no renormalisation", CodecOpFloatAmult(FloatPack(0, 16384), FloatPack(0, 16384)),
            FloatPack(15, 8192)},
        {"FloatAmult exponent wraps", FloatExponent(CodecOpFloatAmult(FloatPack(MAX_16, 16384), FloatPack(MAX_16, 16384))),
            13},
        {"FloatAMul32U zero", CodecOpFloatAMul32U(0, 5), 0},
        {"FloatDivU zero numerator", CodecOpFloatDivU(FloatPack(4, 0), FloatPack(0, 16384)), 0},
        {"FloatDivU negative numerator gives 1.0", CodecOpFloatDivU(FloatPack(0, -16384), FloatPack(0, 16384)),
            static_cast<int32_t>(0xFFF24000U)},
        {"FloatDivU zero denominator gives 1.0", CodecOpFloatDivU(FloatPack(0, 16384), 0), CODEC_OP_FLOAT_ONE},
        {"FloatDivU by a mantissa of 1 ends", CodecOpFloatDivU(FloatPack(0, 5), FloatPack(0, 1)), FloatPack(0, 5)},
        {"FloatAdd zero keeps the other", CodecOpFloatAdd(FloatPack(9, 0), FloatPack(3, -123)), FloatPack(3, -123)},
        {"FloatAdd to zero", CodecOpFloatAdd(0, FloatPack(7, 0)), FloatPack(7, 0)},
        {"FloatAdd equal exponents", CodecOpFloatAdd(FloatPack(0, 16384), FloatPack(0, 16384)), FloatPack(1, 16384)},
        {"FloatAdd cancels", CodecOpFloatAdd(FloatPack(0, 16384), FloatPack(0, -16384)), FloatPack(0, 0)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}

TEST(CodecOpFloatTest, Comparisons)
{
    struct Comparison {
        int32_t a;
        int32_t b;
        int16_t less;
    };
    // The sign decides first, then the exponent, then the mantissa. For two negative numbers the
    // larger exponent means the smaller value, so -16384 * 2^30 is below -16384 * 2^-30. Equal
    // operands give 0, as the comparison is strict.
    const std::vector<Comparison> comparisons = {
        {0, FloatPack(0, 1), 1},
        {0, FloatPack(0, -1), 0},
        {FloatPack(0, -1), 0, 1},
        {FloatPack(0, 1), 0, 0},
        {0, 0, 0},
        {FloatPack(3, 16384), FloatPack(4, 16384), 1},
        {FloatPack(4, 16384), FloatPack(3, 16384), 0},
        {FloatPack(4, -16384), FloatPack(3, 16384), 1},
        {FloatPack(2, 20000), FloatPack(2, 20002), 1},
        {FloatPack(2, 20002), FloatPack(2, 20000), 0},
        {FloatPack(-30, 16384), FloatPack(30, 16384), 1},
        {FloatPack(30, -16384), FloatPack(-30, -16384), 1},
    };
    for (const Comparison &c : comparisons) {
        EXPECT_EQ(CodecOpFloatLt(c.a, c.b), c.less) << Decode(c.a) << " < " << Decode(c.b);
    }
}

// Normalised mantissas carry 15 bits: each operator is within a few of their units.
TEST(CodecOpFloatTest, ArithmeticFollowsTheValues)
{
    // The fixed seed makes every run use the same operands, so a failure can be repeated.
    std::mt19937 generator(11);
    auto randomValue = [&generator] {
        // The random shift of 1 to 30 spreads the magnitudes over many exponents, where plain
        // random words would nearly all be large. Adding 1 rules out zero, so the division below
        // has a valid denominator.
        const auto magnitude = static_cast<int32_t>(1 + (generator() >> (1 + generator() % 30)));
        return (generator() & 1U) != 0 ? magnitude : -magnitude;
    };
    for (int i = 0; i < 20000; ++i) {
        const int32_t x = randomValue();
        const int32_t y = randomValue();
        const int32_t fx = CodecOpToFloat(x);
        const int32_t fy = CodecOpToFloat(y);
        // A normalised mantissa is at least 16384 in size, so one of its units is at most 2^-14 of
        // the value.
        ASSERT_NEAR(Decode(fx), x, std::fabs(x) * std::ldexp(1.0, -14)) << x;
        const double product = static_cast<double>(x) * y;
        ASSERT_NEAR(Decode(CodecOpFloatMul(fx, fy)), product, std::fabs(product) * std::ldexp(1.0, -12)) << x << " " << y;
        // Takes the plain integers, not the converted words, and must come just as close to the
        // product as FloatMul.
        ASSERT_NEAR(Decode(CodecOpFloatAMul32U(x, y)), product, std::fabs(product) * std::ldexp(1.0, -12)) << x << " " << y;
        const double sum = static_cast<double>(x) + y;
        // Rounded halvings, and a smaller operand shifted by at most 15: a few units of the larger.
        const double sumBound = std::fmax(std::fabs(x), std::fabs(y)) * std::ldexp(1.0, -11);
        ASSERT_NEAR(Decode(CodecOpFloatAdd(fx, fy)), sum, sumBound) << x << " " << y;
        // Compares decoded values instead of x and y, since two close integers can convert to the
        // same word.
        ASSERT_EQ(CodecOpFloatLt(fx, fy), Decode(fx) < Decode(fy) ? 1 : 0) << x << " " << y;
        // Division is tried on magnitudes only, because a negative numerator returns 1.0 and not a
        // quotient.
        const int32_t ax = x < 0 ? -x : x;
        const int32_t ay = y < 0 ? -y : y;
        const double quotient = static_cast<double>(ax) / ay;
        ASSERT_NEAR(Decode(CodecOpFloatDivU(CodecOpToFloat(ax), CodecOpToFloat(ay))), quotient,
            quotient * std::ldexp(1.0, -12)) << ax << " / " << ay;
    }
}

}  // namespace
