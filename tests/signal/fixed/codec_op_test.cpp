/*
 * Checks the scalar fixed-point operators in three ways. Tables of hand-worked edge cases pin
 * exact results, a step-by-step model pins the complex products bit for bit, and the approximating
 * operators are compared with double-precision maths. In that last group the tolerance is built
 * from the method's own error terms (polynomial or chord error, truncation, table rounding), so a
 * test fails when an operator strays from its method, not merely when it is inexact. Random
 * operands come from generators with fixed seeds, which makes a failure repeatable.
 */
#include "signal/fixed/codec_op.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace {
using WakeupTest::LogCapture;

// Scale factors of the fixed-point formats: dividing a raw integer by one of these gives its real
// value. They are powers of two, so a double holds them exactly and scaling a 32-bit value adds no
// error to the reference.
constexpr double Q15 = 32768.0;
constexpr double Q26 = 67108864.0;
constexpr double Q31 = 2147483648.0;

// Both values are 64-bit so that packed pairs, 16-bit and 32-bit results and plain conditions
// (compared with 1) share one table. The operator runs while the table is being built, before the
// first expectation is checked.
struct Case {
    const char *name;
    int64_t actual;
    int64_t expected;
};

// The real part has to land in the low half and the imaginary part in the high half, since the
// model further down takes them apart with ExtractL and ExtractH.
int32_t Packed(int16_t re, int16_t im)
{
    return CpxPack({re, im});
}

