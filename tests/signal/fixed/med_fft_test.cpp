/*
 * Checks the fixed-point real transforms against a direct double-precision DFT and against
 * properties that follow from the mathematics. One table lists the lengths with their expected
 * stages, and most tests walk it, using small helpers to run a transform and to read a bin from
 * the packed spectrum. Tolerances grow with the number of stages, since rounding error builds up
 * stage by stage. The remaining tests look at the prepared objects: their sizes, permutations and
 * tables, and that a second initialisation leaves them as they were. The fixture must build the
 * objects before a test uses them.
 */
#include "signal/fixed/med_fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {
using Samples = std::vector<int16_t>;

// Here index names the forward object; the inverse of the same length is found by adding
// MED_FFT_INVERSE_OFFSET. The field points counts complex points, half the number of real samples.
struct Length {
    int32_t index;
    int16_t points;
    std::vector<int16_t> stages;
};

// The stages are pairs of a radix and the length left after it. For 160 points: 4 leaves 40, 4
// leaves 10, 2 leaves 5 and 5 leaves 1. The radices must multiply to the number of points (4 * 4 *
// 2 * 5 = 160), and the last remainder is 1.
const std::vector<Length> LENGTHS = {
    {MED_FFT_128, 64, {4, 16, 4, 4, 4, 1}},
    {MED_FFT_256, 128, {4, 32, 4, 8, 4, 2, 2, 1}},
    {MED_FFT_320, 160, {4, 40, 4, 10, 2, 5, 5, 1}},
    {MED_FFT_512, 256, {4, 64, 4, 16, 4, 4, 4, 1}},
    {MED_FFT_640, 320, {4, 80, 4, 20, 4, 5, 5, 1}},
    {MED_FFT_1024, 512, {4, 128, 4, 32, 4, 8, 4, 2, 2, 1}},
};

class MedFftTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        MedFftInitAllObjs();
    }
};

// Gives integers from -amplitude to +amplitude, both included: for 20000 the remainder lies in
// 0..40000 before the amplitude is taken off. The subtraction is done in int, since in unsigned
// arithmetic it would wrap.
Samples Random(size_t count, int amplitude, uint32_t seed)
{
    std::mt19937 generator(seed);
    Samples samples(count);
    for (auto &sample : samples) {
        sample = static_cast<int16_t>(static_cast<int>(generator() % (2U * amplitude + 1U)) - amplitude);
    }
    return samples;
}

// X[k] / (2N) of the real samples, k = 0..N, in double precision.
std::vector<std::complex<double>> ScaledDft(const Samples &x)
{
    const size_t length = x.size();
    const double pi = std::acos(-1.0);
    std::vector<std::complex<double>> bins(length / 2 + 1);
    for (size_t k = 0; k < bins.size(); ++k) {
        std::complex<double> sum = 0.0;
        for (size_t n = 0; n < length; ++n) {
            // The product k * n is reduced modulo the length while still an integer. The angle
            // stays within one turn, which keeps large indices from costing precision in the
            // reference.
            sum += static_cast<double>(x[n]) * std::polar(1.0, -2.0 * pi * static_cast<double>(k * n % length) / length);
        }
        // Dividing by the number of real samples makes bin 0 the mean, so a constant 1234 appears
        // there as 1234.
        bins[k] = sum / static_cast<double>(length);
    }
    return bins;
}

// Bin k of a spectrum in the transform's layout: DC and Nyquist in elements 0 and 1.
std::complex<double> Bin(const Samples &spectrum, size_t k)
{
    const size_t points = spectrum.size() / 2;
    // For real input the DC and Nyquist bins have no imaginary part, so they can share the first
    // pair of elements. Without this special case bin 0 would be read as DC plus i times Nyquist,
    // and bin N would be read past the end of the vector.
    if (k == 0) {
        return spectrum[0];
    }
    if (k == points) {
        return spectrum[1];
    }
    return {static_cast<double>(spectrum[2 * k]), static_cast<double>(spectrum[2 * k + 1])};
}

