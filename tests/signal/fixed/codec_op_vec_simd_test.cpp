// The vector operators in use (vector where built) against their scalar forms, bit for bit, over
// random, full-scale and saturating values and every length up to a few registers (odd tails).
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "signal/fixed/codec_op_vec.h"

namespace {
using Samples = std::vector<int16_t>;
// Five groups of eight 16-bit samples and one left over, so the lengths from 0 to here include
// whole groups, every possible remainder of eight, and inputs shorter than one group.
constexpr int32_t MAX_LENGTH = 41;

// A named source of samples; the name goes into the failure trace.
struct Values {
    std::string name;
    Samples pool;  // empty: uniform over int16
};

// The extremes pool holds the pairs that saturate, such as -32768 times itself or 32767 plus 1.
// The small pool gives products and shifts whose result hangs on rounding. The last pool puts
// -32768 in every lane, so each of them clips at once.
const std::vector<Values> VALUES = {
    {"uniform", {}},
    {"extremes", {-32768, 32767, -32767, 0, 1, -1}},
    {"small", {-3, -2, -1, 0, 1, 2, 3, 1000}},
    {"most negative", {-32768}},
};

// The result depends on the arguments alone, so the values, length and seed in a failure trace are
// enough to rebuild the input.
Samples Draw(const Values &values, int32_t length, uint32_t seed)
{
    std::mt19937 generator(seed);
    Samples samples(static_cast<size_t>(length));
    for (auto &sample : samples) {
        const uint32_t r = generator();
        sample = values.pool.empty() ? static_cast<int16_t>(r) : values.pool[r % values.pool.size()];
    }
    return samples;
}

// Runs the check on 4 pools * 42 lengths * 3 seeds = 504 inputs. The second operand uses the seed
// plus 100, so that it is not simply a copy of the first. Length 0 is included, so a check must
// cope with empty vectors.
template <typename Check>
void ForEveryInput(Check check)
{
    for (const Values &values : VALUES) {
        for (int32_t n = 0; n <= MAX_LENGTH; ++n) {
            for (uint32_t seed = 1; seed <= 3; ++seed) {
                SCOPED_TRACE(values.name + " length " + std::to_string(n) + " seed " + std::to_string(seed));
                check(Draw(values, n, seed), Draw(values, n, seed + 100), n);
            }
        }
    }
}

using Binary = void (*)(const int16_t *, const int16_t *, int32_t, int16_t *);

TEST(CodecOpVecSimdTest, ElementWiseOperatorsEqualScalar)
{
    const std::vector<std::pair<Binary, Binary>> binaries = {
        {CodecOpVvAdd, CodecOpVvAddScalar},
        {CodecOpVvSub, CodecOpVvSubScalar},
        {CodecOpVvMultR, CodecOpVvMultRScalar},
    };
    ForEveryInput([&](const Samples &a, const Samples &b, int32_t n) {
        for (const auto &[vector, scalar] : binaries) {
            Samples expected(a.size());
            Samples out(a.size());
            scalar(a.data(), b.data(), n, expected.data());
            vector(a.data(), b.data(), n, out.data());
            EXPECT_EQ(out, expected);
            // With output on top of input, a vector loop that wrote a sample before reading it,
            // for instance when handling the tail, would differ from the expected result.
            Samples inPlace = a;
            vector(inPlace.data(), b.data(), n, inPlace.data());
            EXPECT_EQ(inPlace, expected);
        }
        // The second operand is read backwards from its last element, so the pointer passed is b +
        // n - 1. For n = 0 that would point before the array, hence the guard.
        if (n > 0) {
            Samples expected(a.size());
            Samples out(a.size());
            CodecOpVvMultRdScalar(a.data(), b.data() + n - 1, n, expected.data());
            CodecOpVvMultRd(a.data(), b.data() + n - 1, n, out.data());
            EXPECT_EQ(out, expected);
        }
        // Subtracting -32768 overflows for any sample from 0 up, for example 1 + 32768, so this
        // constant exercises the clip in each lane that holds one.
        for (int16_t c : {int16_t{-32768}, int16_t{-1}, int16_t{0}, int16_t{7}, int16_t{32767}}) {
            Samples expected(a.size());
            Samples out(a.size());
            CodecOpVcSubScalar(a.data(), n, c, expected.data());
            CodecOpVcSub(a.data(), n, c, out.data());
            EXPECT_EQ(out, expected) << "constant " << c;
        }
        // The range goes below 0, where the shift turns right, and past 15, where the count
        // exceeds the sample's width.
        for (int16_t s = -2; s <= 17; ++s) {
            Samples expected(a.size());
            Samples out = a;
            CodecOpVecShlScalar(a.data(), n, s, expected.data());
            CodecOpVecShl(out.data(), n, s, out.data());
            EXPECT_EQ(out, expected) << "shift " << s;
            if (s < 0) {
                continue;  // refused with a log line, the same on both paths
            }
            expected = a;
            // The previous operator worked in place and overwrote out, so the input has to be
            // restored.
            out = a;
            CodecOpVecShrRScalar(a.data(), n, s, expected.data());
            CodecOpVecShrR(out.data(), n, s, out.data());
            EXPECT_EQ(out, expected) << "rounding shift " << s;
        }
    });
}

TEST(CodecOpVecSimdTest, ReductionsEqualScalar)
{
    ForEveryInput([](const Samples &a, const Samples &b, int32_t n) {
        // The two indices start at different values, so if neither function wrote its index, for
        // instance at length 0, the comparison would still fail.
        int32_t expectedIndex = -1;
        int32_t index = -2;
        EXPECT_EQ(CodecOpVecMaxAbs(a.data(), n, &index), CodecOpVecMaxAbsScalar(a.data(), n, &expectedIndex));
        EXPECT_EQ(index, expectedIndex);
        EXPECT_EQ(CodecOpVecDotMult(a.data(), b.data(), n), CodecOpVecDotMultScalar(a.data(), b.data(), n));
        EXPECT_EQ(CodecOpVecSum16(a.data(), n), CodecOpVecSum16Scalar(a.data(), n));
        std::vector<int32_t> wide(a.size());
        for (size_t i = 0; i < a.size(); ++i) {
            // Non-negative powers as the filters see them, and some signed ones.
            const auto square = static_cast<int32_t>(std::min<int64_t>(2 * static_cast<int64_t>(a[i]) * a[i], INT32_MAX));
            // Only -32768 makes the doubled square reach 2^31, which the minimum clips. The sign
            // is chosen against that of b, so the products are zero or negative and the sum runs
            // towards the negative limit. Saturating addition is not associative, so a sum split
            // over lanes matches the scalar one only if clipping is handled alike.
            wide[i] = b[i] < 0 ? square : -square;
        }
        EXPECT_EQ(CodecOpVecDotMpyLs(wide.data(), b.data(), n), CodecOpVecDotMpyLsScalar(wide.data(), b.data(), n));
        for (auto &value : wide) {
            // Turns -v into v - 1, which is non-negative; together with absolute weights the sum
            // now runs towards the positive limit.
            value = value < 0 ? -(value + 1) : value;
        }
        Samples weights = b;
        for (auto &weight : weights) {
            weight = AbsS(weight);
        }
        EXPECT_EQ(CodecOpVecDotMpyLs(wide.data(), weights.data(), n),
            CodecOpVecDotMpyLsScalar(wide.data(), weights.data(), n));
    });
}

// Sums that reach the int32 limit: the saturated running sum is the one kept.
TEST(CodecOpVecSimdTest, SaturatingSumsEqualScalar)
{
    const std::vector<int32_t> big(MAX_LENGTH, INT32_MAX);
    const Samples full(MAX_LENGTH, 32767);
    EXPECT_EQ(CodecOpVecDotMpyLs(big.data(), full.data(), MAX_LENGTH), CodecOpVecDotMpyLsScalar(big.data(), full.data(), MAX_LENGTH));
    const Samples negative(MAX_LENGTH, -32768);
    // One raw product is already 2^30, so two of them exceed INT32_MAX and the limit is met early
    // in the array.
    EXPECT_EQ(CodecOpVecDotMult(negative.data(), negative.data(), MAX_LENGTH),
        CodecOpVecDotMultScalar(negative.data(), negative.data(), MAX_LENGTH));
}
}  // namespace