TEST(CodecOpTest, EdgeCases)
{
    // Some rows worked out. "i x i": 0 - 16384 * 16384 = -2^28, and over 2^15 that is -8192.
    // "CpxMulQ15 rounds": 3 * 16384 / 32768 = 1.5, which goes up to 2. "LMpy32With16R rounds":
    // 65534 / 32768 = 1.99994, so 2. "LPower 1/2 squared": 1024 in Q9 is the exponent 2, and 0.25
    // in Q15 is 8192. "LDivide equal" accepts a small band because a quotient of 1 does not fit in
    // Q31.
    const std::vector<Case> cases = {
        {"CpxMulQ15 saturates", CodecOpCpxMulQ15(Packed(MIN_16, 0), Packed(MIN_16, 0)), Packed(MAX_16, 0)},
        {"CpxMulQ15 i x i", CodecOpCpxMulQ15(Packed(0, 16384), Packed(0, 16384)), Packed(-8192, 0)},
        {"CpxMulQ15 rounds", CodecOpCpxMulQ15(Packed(3, 0), Packed(16384, 0)), Packed(2, 0)},
        {"CpxMulQ17 quarter", CodecOpCpxMulQ17(Packed(16384, 16384), Packed(16384, 0)), Packed(2048, 2048)},
        {"CpxMulQ17 min x min", CodecOpCpxMulQ17(Packed(MIN_16, MIN_16), Packed(MIN_16, MIN_16)),
            Packed(0, 16384)},
        {"LMpy32With16R rounds", CodecOpLMpy32With16R(0x0000FFFE, 1), 2},
        {"LDivide num > den", CodecOpLDivide(5, 4), 0},
        {"LDivide negative num", CodecOpLDivide(-1, 0x40000000), 0},
        {"LDivide negative den", CodecOpLDivide(-5, -4), 0},
        {"LDivide equal", CodecOpLDivide(0x40000000, 0x40000000) >= MAX_32 - 64, 1},
        {"NormDiv32 a = 0", CodecOpNormDiv32(0, 5, 15), 0},
        {"NormDiv32 b < 0", CodecOpNormDiv32(5, -5, 15), 0},
        {"NormDiv32 saturates", CodecOpNormDiv32(MAX_32, 1, 15), MAX_32},
        {"Sqroot of 2^30", CodecOpSqroot(0x40000000), 23188},
        {"Sqrt 2^28", CodecOpSqrt(1 << 28), 16384},
        {"Sqrt 2^30 saturates", CodecOpSqrt(1 << 30), MAX_16},
        {"Sqrt 0", CodecOpSqrt(0), 0},
        {"Sqrt negative", CodecOpSqrt(-4), 0},
        {"Sqrt rounds up", CodecOpSqrt(7), 3},
        {"Sqrt rounds down", CodecOpSqrt(6), 2},
        {"Log2 0", CodecOpLog2(0), MIN_16},
        {"Log2 1", CodecOpLog2(1), 0},
        {"Log2 -5", CodecOpLog2(-5), 0},
        {"Log2 max", CodecOpLog2(MAX_32), 30},
        {"Log10 q above 31 is 31", CodecOpLog10(40, 12345), CodecOpLog10(31, 12345)},
        {"Log10 of 10", CodecOpLog10(0, 10) >= 1022 && CodecOpLog10(0, 10) <= 1024, 1},
        {"PreciseLog2 of 1/2", MedPreciseOpLog2(16384, 15), -1024},
        {"PreciseLog2 of 1", MedPreciseOpLog2(1, 0), 0},
        {"LExp2 of 1", CodecOpLExp2(0, 0, 30), 1 << 30},
        {"LExp2 negative count shifts plainly", CodecOpLExp2(0, 0, 0), 1},
        {"LExp2 saturates", CodecOpLExp2(5, 0, 30), MAX_32},
        {"LPower x = 0", CodecOpLPower(0, 15, 512, 9, 15), 0},
        {"LPower 1/2 squared", CodecOpLPower(16384, 15, 1024, 9, 15), 8192},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it; the row's name
    // identifies it in the output.
    for (const Case &c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}

// The complex products as their saturating 32-bit steps read, over every corner and random parts.
TEST(CodecOpTest, ComplexProductsEqualTheirSaturatingSteps)
{
    // The order of steps decides the bits: the two products are combined at full width and rounded
    // once by the shift, not rounded separately. With MIN_16 in all four parts the imaginary sum
    // is 2^30 + 2^30, which LAdd clips to 2^31 - 1; a shift of 17 rounds that to 16384. A shift of
    // 15 would give 65536, hence the final Saturate there. After a shift of 17 the magnitude is at
    // most 16384, so taking the low half loses nothing.
    auto stepwise = [](int32_t x, int32_t y, int16_t shift, bool saturate) {
        const int16_t xr = ExtractL(x);
        const int16_t xi = ExtractH(x);
        const int16_t yr = ExtractL(y);
        const int16_t yi = ExtractH(y);
        const int32_t re = LShrR(LSub(LMult0(xr, yr), LMult0(xi, yi)), shift);
        const int32_t im = LShrR(LAdd(LMult0(xr, yi), LMult0(xi, yr)), shift);
        return saturate ? Packed(Saturate(re), Saturate(im)) : Packed(ExtractL(re), ExtractL(im));
    };
    // Nine corners and thirty random parts make 39^4, about 2.3 million, operand pairs. ASSERT in
    // the inner loop ends the test at the first mismatch instead of printing a flood of them.
    std::vector<int16_t> parts = {MIN_16, MIN_16 + 1, -16384, -1, 0, 1, 16384, MAX_16 - 1, MAX_16};
    std::mt19937 generator(5);
    for (int i = 0; i < 30; ++i) {
        parts.push_back(static_cast<int16_t>(generator()));
    }
    for (int16_t a : parts) {
        for (int16_t b : parts) {
            for (int16_t c : parts) {
                for (int16_t d : parts) {
                    const int32_t x = Packed(a, b);
                    const int32_t y = Packed(c, d);
                    ASSERT_EQ(CodecOpCpxMulQ15(x, y), stepwise(x, y, 15, true)) << a << " " << b << " " << c << " " << d;
                    ASSERT_EQ(CodecOpCpxMulQ17(x, y), stepwise(x, y, 17, false)) << a << " " << b << " " << c << " " << d;
                }
            }
        }
    }
}

TEST(CodecOpTest, TableIndicesOutsideTheirTablesAreRefusedWithTheirLine)
{
    // Holds a callable, not a result, because the operator must run while the log capture of its
    // own row exists.
    struct Refusal {
        const char *name;
        std::function<int32_t()> call;
        const char *line;
    };
    const std::vector<Refusal> refusals = {
        {"log2 of 0", [] { return MedPreciseOpLog2(0, 0); }, "index overflow in MedPreciseOpLog2"},
        {"log2 of a negative", [] { return MedPreciseOpLog2(-5, 0); }, "index overflow in MedPreciseOpLog2"},
        {"exp2 of a negative fraction", [] { return CodecOpLExp2(0, -1, 30); }, "index overflow in CodecOpLExp2"},
    };
    for (const Refusal &r : refusals) {
        // Created before the call and anew for each row: the first two rows expect the same text,
        // so a shared capture could let one pass on the other's line.
        LogCapture capture;
        EXPECT_EQ(r.call(), 0) << r.name;
        EXPECT_TRUE(capture.Has(VEX_LOG_ERROR, "codec_op_lib", r.line)) << r.name;
    }
}

TEST(CodecOpTest, SquareRootsFollowTheirMethods)
{
    // Exact rounded integer root.
    for (int64_t x = 0; x <= MAX_32; x += 1 + x / 3) {
        // The loop counter is 64-bit because it steps past MAX_32 before the loop ends; the
        // narrowing here is within range by the loop condition.
        const auto value = static_cast<int32_t>(x);
        // The clip matters near the top: from about 32767.5 squared upwards the rounded root would
        // be 32768, which int16 cannot hold.
        const double expected = std::fmin(std::floor(std::sqrt(static_cast<double>(x)) + 0.5), MAX_16);
        ASSERT_EQ(CodecOpSqrt(value), expected) << x;
    }
    // The series: within rounding of the fifth-order polynomial of sqrt(1 + 2y) it evaluates.
    for (int64_t x = 0x40000000; x <= MAX_32; x += 99991) {
        // With this y, 1 + 2y equals x / 2^31, so the sweep from 2^30 upwards covers y from -1/4
        // to just under 0.
        const double y = static_cast<double>(x) / (2.0 * Q31) - 0.5;
        // The reference is the truncated series, not the true root. At x = 2^30, y is -1/4 and the
        // series gives 0.70764, or 23188 in Q15, while the exact root would be 23170. Comparing
        // with std::sqrt would therefore break the tolerance of 3 at the low end.
        const double series = 1 + y - y * y / 2 + y * y * y / 2 - 5 * std::pow(y, 4) / 8 + 7 * std::pow(y, 5) / 8;
        ASSERT_NEAR(CodecOpSqroot(static_cast<int32_t>(x)), std::fmin(Q15 * series, MAX_16), 3.0) << x;
    }
}

// Sweeps positive 32-bit values spread over every octave.
std::vector<int32_t> PositiveSweep()
{
    std::vector<int32_t> values;
    // The step is 1 below 997 and about a thousandth of x above it, so small values are covered
    // one by one and large octaves get roughly 690 points apiece. The 64-bit counter avoids
    // overflow at the last step.
    for (int64_t x = 1; x <= MAX_32; x += 1 + x / 997) {
        values.push_back(static_cast<int32_t>(x));
    }
    return values;
}

TEST(CodecOpTest, LogarithmsFollowTheirApproximations)
{
    // The quadratic's own error over [1/2, 1), plus one unit of the Q15 mantissa it is fed.
    double polynomialError = 0.0;
    for (int i = 0; i <= 20000; ++i) {
        const double x = 0.5 + 0.5 * i / 20000.0;
        // The quadratic yields a quarter of log2(x), hence the factor 4 below. At x = 1/2 it gives
        // -8120 / 32768, and four times that is -0.9912 instead of -1, an error near 0.009.
        // Measuring the worst such error here keeps the bound tied to the coefficients.
        const double quarter = (-11050.0 * x * x + 32709.0 * x - 21712.0) / Q15;
        polynomialError = std::fmax(polynomialError, std::fabs(4.0 * quarter - std::log2(x)));
    }
    // One Q15 unit on a mantissa of at least 1/2 is a relative change of at most 2 / 2^15;
    // dividing by ln 2 turns that into an error in log2.
    const double fnLog2Bound = polynomialError + 2.0 / Q15 / std::log(2.0);
    for (int32_t value : PositiveSweep()) {
        EXPECT_EQ(CodecOpLog2(value), static_cast<int16_t>(std::floor(std::log2(value))));
        // CodecOpfnLog2 takes its argument as a Q31 fraction and answers in Q26, so 2^30 stands
        // for 1/2 and should come out near -2^26.
        const double exact = std::log2(value / Q31);
        ASSERT_NEAR(CodecOpfnLog2(value) / Q26, exact, fnLog2Bound) << value;
        // Here q moves the binary point of the argument, which subtracts q * log10(2). The bound
        // is the log2 bound scaled by log10(2), plus one unit of the Q10 result.
        for (int16_t q : {0, 15, 31}) {
            ASSERT_NEAR(CodecOpLog10(q, value) / 1024.0, std::log10(value) - q * std::log10(2.0),
                fnLog2Bound * std::log10(2.0) + 1.0 / 1024.0) << value << " q " << q;
        }
    }
    // Chords over segments 1/20 wide: h^2 / (8 x^2 ln 2) at x = 1/2, plus the Q5 and Q10 truncations.
    const double chordError = 0.05 * 0.05 / (8.0 * 0.25 * std::log(2.0));
    // The counter is wider than the argument because an int16_t could never exceed MAX_16 and the
    // loop would not end.
    for (int32_t a = 1; a <= MAX_16; ++a) {
        for (int16_t q : {0, 15}) {
            ASSERT_NEAR(MedPreciseOpLog2(static_cast<int16_t>(a), q) / 1024.0, std::log2(a) - q,
                chordError + 2.0 / 1024.0) << a << " q " << q;
        }
    }
}

TEST(CodecOpTest, PowersFollowTheirApproximations)
{
    // Chords of 2^x over steps of 1/32, plus the rounding of the Q14 table.
    const double chordError = std::pow(std::log(2.0) / 32.0, 2) / 8.0 * 2.0;
    const double exp2Bound = chordError + 0.5 / 16384.0;
    // The whole part -10 and the scale 30 combine to 2^20, so results lie between 2^20 and 2^21:
    // far from saturation, yet large enough for the relative error to outweigh the last unit.
    for (int32_t f = 0; f <= MAX_16; ++f) {
        const double exact = std::pow(2.0, f / Q15 + 20);
        ASSERT_NEAR(CodecOpLExp2(-10, static_cast<int16_t>(f), 30), exact, exact * exp2Bound + 1.0) << f;
    }
    // (x / 2^15)^(y / 2^9): the log2 error of the segments, scaled by the exponent, then exp2's.
    const double log2Bound = 0.05 * 0.05 / (8.0 * 0.25 * std::log(2.0)) + 2.0 / 1024.0;
    for (int32_t x = 64; x <= MAX_16; x += 61) {
        for (int16_t y : {256, 512, 1024, 1536, -512}) {
            const double power = y / 512.0;
            const double exact = std::pow(x / Q15, power) * Q15;
            if (exact >= MAX_32) {
                continue;
            }
            // An error in log2 is multiplied by the exponent and then becomes a ratio through 2^e
            // - 1. For a power of 3 that is about 0.0113 in the exponent, or 0.8 per cent of the
            // result. The extra 1.0 in the check covers results close to zero, such as 64 cubed,
            // which is 2^-12 of a unit.
            const double relative = std::pow(2.0, log2Bound * std::fabs(power) + 1.0 / Q15) - 1.0 + exp2Bound;
            ASSERT_NEAR(CodecOpLPower(static_cast<int16_t>(x), 15, y, 9, 15), exact, exact * relative + 1.0)
                << x << " ^ " << power;
        }
    }
}

TEST(CodecOpTest, ProductsAndQuotientsFollowTheirMethods)
{
    std::mt19937 generator(7);
    for (int i = 0; i < 20000; ++i) {
        const auto a = static_cast<int32_t>(generator());
        const auto b = static_cast<int32_t>(generator());
        // Truncated partial products and the two dropped lowest bits: a few units.
        const double product = std::fmin(static_cast<double>(a) * b / Q31, MAX_32);
        ASSERT_NEAR(CodecOpLMpy32(a, b), product, 4.0) << a << " " << b;
        const auto a16 = static_cast<int16_t>(b);
        ASSERT_NEAR(CodecOpLMpy32With16R(a, a16), static_cast<double>(a) * a16 / Q15, 2.0) << a << " " << a16;
    }
    // One Newton step on a 15-bit reciprocal squares its 2^-13 error: 2^-26 relative, plus the
    // truncations of the products.
    for (int i = 0; i < 20000; ++i) {
        // The denominator is kept normalised, with bit 30 set, so it lies between 2^30 and MAX_32.
        const auto den = static_cast<int32_t>(0x40000000U + generator() % 0x40000000U);
        // The numerator may equal the denominator but not exceed it, since the edge cases show
        // that a larger one yields 0. The addition is unsigned so that a denominator of MAX_32
        // does not overflow.
        const auto num = static_cast<int32_t>(generator() % (static_cast<uint32_t>(den) + 1U));
        const double exact = static_cast<double>(num) / den * Q31;
        ASSERT_NEAR(CodecOpLDivide(num, den), exact, exact * std::ldexp(1.0, -26) + 16.0) << num << "/" << den;
    }
    for (int i = 0; i < 20000; ++i) {
        // The random shift spreads the operands over many magnitudes, and adding 1 keeps zero out
        // of the denominator.
        const auto a = static_cast<int32_t>(1 + (generator() >> (1 + generator() % 24)));
        const auto b = static_cast<int32_t>(1 + (generator() >> (1 + generator() % 24)));
        const auto q = static_cast<int16_t>(generator() % 31);
        const double exact = std::ldexp(static_cast<double>(a) / b, q);
        // A quotient too large for 32 bits saturates, which the edge-case table covers, so it has
        // no place in an accuracy check.
        if (exact >= MAX_32) {
            continue;
        }
        ASSERT_NEAR(CodecOpNormDiv32(a, b, q), exact, exact * std::ldexp(1.0, -25) + 1.0) << a << "/" << b << " " << q;
    }
}

}  // namespace