Samples Forward(const Length &length, const Samples &in)
{
    Samples out(in.size());
    MedFftFft(length.index, in.data(), out.data());
    return out;
}

Samples Inverse(const Length &length, const Samples &in)
{
    Samples out(in.size());
    MedFftIfft(length.index + MED_FFT_INVERSE_OFFSET, in.data(), out.data());
    return out;
}

// Each stage rounds every part once (half a unit) and adds at most half a unit of twiddle
// quantisation; a dividing stage never enlarges earlier errors; the unite step adds one more.
double ForwardBound(const Length &length)
{
    // The vector holds two numbers per stage, hence the half. The 64-point transform has 3 stages
    // and a bound of 4 units; the 512-point one has 5 stages and a bound of 6.
    return static_cast<double>(length.stages.size() / 2 + 1);
}

TEST_F(MedFftTest, ObjectsHoldTheirSizesStagesAndAPermutation)
{
    for (const Length &length : LENGTHS) {
        for (int32_t direction : {0, 1}) {
            const MedFftObj *obj = MedFftGetObj(length.index + direction * MED_FFT_INVERSE_OFFSET);
            ASSERT_NE(obj, nullptr);
            EXPECT_EQ(obj->direction, direction);
            EXPECT_EQ(obj->points, length.points);
            // Must be an ASSERT, because the comparison on the next line reads as many values from
            // the object as the expected list has.
            ASSERT_EQ(obj->stageCount * 2, static_cast<int16_t>(length.stages.size()));
            EXPECT_TRUE(std::equal(length.stages.begin(), length.stages.end(), obj->stages));
            std::vector<int16_t> order(obj->permutation, obj->permutation + obj->points);
            // Sorted, a permutation of the points reads 0, 1, 2 and so on; a repeated or missing
            // index would shift a value away from its place.
            std::sort(order.begin(), order.end());
            for (int16_t i = 0; i < obj->points; ++i) {
                ASSERT_EQ(order[i], i) << "points " << length.points;
            }
        }
    }
    EXPECT_EQ(MedFftGetObj(-1), nullptr);
    EXPECT_EQ(MedFftGetObj(MED_FFT_OBJ_NUM), nullptr);
}

TEST_F(MedFftTest, ForwardIsTheScaledDft)
{
    for (const Length &length : LENGTHS) {
        const Samples x = Random(2 * static_cast<size_t>(length.points), 20000, length.points);
        const Samples spectrum = Forward(length, x);
        const auto expected = ScaledDft(x);
        for (size_t k = 0; k < expected.size(); ++k) {
            const std::complex<double> got = Bin(spectrum, k);
            ASSERT_NEAR(got.real(), expected[k].real(), ForwardBound(length)) << "points " << length.points << " bin " << k;
            ASSERT_NEAR(got.imag(), expected[k].imag(), ForwardBound(length)) << "points " << length.points << " bin " << k;
        }
    }
}

