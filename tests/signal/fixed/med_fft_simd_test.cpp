// The transforms in use (vector where built) against the scalar reference, bit for bit.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "signal/fixed/med_fft.h"
#include "signal/fixed/med_fft_scalar.h"

namespace {
using Samples = std::vector<int16_t>;

// A named generator of test signals. The plain function pointer suffices because the lambdas below
// capture nothing; those whose signal is fixed ignore the seed.
struct Input {
    std::string name;
    Samples (*make)(size_t length, uint32_t seed);
};

// Both limits are included. The distribution works on int and the result is narrowed, so the
// limits must lie within int16.
Samples Uniform(size_t length, uint32_t seed, int low, int high)
{
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> value(low, high);
    Samples samples(length);
    for (auto &sample : samples) {
        sample = static_cast<int16_t>(value(generator));
    }
    return samples;
}

const std::vector<Input> INPUTS = {
    {"random", [](size_t length, uint32_t seed) { return Uniform(length, seed, -32768, 32767); }},
    {"quiet", [](size_t length, uint32_t seed) { return Uniform(length, seed, -40, 40); }},
    {"full_scale_extremes", [](size_t length, uint32_t seed) {
        // Draws 0 or 1 first and then maps them to the two ends of the range, so that no sample is
        // moderate and sums inside the butterflies are as large as they get.
        Samples samples = Uniform(length, seed, 0, 1);
        for (auto &sample : samples) {
            sample = sample != 0 ? int16_t{32767} : int16_t{-32768};
        }
        return samples;
    }},
    {"most_negative", [](size_t length, uint32_t) { return Samples(length, -32768); }},
    {"alternating", [](size_t length, uint32_t) {
        Samples samples(length);
        for (size_t i = 0; i < length; ++i) {
            // Samples change sign in pairs, so taken as complex points (32767, 32767) and (-32768,
            // -32768) alternate.
            samples[i] = (i / 2) % 2 == 0 ? int16_t{32767} : int16_t{-32768};
        }
        return samples;
    }},
    {"impulse", [](size_t length, uint32_t seed) {
        Samples samples(length, 0);
        // The position follows the seed, so seeds 1 to 8 put the impulse in both even and odd
        // elements, that is, in real and imaginary parts.
        samples[seed % length] = -32768;
        return samples;
    }},
};

// The parameter is an object index, which fixes both the length and the direction of the
// transform.
class MedFftSimdTest : public ::testing::TestWithParam<int32_t> {
protected:
    static void SetUpTestSuite()
    {
        // The test bodies dereference MedFftGetObj to learn their length, so the objects must be
        // built before the first of them runs.
        MedFftInitAllObjs();
    }

    static void Transform(int32_t index, bool scalar, const int16_t *in, int16_t *out)
    {
        // Indices from the offset upwards are the inverse transforms; the same index is used for
        // the scalar and the active path, so both work on the same object.
        const bool inverse = index >= MED_FFT_INVERSE_OFFSET;
        if (inverse) {
            (scalar ? MedFftIfftScalar : MedFftIfft)(index, in, out);
        } else {
            (scalar ? MedFftFftScalar : MedFftFft)(index, in, out);
        }
    }
};

TEST_P(MedFftSimdTest, EqualsScalarOutOfPlaceAndInPlace)
{
    const int32_t index = GetParam();
    // An object counts complex points, and each point takes two 16-bit elements.
    const size_t length = 2 * static_cast<size_t>(MedFftGetObj(index)->points);
    for (const Input &input : INPUTS) {
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            SCOPED_TRACE(input.name + " seed " + std::to_string(seed));
            const Samples in = input.make(length, seed);
            Samples expected(length);
            Transform(index, true, in.data(), expected.data());
            Samples out(length);
            Transform(index, false, in.data(), out.data());
            EXPECT_EQ(out, expected);
            // The in-place run is held against the out-of-place scalar result, so it proves both
            // the arithmetic and that no input is overwritten before it is used.
            Samples inPlace = in;
            Transform(index, false, inPlace.data(), inPlace.data());
            EXPECT_EQ(inPlace, expected);
        }
    }
}

// The output of one transform fed to the other direction, as the chain does.
TEST_P(MedFftSimdTest, EqualsScalarOnItsOwnOutput)
{
    const int32_t index = GetParam();
    // The object of the same length in the opposite direction, found by adding or removing the
    // offset.
    const int32_t other = index >= MED_FFT_INVERSE_OFFSET ? index - MED_FFT_INVERSE_OFFSET : index + MED_FFT_INVERSE_OFFSET;
    const size_t length = 2 * static_cast<size_t>(MedFftGetObj(index)->points);
    Samples previous = Uniform(length, 99, -32768, 32767);
    // The scalar form prepares the input, so that both paths start from identical data and a
    // mismatch can only come from the transform under test.
    Transform(other, true, previous.data(), previous.data());
    Samples expected(length);
    Samples out(length);
    Transform(index, true, previous.data(), expected.data());
    Transform(index, false, previous.data(), out.data());
    EXPECT_EQ(out, expected);
}

// Range leaves out its end, so the indices run from 0 to MED_FFT_OBJ_NUM - 1. The suffix is plain
// letters and digits because GoogleTest restricts parameter names to such characters.
INSTANTIATE_TEST_SUITE_P(EveryObject, MedFftSimdTest, ::testing::Range(0, MED_FFT_OBJ_NUM),
    [](const ::testing::TestParamInfo<int32_t> &info) { return "object" + std::to_string(info.param); });
}  // namespace