TEST_F(MedFftTest, SineAtABinGivesHalfItsAmplitudeThere)
{
    const double pi = std::acos(-1.0);
    const double amplitude = 32767.0;
    for (const Length &length : LENGTHS) {
        const size_t real = 2 * static_cast<size_t>(length.points);
        // The lowest bin above DC, one in between, and the last one below Nyquist.
        for (size_t k : {size_t{1}, real / 8, real / 2 - 1}) {
            Samples x(real);
            for (size_t n = 0; n < real; ++n) {
                // The amplitude is 32767 and not 32768 because the cosine reaches 1 at n = 0 and
                // the sample has to fit in int16.
                x[n] = static_cast<int16_t>(std::lround(amplitude * std::cos(2.0 * pi * static_cast<double>(k * n) / real)));
            }
            const Samples spectrum = Forward(length, x);
            // A cosine splits evenly between bin k and its mirror, and only k is in the packed
            // half, so half the amplitude is seen.
            EXPECT_NEAR(std::abs(Bin(spectrum, k)), amplitude / 2.0, 2.0 * ForwardBound(length))
                << "points " << length.points << " bin " << k;
            // Another bin must stay empty. The offset of 7 wraps within the half spectrum, for
            // example 63 + 7 becomes 6 for 128 samples, and cannot land on k again.
            EXPECT_NEAR(std::abs(Bin(spectrum, (k + 7) % (real / 2))), 0.0, 2.0 * ForwardBound(length));
        }
        // Nyquist: element 1 alone.
        Samples alternating(real);
        for (size_t n = 0; n < real; ++n) {
            alternating[n] = static_cast<int16_t>(n % 2 == 0 ? 16000 : -16000);
        }
        const Samples spectrum = Forward(length, alternating);
        // The Nyquist bin has no mirror to share with, so it shows the full 16000, while the
        // alternating signs cancel in element 0.
        EXPECT_NEAR(spectrum[1], 16000, ForwardBound(length)) << "points " << length.points;
        EXPECT_NEAR(spectrum[0], 0, ForwardBound(length));
    }
}

TEST_F(MedFftTest, InverseUndoesTheForward)
{
    for (const Length &length : LENGTHS) {
        const size_t real = 2 * static_cast<size_t>(length.points);
        const Samples x = Random(real, 20000, 100U + length.points);
        const Samples back = Inverse(length, Forward(length, x));
        // The undivided inverse spreads the spectrum's rounding (about one unit rms per value, the
        // forward's last rounding and the split's) over the 2N samples with an rms gain of sqrt(2N).
        double squares = 0.0;
        for (size_t n = 0; n < real; ++n) {
            squares += std::pow(static_cast<double>(back[n]) - x[n], 2);
        }
        // The check is on the rms over the block, not on single samples: 1024 samples allow an rms
        // error of 32 units, 128 samples about 11.
        EXPECT_LE(std::sqrt(squares / real), std::sqrt(static_cast<double>(real))) << "points " << length.points;

        // A constant stays a constant: element 0 holds it, the rest is rounding.
        const Samples constant(real, 1234);
        // With no division in the inverse, a spectrum holding 1234 in element 0 alone must spread
        // back to 1234 in each sample. This fixes the scale of both directions, where a round trip
        // would accept two scales that cancel.
        const Samples spectrum = Forward(length, constant);
        EXPECT_NEAR(spectrum[0], 1234, ForwardBound(length));
        for (size_t i = 1; i < real; ++i) {
            ASSERT_NEAR(spectrum[i], 0, ForwardBound(length)) << "points " << length.points << " element " << i;
        }
        for (int16_t sample : Inverse(length, spectrum)) {
            ASSERT_NEAR(sample, 1234, 2.0 * ForwardBound(length)) << "points " << length.points;
        }
    }
}

TEST_F(MedFftTest, InPlaceEqualsOutOfPlace)
{
    for (const Length &length : LENGTHS) {
        const Samples x = Random(2 * static_cast<size_t>(length.points), 30000, 7);
        const Samples spectrum = Forward(length, x);
        Samples inPlace = x;
        MedFftFft(length.index, inPlace.data(), inPlace.data());
        EXPECT_EQ(inPlace, spectrum) << "points " << length.points;
        const Samples back = Inverse(length, spectrum);
        // Continues from the spectrum that was computed in place, so the two in-place calls form a
        // chain in a single buffer.
        MedFftIfft(length.index + MED_FFT_INVERSE_OFFSET, inPlace.data(), inPlace.data());
        EXPECT_EQ(inPlace, back) << "points " << length.points;
    }
}

// Everything an object points at, as bytes.
std::vector<int32_t> Snapshot()
{
    // Widening to 32 bits lets packed factors and 16-bit stages share one vector. The table
    // lengths come from the object itself: one entry per point for the factors and the
    // permutation, two per stage.
    std::vector<int32_t> words;
    for (int32_t i = 0; i < MED_FFT_OBJ_NUM; ++i) {
        const MedFftObj *obj = MedFftGetObj(i);
        words.push_back(obj->direction);
        words.push_back(obj->points);
        words.push_back(obj->stageCount);
        words.insert(words.end(), obj->twiddles, obj->twiddles + obj->points);
        words.insert(words.end(), obj->uniteFactors, obj->uniteFactors + obj->points);
        words.insert(words.end(), obj->stages, obj->stages + 2 * obj->stageCount);
        words.insert(words.end(), obj->permutation, obj->permutation + obj->points);
    }
    return words;
}

TEST_F(MedFftTest, ASecondInitChangesNothing)
{
    // Addresses are kept apart from the contents: a table rebuilt elsewhere with equal numbers
    // would pass the snapshot but leave previously obtained twiddle pointers behind.
    std::vector<const void *> pointers;
    for (int32_t i = 0; i < MED_FFT_OBJ_NUM; ++i) {
        pointers.push_back(MedFftGetObj(i)->twiddles);
    }
    const std::vector<int32_t> before = Snapshot();
    MedFftInitAllObjs();
    EXPECT_EQ(Snapshot(), before);
    for (int32_t i = 0; i < MED_FFT_OBJ_NUM; ++i) {
        EXPECT_EQ(MedFftGetObj(i)->twiddles, pointers[i]);
    }
}

TEST_F(MedFftTest, TablesFollowTheirRules)
{
    const double pi = std::acos(-1.0);
    for (const Length &length : LENGTHS) {
        const MedFftObj *forward = MedFftGetObj(length.index);
        const MedFftObj *inverse = MedFftGetObj(length.index + MED_FFT_INVERSE_OFFSET);
        for (int32_t k = 0; k < length.points; ++k) {
            const double angle = 2.0 * pi * k / length.points;
            // Twiddles go round the full circle over the points, while the unite factors cover
            // half of it, since they join a transform of N complex points into one of 2N real
            // samples.
            const double half = pi * k / length.points;
            // Cuts a packed word into its halves, real part low and imaginary part high. The cast
            // to int16_t restores the sign, without which -1 in the low half would read as 65535.
            auto part = [](int32_t packed, bool imaginary) {
                return static_cast<double>(static_cast<int16_t>(imaginary ? (packed >> 16) : (packed & 0xFFFF)));
            };
            // The tolerance of one unit is needed at k = 0, where 32768 * cos(0) does not fit and
            // 32767 is stored.
            ASSERT_NEAR(part(forward->twiddles[k], false), 32768.0 * std::cos(angle), 1.0);
            ASSERT_NEAR(part(forward->twiddles[k], true), -32768.0 * std::sin(angle), 1.0);
            // The inverse twiddles are the conjugates of the forward ones, so the sine changes
            // sign.
            ASSERT_NEAR(part(inverse->twiddles[k], true), 32768.0 * std::sin(angle), 1.0);
            // The forward factor is -i times exp(-i * half), that is, -sin(half) - i * cos(half);
            // at k = 0 this is 0 and -32768.
            ASSERT_NEAR(part(forward->uniteFactors[k], false), -32768.0 * std::sin(half), 1.0);
            ASSERT_NEAR(part(forward->uniteFactors[k], true), -32768.0 * std::cos(half), 1.0);
            ASSERT_NEAR(part(inverse->uniteFactors[k], true), 32768.0 * std::cos(half), 1.0);
        }
        // Compares the whole packed word: 32767 in the low half and exactly 0 in the imaginary
        // half, which is stricter than the tolerance above.
        EXPECT_EQ(forward->twiddles[0], 32767);
    }
}

}  // namespace
